#include "console/menu.h"

#include <cstdio>

#include "console/keys.h"
#include "console/screen.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

constexpr int item_column = 5;
constexpr int value_column = 40;
constexpr int first_item_row = 4;
// What stands before an item's words; its first blank receives the item's number.
constexpr char item_lead[] = "  - ";
constexpr int words_column = item_column + sizeof item_lead - 1;
// Where a mark opens or closes the highlighted part of a label or an option line.
constexpr char mark = '~';
// The keys that leave every menu and choice line.
constexpr char leave_keys[] = "\r0";

int item_row(size_t index) {
  return first_item_row + 2 * static_cast<int>(index);
}

bool is_key_character(char c) {
  return (c >= '0' && c <= '9') || is_ascii_letter(c);
}

// Calls `each(offset, c)` for every marked character of `text`, with its offset among the
// unmarked characters.
template <typename Each>
void for_each_marked(const char* text, Each each) {
  bool marked = false;
  int offset = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == mark) {
      marked = !marked;
      continue;
    }
    if (marked) each(offset, *c);
    ++offset;
  }
}

// The first marked letter or digit of `label` and its offset among the words, -1 without one.
int hotkey_offset(const char* label, char* hotkey) {
  int found = -1;
  for_each_marked(label, [&](int offset, char c) {
    if (found >= 0 || !is_key_character(c)) return;
    found = offset;
    *hotkey = c;
  });
  return found;
}

// Writes the marked parts of `text`, which begins at `column` of `row`, in the attribute in
// force.
void put_marked_parts(const char* text, int column, int row) {
  for_each_marked(text, [&](int offset, char c) {
    const char one[2] = {c, '\0'};
    put_text_at(column + offset, row, one);
  });
}

// The item a menu key selects, or -1 for a key that leaves the menu.
int selected_item(const Menu& menu, uint8_t key) {
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const char hotkey = hotkey_key(menu.items[i].label);
    if (key == '1' + i || (hotkey != 0 && key == static_cast<uint8_t>(hotkey)))
      return static_cast<int>(i);
  }
  return -1;
}

// The option a choice-line key selects: a number its own, a letter that of the number marked
// before it. 0 for the keys that leave the line.
int selected_option(const ChoiceLine& line, uint8_t key) {
  int option = 0;
  int current = 0;
  for_each_marked(line.options, [&](int, char c) {
    if (c >= '0' && c <= '9') current = c - '0';
    if (option == 0 && is_key_character(c) && key == static_cast<uint8_t>(upper_case_ascii(c)))
      option = current;
  });
  return option;
}

}  // namespace

int hotkey_column(const char* label) {
  char hotkey = 0;
  const int offset = hotkey_offset(label, &hotkey);
  return offset < 0 ? 0 : words_column + offset;
}

char hotkey_key(const char* label) {
  char hotkey = 0;
  hotkey_offset(label, &hotkey);
  return upper_case_ascii(hotkey);
}

std::string label_words(const char* label) {
  std::string words;
  for (const char* c = label; *c != '\0'; ++c)
    if (*c != mark) words += *c;
  return words;
}

std::string menu_accepted_keys(const Menu& menu) {
  std::string keys;
  for (size_t i = 0; i < menu.items.size(); ++i)
    keys += static_cast<char>('1' + i);
  for (const MenuItem& item : menu.items) {
    const char hotkey = hotkey_key(item.label);
    if (hotkey != 0) keys += hotkey;
  }
  keys += leave_keys;
  if (menu.space_leaves) keys += ' ';
  return keys;
}

void draw_menu(const Menu& menu) {
  clear_screen();
  for (size_t i = 0; i < menu.items.size(); ++i) {
    put_text_at(item_column, item_row(i), item_lead);
    put_text_in_row(label_words(menu.items[i].label).c_str());
  }
  for (const MenuNote& note : menu.notes)
    put_text_at(note.column, note.row, note.text);
  set_attribute(highlight_attribute);
  put_text_at(1, 1, menu.title);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& item = menu.items[i];
    const char number[2] = {static_cast<char>('1' + i), '\0'};
    put_text_at(item_column, item_row(i), number);
    put_marked_parts(item.label, words_column, item_row(i));
    if (item.value != nullptr) put_text_at(value_column, item_row(i), item.value);
    if (item.format_value != nullptr) {
      char value[menu_value_capacity] = "";
      item.format_value(value, sizeof value);
      put_text_at(value_column, item_row(i), value);
    }
  }
}

uint8_t read_selection(const char* prompt, const char* accepted, const char* zero) {
  set_attribute(highlight_attribute);
  move_cursor(1, status_row);
  put_text_in_row(prompt);
  const uint8_t key = read_choice("0", accepted, zero);
  set_attribute(normal_attribute);
  return key;
}

bool run_menu_item(const Menu& menu) {
  draw_menu(menu);
  const int item =
      selected_item(menu, read_selection(menu.prompt, menu_accepted_keys(menu).c_str(), menu.zero));
  if (item < 0 || menu.items[static_cast<size_t>(item)].action == nullptr) return false;
  menu.items[static_cast<size_t>(item)].action();
  return true;
}

void run_menu(const Menu& menu) {
  for (;;) {
    if (!run_menu_item(menu) && (menu.confirm_leave == nullptr || menu.confirm_leave())) return;
  }
}

std::string choice_accepted_keys(const ChoiceLine& line) {
  std::string keys;
  for_each_marked(line.options, [&](int, char c) {
    if (is_key_character(c)) keys += upper_case_ascii(c);
  });
  keys += leave_keys;
  keys += ' ';
  return keys;
}

int run_choice_line(const ChoiceLine& line) {
  const std::string caption = line.caption;
  move_cursor(1, status_row);
  clear_to_end_of_row();
  set_attribute(normal_attribute);
  put_text_in_row(caption.c_str());
  put_text_in_row(label_words(line.options).c_str());
  set_attribute(highlight_attribute);
  put_text_at(1, status_row, line.caption);
  put_marked_parts(line.options, 1 + static_cast<int>(caption.size()), status_row);
  move_cursor(line.choice_column, status_row);
  const uint8_t key = read_choice("0", choice_accepted_keys(line).c_str());
  set_attribute(normal_attribute);
  return selected_option(line, key);
}

int choose_option_text(const ChoiceLine& line, std::span<const char* const> texts, char* field,
                       size_t size) {
  const int option = run_choice_line(line);
  if (option < 1 || static_cast<size_t>(option) > texts.size()) return 0;
  std::snprintf(field, size, "%s", texts[static_cast<size_t>(option) - 1]);
  return option;
}

}  // namespace razadaruz
