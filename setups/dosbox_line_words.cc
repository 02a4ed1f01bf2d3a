/*
 * Breaks configuration text into the pieces that the DOSBox readers compare.
 * autoexec_section_lines walks the contents with next_line and keeps the trimmed [autoexec] lines
 * beside their numbers; command_words then cuts one such line into words. Both rest on the same
 * is_blank, so trimming and splitting agree on what a blank is.
 */
#include "setups/dosbox_line_words.h"

#include "setups/setup_files.h"

namespace razadaruz {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A quote switches the mode and is dropped, so it can open in mid-word: a"b c"d becomes the one
// word ab cd, marked quoted. An empty pair of quotes still gives a word, with empty text, and an
// unclosed quote runs to the end of the line.
std::vector<Word> split_words(const std::string& line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i]))
      ++i;
    if (i >= line.size()) break;
    Word word{"", false};
    bool in_quotes = false;
    for (; i < line.size() && (in_quotes || !is_blank(line[i])); ++i) {
      if (line[i] == '"') {
        in_quotes = !in_quotes;
        word.quoted = true;
      } else {
        word.text += line[i];
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace

std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin]))
    ++begin;
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool autoexec_section_lines(const std::string& contents, std::vector<std::string>* lines,
                            std::vector<int>* line_numbers) {
  size_t at = 0;
  std::string raw;
  bool in_autoexec = false;
  bool any = false;
  int line_number = 0;
  while (next_line(contents, &at, &raw)) {
    // Counted before any line is skipped, so the number is the one in the file.
    ++line_number;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      // Every [autoexec] section adds its lines to the one before.
      const size_t close = line.find(']');
      in_autoexec = close != std::string::npos && lower(line.substr(1, close - 1)) == "autoexec";
      any = any || in_autoexec;
      continue;
    }
    if (!in_autoexec) continue;
    lines->push_back(line);
    line_numbers->push_back(line_number);
  }
  return any;
}

std::vector<Word> command_words(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text[0] == '@') text.erase(0, 1);
  std::vector<Word> words = split_words(text);
  if (!words.empty()) words[0].text = lower(words[0].text);
  return words;
}

}  // namespace razadaruz
