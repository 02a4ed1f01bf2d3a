#include "shell/notice_screens.h"

#include <cstring>

#include "console/console.h"

namespace razadaruz {

namespace {

// The double-line box characters of code page 437.
constexpr char box_top_left = '\xC9';
constexpr char box_top_right = '\xBB';
constexpr char box_bottom_left = '\xC8';
constexpr char box_bottom_right = '\xBC';
constexpr char box_horizontal = '\xCD';
constexpr char box_vertical = '\xBA';
constexpr char box_left_tee = '\xCC';
constexpr char box_right_tee = '\xB9';

// Writes at (column, row) one row of a box `inner_width` wide inside its frame: `left`,
// then `inner_width` times `fill`, then `right`.
void box_row(int column, int row, int inner_width, char left, char fill, char right) {
  char text[82];
  text[0] = left;
  std::memset(text + 1, fill, static_cast<size_t>(inner_width));
  text[inner_width + 1] = right;
  text[inner_width + 2] = '\0';
  put_text_at(column, row, text);
}

// Writes at (column, row) a framed row holding `text` between `before` and `after` blanks,
// the text in `text_attribute` and the rest in the normal attribute.
void box_text_row(int column, int row, int before, const char* text, uint8_t text_attribute,
                  int after) {
  char blanks[82];
  std::memset(blanks, ' ', sizeof blanks);
  const char frame[2] = {box_vertical, '\0'};
  put_text_at(column, row, frame);
  blanks[before] = '\0';
  put_text(blanks);
  set_attribute(text_attribute);
  put_text(text);
  set_attribute(normal_attribute);
  blanks[before] = ' ';
  blanks[after] = '\0';
  put_text(blanks);
  put_text(frame);
}

// The banner: 25 columns inside its frame, from column 26, rows 4 to 11.
constexpr int banner_column = 26;
constexpr int banner_inner = 25;

// The maker's notice below the banner, each line at its own place.
struct NoticeLine {
  int column;
  int row;
  const char* text;
};
constexpr NoticeLine maker_notice[] = {
    {31, 13, "(C) 2026 Razadaruz"},
    {30, 14, "All Rights Reserved."},
    {28, 15, "The Razadaruz Developers"},
    {32, 16, "Lisbon, Portugal"},
};

// The warning box: 45 columns inside its frame, from column 18, rows 6 to 18.
constexpr int warning_column = 18;
constexpr int warning_inner = 45;
constexpr const char* warning_text[] = {
    "This installation routine will allow ", "you to select a color output device  ",
    "and modify your CONFIG.SYS and       ", "AUTOEXEC.BAT files so Ledgerquill    ",
    "can use the device.  The operation   ", "of other applications which use GSS  ",
    "drivers will likely be affected.     ",
};

}  // namespace

void show_title_banner() {
  set_attribute(normal_attribute);
  clear_screen();
  const int c = banner_column;
  box_row(c, 4, banner_inner, box_top_left, box_horizontal, box_top_right);
  box_row(c, 5, banner_inner, box_vertical, ' ', box_vertical);
  box_text_row(c, 6, 7, "Ledgerquill", highlight_attribute, 7);
  box_text_row(c, 7, 5, "GSS Installation", normal_attribute, 4);
  box_row(c, 8, banner_inner, box_vertical, ' ', box_vertical);
  box_row(c, 9, banner_inner, box_left_tee, box_horizontal, box_right_tee);
  box_text_row(c, 10, 7, "Version 1.0", normal_attribute, 7);
  box_row(c, 11, banner_inner, box_bottom_left, box_horizontal, box_bottom_right);
  for (const NoticeLine& line : maker_notice)
    put_text_at(line.column, line.row, line.text);
  move_cursor(1, status_row);
}

bool ask_continue_installation() {
  set_attribute(normal_attribute);
  clear_screen();
  const int c = warning_column;
  box_row(c, 6, warning_inner, box_top_left, box_horizontal, box_top_right);
  box_row(c, 7, warning_inner, box_vertical, ' ', box_vertical);
  box_text_row(c, 8, 15, "*** WARNING ***", highlight_attribute, 15);
  box_row(c, 9, warning_inner, box_vertical, ' ', box_vertical);
  int row = 10;
  for (const char* text : warning_text)
    box_text_row(c, row++, 4, text, normal_attribute, 4);
  box_row(c, 17, warning_inner, box_vertical, ' ', box_vertical);
  box_row(c, 18, warning_inner, box_bottom_left, box_horizontal, box_bottom_right);
  show_status("Continue installation? (Y/N) ");
  put_text_in_row("Yes\b\b\b");
  beep();
  const bool yes = ask_yes_no();
  set_attribute(normal_attribute);
  return yes;
}

}  // namespace razadaruz
