#include "console/line_editor.h"

#include <cstring>

#include "console/key_hints.h"
#include "console/keys.h"
#include "console/screen.h"
#include "terminal/video.h"

namespace razadaruz {

namespace {

// One call of input_text: the buffer, where the text starts on the row, its length and the
// cursor's place in it.
struct LineEdit {
  char* text;
  int start_column;
  int length;
  int position;
  bool insert_mode;
};

// Where the character at `index` of the text stands on the row.
int column_of(const LineEdit& edit, int index) {
  return edit.start_column + index;
}

// Puts the cursor on the character at the edit's position (the last column at most).
void place_cursor(const LineEdit& edit) {
  const int column = column_of(edit, edit.position);
  move_cursor(column < screen_columns ? column : screen_columns, status_row);
}

// Writes the text again from `index` to its end.
void show_from(const LineEdit& edit, int index) {
  if (column_of(edit, index) > screen_columns) return;
  move_cursor(column_of(edit, index), status_row);
  put_text_in_row(edit.text + index);
}

// Whether one more character fits: in the buffer, and on the row with the cursor after it.
bool has_room(const LineEdit& edit) {
  return edit.length < text_capacity && column_of(edit, edit.length) < screen_columns;
}

// Removes the character under the cursor: the row is cleared from the cursor, the rest of the
// text is written one column further left.
void delete_at_cursor(LineEdit& edit) {
  if (edit.position >= edit.length) return;
  std::memmove(edit.text + edit.position, edit.text + edit.position + 1,
               static_cast<size_t>(edit.length - edit.position));
  --edit.length;
  if (column_of(edit, edit.position) <= screen_columns) {
    move_cursor(column_of(edit, edit.position), status_row);
    clear_to_end_of_row();
  }
  show_from(edit, edit.position);
}

void type_character(LineEdit& edit, char c) {
  if (edit.insert_mode || edit.position == edit.length) {
    if (!has_room(edit)) return;
    std::memmove(edit.text + edit.position + 1, edit.text + edit.position,
                 static_cast<size_t>(edit.length) - static_cast<size_t>(edit.position) + 1);
    edit.text[edit.position] = c;
    ++edit.length;
    show_from(edit, edit.position);
  } else {
    edit.text[edit.position] = c;
    const char written[2] = {c, '\0'};
    move_cursor(column_of(edit, edit.position), status_row);
    put_text_in_row(written);
  }
  ++edit.position;
}

// Acts on one extended key; gives true when it ends the edit (F1).
bool extended_key(LineEdit& edit, uint8_t scan) {
  switch (scan) {
    case scan_f1:
      edit.position = 0;
      edit.text[0] = '\0';
      return true;
    case scan_home:
      edit.position = 0;
      break;
    case scan_left:
      if (edit.position > 0) --edit.position;
      break;
    case scan_right:
      if (edit.position < edit.length) ++edit.position;
      break;
    case scan_end:
      edit.position = edit.length;
      break;
    case scan_insert:
      edit.insert_mode = !edit.insert_mode;
      break;
    case scan_delete:
      delete_at_cursor(edit);
      break;
    case scan_ctrl_end:
      edit.text[edit.position] = '\0';
      edit.length = edit.position;
      move_cursor(edit.start_column, status_row);
      clear_to_end_of_row();
      put_text_in_row(edit.text);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

InputEnd input_text(char* buffer) {
  buffer[text_capacity] = '\0';
  LineEdit edit{buffer, cursor_column(), static_cast<int>(std::strlen(buffer)), 0, true};
  put_text_in_row(buffer);
  const KeyHint hint(line_editor_hint());
  for (;;) {
    place_cursor(edit);
    const KeyPress key = read_key_press();
    if (key.code == 0) {
      if (extended_key(edit, key.scan)) {
        place_cursor(edit);
        return InputEnd::cancelled;
      }
    } else if (key.code == key_enter) {
      return InputEnd::accepted;
    } else if (key.code == key_backspace) {
      if (edit.position > 0) {
        --edit.position;
        delete_at_cursor(edit);
      }
    } else if (key.code >= 0x20 && key.code <= 0x7D) {
      type_character(edit, static_cast<char>(key.code));
    }
  }
}

}  // namespace razadaruz
