// The text of a DOSBox configuration's lines: blanks trimmed, letters in lower case, and a
// command line of [autoexec] split into its words as DOSBox's shell splits it.
#pragma once

#include <string>
#include <vector>

namespace razadaruz {

// `text` without the blanks (spaces, tabs, line and page ends) at either end.
std::string trimmed(const std::string& text);

// `text` with its ASCII letters in lower case.
std::string lower(std::string text);

// The lines of the [autoexec] sections of a DOSBox configuration's bytes `contents`, in order,
// blanks trimmed, blank and comment lines left out, into `lines`, with the number (from 1) of
// each line in the file into `line_numbers`. Gives whether the file has an [autoexec] section.
bool autoexec_section_lines(const std::string& contents, std::vector<std::string>* lines,
                            std::vector<int>* line_numbers);

// One word of a DOS command line. A word in double quotes keeps its blanks and loses its
// quotes; `quoted` tells such a word from an option.
struct Word {
  std::string text;
  bool quoted;
};

// The words of a line, its command word first: without the "@" that hides its echo, in lower
// case.
std::vector<Word> command_words(const std::string& line);

}  // namespace razadaruz
