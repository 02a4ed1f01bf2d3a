// The one-line text editor of the status line.
#pragma once

namespace razadaruz {

// The size of every text buffer of the program: 199 characters and the terminator.
inline constexpr int text_buffer_size = 200;
inline constexpr int text_capacity = text_buffer_size - 1;

// Edits the text in `buffer` (text_buffer_size bytes, holding the initial text) on the status
// line, starting at the cursor, where the caller's prompt has left it. The cursor starts on
// the first character, in insert mode. Home, End, Left and Right move; Ins toggles insert and
// overwrite; Del, Backspace and Ctrl+End remove; Space to "}" are typed, keeping their case.
// A character is refused when the text holds text_capacity characters or when it would leave
// the cursor no room on the row. Enter gives 0 with the edited text; F1 gives 1 with an empty
// buffer, the text still showing.
int input_text(char* buffer);

// Converts the letters a to z of `text` to upper case, as callers do with typed paths.
void upper_case(char* text);

}  // namespace razadaruz
