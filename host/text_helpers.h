// Small text rules that several floors share: DOS names joined to their directory, ASCII upper
// case, and texts formatted or copied into fixed buffers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace razadaruz {

// `name` in the DOS directory `directory`, joined by a backslash unless the directory is a
// drive's root ("C:\"), which ends in one.
std::string join_dos_path(const std::string& directory, const std::string& name);

// The letter a to z `c` in upper case; every other byte as it is.
constexpr char upper_case_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `c` is one of the ASCII letters A to Z or a to z.
constexpr bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The drive number (0 for A:) of the drive letter `letter`, in either case.
constexpr int drive_number_of(char letter) {
  return upper_case_ascii(letter) - 'A';
}

// Converts the letters a to z of `text` to upper case; every other byte stays.
void upper_case_ascii(char* text);
std::string upper_case_ascii(std::string text);

// The length of the valid UTF-8 sequence of two to four bytes at `at` of `text` (its code
// point in `value`, may be null), 0 when there is none there: an overlong form, a surrogate or
// a value past U+10FFFF is no UTF-8.
size_t utf8_sequence_at(std::string_view text, size_t at, char32_t* value = nullptr);

// `text` with every byte outside printable ASCII written as \xNN, for a message.
std::string escaped_text(const std::string& text);

// `text` as it may be printed for people on a terminal: control characters other than the tab
// (ESC, BEL, CR, a line feed, C1 controls) and bytes that are not valid UTF-8 written as \xNN,
// so that a name can neither move the cursor nor start a new line of output. Valid UTF-8
// stays; the result comes out the same when given again.
std::string text_for_people(const std::string& text);

// `text` of several lines (a diff, advice) as it may be printed: each line as text_for_people
// shows it, the line feeds between them kept, so that no line can move the cursor or forge
// another line of the output.
std::string lines_for_people(const std::string& text);

// Writes `format` filled from `arguments` as vprintf does into `buffer` of `size` bytes; a
// longer text is cut, and the buffer is always terminated.
void format_into(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// Copies `text` into `buffer` of `size` bytes, cut to fit and always terminated.
void copy_text(char* buffer, size_t size, const char* text);

}  // namespace razadaruz
