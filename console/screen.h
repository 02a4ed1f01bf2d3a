// The console's text output: a cursor and a current attribute over the text screen, and text
// written at the cursor with carriage return, line feed and backspace obeyed.
#pragma once

#include <cstdint>

namespace razadaruz {

// Light grey on blue: cleared screens, labels, option texts, running text.
inline constexpr uint8_t normal_attribute = 0x17;
// Bright white on blue: titles, numbers, hotkey letters, values, prompts and messages.
inline constexpr uint8_t highlight_attribute = 0x1F;
// The row of prompts, questions, messages and the text-input field.
inline constexpr int status_row = 25;

// Sets the attribute in which text is written and screens are cleared.
void set_attribute(uint8_t attribute);

// The attribute in force.
uint8_t current_attribute();

// Clears the whole screen in the current attribute; the cursor goes to (1,1).
void clear_screen();

// Clears from the cursor to the end of its row in the current attribute; the cursor stays.
void clear_to_end_of_row();

// Moves the cursor to (column, row), both counted from 1; positions off the screen are
// ignored.
void move_cursor(int column, int row);

// The cursor's column and row.
int cursor_column();
int cursor_row();

// Writes `text` at the cursor in the current attribute. Carriage return goes to column 1,
// line feed one row down (on row 25 the screen scrolls up instead), backspace one column left
// (not past column 1); every other character fills the cell at the cursor, which moves right
// and after column 80 continues on the next row.
void put_text(const char* text);

// put_text of `format` filled as printf does. Formats are always the program's own constants.
void put_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Moves to (column, row) and writes `text` there.
void put_text_at(int column, int row, const char* text);

// Writes `text` at the cursor without ever leaving the cursor's row: characters that would
// pass column 80 are dropped and the cursor stops at column 80. Used for the status line,
// which must never scroll the screen.
void put_text_in_row(const char* text);

}  // namespace razadaruz
