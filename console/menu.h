// The layouts every menu and pick list of the installer follows.
#pragma once

#include <cstdint>

namespace razadaruz {

// One item of a menu screen, on row 4 + 2 × its index. `label` begins with two blanks, a
// hyphen and a blank; its first blank receives the item's number. `hotkey` (0 for none) is
// written at `hotkey_column`; `value` (null for none) at column 40.
struct MenuItem {
  const char* label;
  char hotkey;
  int hotkey_column;
  const char* value;
};

// The selection prompts of the menus.
inline constexpr char selection_prompt[] = "Selection: ";
// The device class menu and the device list spell it so.
inline constexpr char device_selection_prompt[] = "Selction: ";

// Clears the screen and draws a menu: the labels in the normal attribute at column 5, then in
// the highlight attribute the title at (1,1), the numbers 1 to `count` over the labels' first
// blanks, the hotkey letters and the values. The highlight attribute stays in force.
void draw_menu(const char* title, const MenuItem* items, int count);

// Writes `prompt` at (1,25) in the highlight attribute, reads a key with the default "0"
// among `accepted` and sets the normal attribute again. Gives the key.
uint8_t read_selection(const char* prompt, const char* accepted);

// A text written in the highlight attribute over a choice line.
struct Overprint {
  const char* text;
  int column;
};

// A pick list on the status line: the option texts (written one after the other in the
// normal attribute), the caption, numbers and hotkey letters written over them in the
// highlight attribute, the column where the choice is read, and the keys it accepts.
struct ChoiceLine {
  const char* options;
  const char* more_options;  // written directly after `options`; null for none
  const Overprint* overprints;
  int overprint_count;
  int choice_column;
  const char* accepted;
};

// Shows a choice line on the cleared status line and reads a key with the default "0" at its
// choice column; sets the normal attribute again. Gives the key.
uint8_t run_choice_line(const ChoiceLine& line);

}  // namespace razadaruz
