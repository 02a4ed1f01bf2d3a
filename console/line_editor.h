// The one-line text editor of the status line.
#pragma once

namespace razadaruz {

// The size of every text buffer of the program: 199 characters and the terminator.
inline constexpr int text_buffer_size = 200;
inline constexpr int text_capacity = text_buffer_size - 1;

// How an edit ended.
enum class InputEnd {
  accepted,   // Enter: the buffer holds the edited text
  cancelled,  // F1: the buffer is empty
};

// Edits the text in `buffer` (text_buffer_size bytes, holding the initial text) on the status
// line, starting at the cursor, where the caller's prompt has left it. The cursor starts on
// the first character, in insert mode. Home, End, Left and Right move; Ins toggles insert and
// overwrite; Del, Backspace and Ctrl+End remove; Space to "}" are typed, keeping their case.
// A character is refused when the text holds text_capacity characters or when it would leave
// the cursor no room on the row. Enter accepts the edited text; F1 cancels, leaving an empty
// buffer, the text still showing.
InputEnd input_text(char* buffer);

}  // namespace razadaruz
