// What the mtools programs print, read into the terms of the drives: the entries of a
// directory that mdir lists and the attributes of a file that mattrib shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace razadaruz {

// One entry of a directory on an image, as DOS names it.
struct ImageEntry {
  std::string name;  // "CONFIG.SYS", upper case
  bool directory = false;
  uint64_t size = 0;  // of a file, in bytes
};

// The entries of the listing that `mdir -a -f DIRECTORY` prints: each line after the
// "Directory for" line that holds a short name in its columns (eight, a blank, three), then
// the size or "<DIR>". "." and "..", and names DOS could not hold, are left out.
std::vector<ImageEntry> parse_mdir_listing(const std::string& output);

// Whether the listing `output` of `mdir -a -f DIRECTORY` came whole: its "Directory for" line,
// then as many entry lines as its closing count says ("        3 files   84 003 bytes"), or "No
// files". mdir can end with status 0 though a write of its listing failed.
bool mdir_listing_whole(const std::string& output);

// The read-only, hidden and system attributes that `mattrib PATH` shows ("  A  SHR
// ::/CONFIG.SYS": the letters set, then the path), as mattrib sets them: "+r", "+h", "+s", in
// that order. False when the output names no path.
bool parse_mattrib_letters(const std::string& output, std::vector<std::string>* attributes);

// The letters (parse_mattrib_letters) of each of `paths` from what one run of `mattrib PATHS`
// printed, a line for each path in their order. False when a line is missing or names
// another path.
bool parse_mattrib_run(const std::string& output, const std::vector<std::string>& paths,
                       std::vector<std::vector<std::string>>* attributes);

}  // namespace razadaruz
