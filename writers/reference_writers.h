// The startup-file writers done the plain way, one line at a time, as the reference that the
// fast writers are checked against in the tests and the fuzzers. The program does not use it.
#pragma once

#include <string>
#include <vector>

namespace razadaruz {

// The lines of DOS text taken one byte at a time: a line ends at a line feed, at a carriage
// return and a line feed, or at a carriage return alone, and the first 1Ah ends the text. Each
// line is its text, then a line feed when it has a line end; a last line may have none.
std::vector<std::string> reference_text_lines(const std::string& contents);

// DOS text of the lines, each line feed written as a carriage return and a line feed.
std::string reference_dos_text(const std::vector<std::string>& lines);

// Whether `line`, its ASCII letters taken in upper case, contains `marker`.
bool reference_mentions(const std::string& line, const char* marker);

// What updated_config_sys gives, line by line: the line before the last line (after the first)
// that mentions `base_driver_file` and that line become the pair of DEVICE lines, or the pair
// is appended, on a line of its own.
std::string reference_config_sys(const std::string* old_contents, const char* gss_dir,
                                 const char* driver_name, const char* base_driver_file);

// What updated_autoexec gives, line by line: the CGIPATH setting, then every line that does
// not mention CGIPATH.
std::string reference_autoexec(const std::string* old_contents, const char* gss_dir);

}  // namespace razadaruz
