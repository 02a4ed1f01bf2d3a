#include "console/menu.h"

#include "console/keys.h"
#include "console/screen.h"

namespace razadaruz {

namespace {

constexpr int item_column = 5;
constexpr int value_column = 40;
constexpr int first_item_row = 4;

int item_row(int index) {
  return first_item_row + 2 * index;
}

}  // namespace

void draw_menu(const char* title, const MenuItem* items, int count) {
  clear_screen();
  for (int i = 0; i < count; ++i)
    put_text_at(item_column, item_row(i), items[i].label);
  set_attribute(highlight_attribute);
  put_text_at(1, 1, title);
  for (int i = 0; i < count; ++i) {
    const char number[2] = {static_cast<char>('1' + i), '\0'};
    put_text_at(item_column, item_row(i), number);
    if (items[i].hotkey != 0) {
      const char hotkey[2] = {items[i].hotkey, '\0'};
      put_text_at(items[i].hotkey_column, item_row(i), hotkey);
    }
    if (items[i].value != nullptr) put_text_at(value_column, item_row(i), items[i].value);
  }
}

uint8_t read_selection(const char* prompt, const char* accepted) {
  set_attribute(highlight_attribute);
  move_cursor(1, status_row);
  put_text_in_row(prompt);
  const uint8_t key = read_choice("0", accepted);
  set_attribute(normal_attribute);
  return key;
}

uint8_t run_choice_line(const ChoiceLine& line) {
  move_cursor(1, status_row);
  clear_to_end_of_row();
  set_attribute(normal_attribute);
  put_text_in_row(line.options);
  if (line.more_options != nullptr) put_text_in_row(line.more_options);
  set_attribute(highlight_attribute);
  for (int i = 0; i < line.overprint_count; ++i) {
    move_cursor(line.overprints[i].column, status_row);
    put_text_in_row(line.overprints[i].text);
  }
  move_cursor(line.choice_column, status_row);
  const uint8_t key = read_choice("0", line.accepted);
  set_attribute(normal_attribute);
  return key;
}

}  // namespace razadaruz
