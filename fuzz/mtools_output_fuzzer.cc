// Any bytes as what mdir and mattrib print, and listings and attribute lines made from the
// bytes in the layout the mtools programs print them in. The listing holds only names DOS can
// hold, in upper case and in mdir's 8.3 columns, never "." or ".."; a listing in mdir's own layout
// reads back to the entries it was made of; an attribute line gives the attributes it shows,
// whatever its path holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "drives/dos_paths.h"
#include "drives/mtools_output.h"
#include "fuzz_check.h"

namespace razadaruz {
namespace {

// The bytes of the input, taken one at a time; 0 once they are used up.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool left() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

// The bytes a DOS name may hold, in both cases: mdir shows a short name that the file system
// marks as lower case in lower case.
constexpr char name_bytes[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()-@^_`{}~";

std::string entry_text(const ImageEntry& entry) {
  return "[" + escaped(entry.name) +
         (entry.directory ? " <DIR>" : " " + std::to_string(entry.size)) + "]";
}

std::string entries_text(const std::vector<ImageEntry>& entries) {
  std::string text;
  for (const ImageEntry& entry : entries)
    text += " " + entry_text(entry);
  return text;
}

bool is_upper_case_name_byte(char c) {
  return c != '.' && !(c >= 'a' && c <= 'z') && is_dos_name(std::string(1, c));
}

// Every entry of a listing is a name DOS can hold as one level, in upper case, and one that
// mdir's columns hold: a base of at most eight bytes, and then perhaps a dot and an extension
// of one to three. (A base or an extension that holds a dot itself, which only a file system
// made by hand has, is shown and addressed by mtools as it stands, so the listing keeps it.)
void check_entry_names(const std::vector<ImageEntry>& entries, const std::string& output) {
  for (const ImageEntry& entry : entries) {
    bool bytes_fit = true;
    for (const char c : entry.name)
      bytes_fit = bytes_fit && (c == '.' || is_upper_case_name_byte(c));
    // The base ends at a dot with one to three bytes after it, or the name is all base.
    bool in_columns = entry.name.size() <= 8;
    for (size_t dot = entry.name.find('.'); !in_columns && dot != std::string::npos && dot <= 8;
         dot = entry.name.find('.', dot + 1)) {
      const size_t extension = entry.name.size() - dot - 1;
      in_columns = extension >= 1 && extension <= 3;
    }
    if (!bytes_fit || !is_dos_name(entry.name) || !in_columns) {
      fuzz_failure("the listing holds a name that is no upper-case DOS name in 8.3 columns",
                   entry_text(entry) + "\noutput: " + escaped(output));
    }
    if (entry.directory && entry.size != 0) {
      fuzz_failure("the listing gives a directory a size", entry_text(entry));
    }
  }
}

// One line of mdir -a -f as mtools 4.0 prints it: the name in its columns, then a file's size
// right-aligned in eight (a longer one runs on) after two blanks, or "<DIR>" after one, the
// date and time, and the long name when there is one.
std::string mdir_line(const std::string& base, const std::string& extension, bool directory,
                      uint32_t size, const std::string& long_name) {
  char columns[64];
  if (directory) {
    std::snprintf(columns, sizeof columns, "%-8s %-3s <DIR>     ", base.c_str(), extension.c_str());
  } else {
    std::snprintf(columns, sizeof columns, "%-8s %-3s  %8u ", base.c_str(), extension.c_str(),
                  static_cast<unsigned>(size));
  }
  std::string line = std::string(columns) + "2026-12-25   1:44 ";
  if (!long_name.empty()) line += " " + long_name;
  return line + "\n";
}

// A listing of entries made from the input in mdir's layout, with "." and ".." among them,
// reads back to those entries, their names in upper case.
void check_listing_round_trip(Bytes bytes) {
  std::string listing =
      " Volume in drive : is GSSDISK    \n Volume Serial Number is 2ED9-70A2\n"
      "Directory for ::/LQ50\n\n";
  std::vector<ImageEntry> expected;
  while (bytes.left()) {
    const uint8_t flags = bytes.next();
    const bool directory = (flags & 1) != 0;
    if ((flags & 0x0C) == 0x04 || (flags & 0x0C) == 0x08) {
      listing += mdir_line((flags & 0x0C) == 0x04 ? "." : "..", "", true, 0, "");
      continue;
    }
    std::string base;
    const size_t base_size = 1 + bytes.next() % 8;
    while (base.size() < base_size)
      base += name_bytes[bytes.next() % (sizeof name_bytes - 1)];
    std::string extension;
    const size_t extension_size = bytes.next() % 4;
    while (extension.size() < extension_size)
      extension += name_bytes[bytes.next() % (sizeof name_bytes - 1)];
    uint32_t size = 0;
    if (!directory) {
      for (int i = 0; i < 4; ++i)
        size = size << 8 | bytes.next();
    }
    std::string long_name;
    if ((flags & 2) != 0) {
      const size_t long_size = 1 + bytes.next() % 16;
      while (long_name.size() < long_size)
        long_name += static_cast<char>(0x20 + bytes.next() % 0x5F);
    }
    listing += mdir_line(base, extension, directory, size, long_name);
    const std::string name = extension.empty() ? base : base + "." + extension;
    expected.push_back(ImageEntry{dos_upper_case(name), directory, directory ? 0 : size});
  }
  listing += "        " + std::to_string(expected.size()) +
             " files                  11 bytes\n                          1 455 104 bytes free\n\n";

  const std::vector<ImageEntry> got = parse_mdir_listing(listing);
  bool same = got.size() == expected.size();
  for (size_t i = 0; same && i < got.size(); ++i) {
    same = got[i].name == expected[i].name && got[i].directory == expected[i].directory &&
           got[i].size == expected[i].size;
  }
  if (!same) {
    fuzz_failure("a listing in mdir's layout does not read back to its entries",
                 "expected:" + entries_text(expected) + "\nread:    " + entries_text(got) +
                     "\nlisting: " + escaped(listing));
  }
  check_entry_names(got, listing);
}

// A line of mattrib in its layout ("  A  SHR     ::/PATH") gives the attributes it shows, in
// mattrib's order, whatever letters and "::/" its path holds.
void check_attribute_line(Bytes bytes) {
  const uint8_t set = bytes.next();
  std::string path = "::/";
  while (bytes.left()) {
    const uint8_t byte = bytes.next();
    path += byte % 7 == 0 ? '/' : name_bytes[byte % (sizeof name_bytes - 1)];
  }
  std::string line = "  ";
  line += (set & 8) != 0 ? 'A' : ' ';
  line += "  ";
  line += (set & 4) != 0 ? 'S' : ' ';
  line += (set & 2) != 0 ? 'H' : ' ';
  line += (set & 1) != 0 ? 'R' : ' ';
  line += "     " + path + "\n";
  std::vector<std::string> expected;
  if ((set & 1) != 0) expected.emplace_back("+r");
  if ((set & 2) != 0) expected.emplace_back("+h");
  if ((set & 4) != 0) expected.emplace_back("+s");

  std::vector<std::string> got{"left over"};
  if (!parse_mattrib_letters(line, &got) || got != expected) {
    std::string text;
    for (const std::string& attribute : got)
      text += " " + attribute;
    fuzz_failure("a line of mattrib does not give the attributes it shows",
                 "line: " + escaped(line) + "\nread:" + text);
  }
}

// Any output: the attributes are among +r, +h and +s, each once and in that order, and there
// are some only when a path follows.
void check_any_attribute_output(const std::string& output) {
  std::vector<std::string> got{"left over"};
  const bool named = parse_mattrib_letters(output, &got);
  if (named != (output.find("::/") != std::string::npos) || (!named && !got.empty())) {
    fuzz_failure("mattrib's output gives a path, or attributes, where it names none",
                 escaped(output));
  }
  size_t order = 0;
  for (const std::string& attribute : got) {
    const std::string known[] = {"+r", "+h", "+s"};
    while (order < 3 && known[order] != attribute)
      ++order;
    if (order == 3) {
      fuzz_failure("mattrib's output gives an attribute twice, out of order, or unknown",
                   attribute + " in " + escaped(output));
    }
    ++order;
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const std::string output(reinterpret_cast<const char*>(data), size);
  check_entry_names(parse_mdir_listing(output), output);
  check_any_attribute_output(output);
  check_listing_round_trip(Bytes{data, size});
  check_attribute_line(Bytes{data, size});
  return 0;
}
