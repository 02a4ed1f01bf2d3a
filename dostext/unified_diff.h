// The difference of two texts line by line, written in the unified form of `diff -u`, as a
// run that changes nothing shows what it would write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace razadaruz {

// The lines of `text` without their line ends: a line ends at a line feed, and a carriage
// return just before it belongs to the line end. A last line without a line feed counts.
std::vector<std::string_view> text_lines(std::string_view text);

// What the header of a file that does not exist names, as `diff -u` names it.
inline constexpr char absent_file_label[] = "/dev/null";

// The header name of a file: its DOS path, a tab, then its host path, where `diff -u`
// writes a file's time.
std::string diff_label(std::string_view dos_path, std::string_view host_path);

// The lines of `new_text` against those of `old_text` in the form of `diff -u`: the
// headers "--- " `old_label` and "+++ " `new_label`, then hunks of the changed lines with
// three lines of context, each line ended by a line feed. Lines are compared without their
// line ends, so the result is empty when only line ends differ, or nothing does. A new file
// is given as an empty `old_text` labelled absent_file_label.
//
// Between the lines both texts begin and end with, the fewest changes are found while the
// texts differ in no more than a thousand lines there; past that, the lines found once in
// each text are paired first and the stretches between them searched alone, so that time and
// memory stay close to the texts' size, at the price of a longer diff.
std::string unified_diff(std::string_view old_text, std::string_view new_text,
                         std::string_view old_label, std::string_view new_label);

// Whether the two texts differ in their bytes but not in their lines: only in line ends.
bool only_line_ends_differ(std::string_view old_text, std::string_view new_text);

}  // namespace razadaruz
