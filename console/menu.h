// The layouts every menu and pick list of the installer follows, and the loop that runs a
// menu from its table of items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace razadaruz {

// The selection prompts of the menus.
inline constexpr char selection_prompt[] = "Selection: ";
// The device class menu and the device list spell it so.
inline constexpr char device_selection_prompt[] = "Selction: ";

// The room a menu gives an item's value while it draws it: a full path and a port's line
// settings fit.
inline constexpr size_t menu_value_capacity = 256;

// One item of a menu screen, on row 4 + 2 × its index, where it reads as its number, " - "
// and its words.
struct MenuItem {
  // The item's words, with its hotkey letter (if it has one) marked between tildes, as in
  // "P~l~otters". The letter is shown highlighted and accepted in upper case. A label is the
  // program's own text or a catalogue name, never typed in.
  const char* label;
  // What the item does; null for the item that leaves the menu as Enter and 0 do.
  void (*action)();
  // The item's current value, shown at column 40 and read again at every drawing: a text
  // held elsewhere (such as a settings field)...
  const char* value = nullptr;
  // ... or, for a value that has to be formed, a function that writes it into `text` (`size`
  // bytes). Null for both: no value.
  void (*format_value)(char* text, size_t size) = nullptr;
};

// A text a menu shows in the normal attribute beside its items.
struct MenuNote {
  int column;
  int row;
  const char* text;
};

// A menu screen: its title at (1,1), its items, its selection prompt and how it is left.
struct Menu {
  const char* title;
  std::span<const MenuItem> items;
  const char* prompt = selection_prompt;
  // Whether Space leaves the menu as Enter and 0 do.
  bool space_leaves = true;
  // Asked when a key or item would leave the menu; the menu stays open when it says no. Null
  // lets the menu be left at once.
  bool (*confirm_leave)() = nullptr;
  std::span<const MenuNote> notes = {};
  // What 0 does here, as the hint line names it: "back", or "Exit" on the main menu.
  const char* zero = "back";
};

// The column of a label's hotkey letter on the screen, 0 when the label marks none.
int hotkey_column(const char* label);

// A label's hotkey as `read_key` gives it (upper case), 0 when it marks none.
char hotkey_key(const char* label);

// A label's words (or a choice line's options) without the marks.
std::string label_words(const char* label);

// The keys a menu's selection prompt accepts: its item numbers, its hotkeys, Enter and 0 and,
// where it leaves on Space, Space.
std::string menu_accepted_keys(const Menu& menu);

// Clears the screen and draws a menu: in the normal attribute each item at column 5 as
// "  - " and its words, and the notes; then in the highlight attribute the title, the item
// numbers over the labels' first blanks, the hotkey letters and the values. The highlight
// attribute stays in force.
void draw_menu(const Menu& menu);

// Writes `prompt` at (1,25) in the highlight attribute, reads a key with the default "0"
// among `accepted` and sets the normal attribute again. Gives the key. The hint line names what
// 0 does as `zero`.
uint8_t read_selection(const char* prompt, const char* accepted, const char* zero = "back");

// Draws `menu`, reads one selection and carries out its item. Gives false when the selection
// was one that leaves the menu (Enter, 0, Space where it leaves, an item without an action);
// nothing is carried out then.
bool run_menu_item(const Menu& menu);

// Runs `menu` until it is left: draws it, carries out the item selected, draws it again.
void run_menu(const Menu& menu);

// A pick list on the status line: its caption at column 1, then its options, each led by its
// number, with the number and any hotkey letter marked between tildes, as in
// " ~1 O~N; ~2~ O~F~F; ~3 N~/A:". A letter selects the option whose number stands before it.
// The choice is read at `choice_column`.
struct ChoiceLine {
  const char* caption;
  const char* options;
  int choice_column;
};

// The keys a choice line accepts: its option numbers and hotkeys, Enter, Space and 0.
std::string choice_accepted_keys(const ChoiceLine& line);

// Shows a choice line on the cleared status line (its words in the normal attribute, the
// caption, numbers and hotkeys over them in the highlight attribute) and reads a key with the
// default "0" at its choice column; sets the normal attribute again. Gives the number of the
// option chosen, 0 when the line was left without a choice.
int run_choice_line(const ChoiceLine& line);

// Runs a choice line whose options stand for `texts`, in order, and copies the text of the
// option chosen into `field` (`size` bytes); leaving the line keeps the field. Gives the
// number of the option chosen, 0 for none.
int choose_option_text(const ChoiceLine& line, std::span<const char* const> texts, char* field,
                       size_t size);

}  // namespace razadaruz
