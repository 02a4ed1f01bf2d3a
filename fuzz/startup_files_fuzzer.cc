// Any bytes as the old CONFIG.SYS and AUTOEXEC.BAT: the new files are byte for byte what the
// plain line-by-line reference makes of them, and they keep every line of the old ones that
// the installer has no business with, in order, and hold the installer's lines once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"
#include "writers/reference_writers.h"

namespace razadaruz {
namespace {

constexpr char gss_dir[] = "C:\\LQ50\\GSS";
constexpr char driver_name[] = "EPSONLQC";
constexpr char base_driver_file[] = "GSSCGI.SYS";

// The lines of DOS text as the reference reads them, without their line feeds: a line ends at
// a line feed, at a carriage return and a line feed, or at a carriage return alone; the text
// ends at the first 1Ah; a last line without a line end is still a line.
std::vector<std::string> dos_lines(const std::string& bytes) {
  std::vector<std::string> lines = reference_text_lines(bytes);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
  }
  return lines;
}

// The fast writer's bytes are those of the plain line-by-line reference.
void check_same(const char* file, const std::string& fast, const std::string& reference) {
  if (fast == reference) return;
  size_t at = 0;
  while (at < fast.size() && at < reference.size() && fast[at] == reference[at])
    ++at;
  fuzz_failure(file, "they differ at byte " + std::to_string(at) + "\nfast:      " + escaped(fast) +
                         "\nreference: " + escaped(reference));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "  [" + escaped(line) + "]\n";
  return text;
}

// Every line of `kept` comes in `out`, in the same order.
void check_lines_kept(const char* file, const std::vector<std::string>& kept,
                      const std::vector<std::string>& out) {
  size_t next = 0;
  for (const std::string& line : kept) {
    while (next < out.size() && out[next] != line)
      ++next;
    if (next == out.size()) {
      fuzz_failure(file,
                   "missing or out of order: [" + escaped(line) + "]\nnew lines:\n" + joined(out));
    }
    ++next;
  }
}

void check_autoexec(const std::string& old_contents) {
  const std::string out = updated_autoexec(&old_contents, gss_dir);
  check_same("AUTOEXEC.BAT differs from the line-by-line reference", out,
             reference_autoexec(&old_contents, gss_dir));
  const std::string setting = std::string("SET CGIPATH=") + gss_dir + "\r\n";
  if (out.compare(0, setting.size(), setting) != 0) {
    fuzz_failure("AUTOEXEC.BAT does not start with the CGIPATH setting", escaped(out));
  }
  const std::vector<std::string> out_lines = dos_lines(out);
  size_t naming = 0;
  for (const std::string& line : out_lines) {
    if (reference_mentions(line, "CGIPATH")) ++naming;
  }
  if (naming != 1) {
    fuzz_failure("AUTOEXEC.BAT names CGIPATH on other than exactly one line",
                 std::to_string(naming) + " lines:\n" + joined(out_lines));
  }
  std::vector<std::string> kept;
  for (const std::string& line : dos_lines(old_contents)) {
    if (!reference_mentions(line, "CGIPATH") && !reference_mentions(line, base_driver_file))
      kept.push_back(line);
  }
  check_lines_kept("AUTOEXEC.BAT lost a line of the old file", kept, out_lines);
}

void check_config_sys(const std::string& old_contents) {
  const std::string out = updated_config_sys(&old_contents, gss_dir, driver_name, base_driver_file);
  check_same("CONFIG.SYS differs from the line-by-line reference", out,
             reference_config_sys(&old_contents, gss_dir, driver_name, base_driver_file));
  const std::vector<std::string> old_lines = dos_lines(old_contents);
  const std::vector<std::string> out_lines = dos_lines(out);
  if (out_lines.size() > old_lines.size() + 2) {
    fuzz_failure("CONFIG.SYS grew by more than two lines",
                 std::to_string(old_lines.size()) + " old lines, new lines:\n" + joined(out_lines));
  }

  // The pair of lines that load the drivers, the device's driver first.
  const std::string driver_line = std::string("DEVICE=") + gss_dir + "\\" + driver_name + ".SYS";
  const std::string base_line = std::string("DEVICE=") + gss_dir + "\\" + base_driver_file + " /T";
  bool pair = false;
  for (size_t i = 0; i + 1 < out_lines.size() && !pair; ++i) {
    pair = out_lines[i] == driver_line && out_lines[i + 1] == base_line;
  }
  if (!pair) fuzz_failure("CONFIG.SYS lacks the pair of driver lines", joined(out_lines));

  // The line before the last one naming the base driver gives way to the pair.
  size_t replaced = old_lines.size();
  for (size_t i = old_lines.size(); i-- > 0;) {
    if (reference_mentions(old_lines[i], base_driver_file)) {
      if (i > 0) replaced = i - 1;
      break;
    }
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    if (i != replaced && !reference_mentions(old_lines[i], "CGIPATH") &&
        !reference_mentions(old_lines[i], base_driver_file)) {
      kept.push_back(old_lines[i]);
    }
  }
  check_lines_kept("CONFIG.SYS lost a line of the old file", kept, out_lines);
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string old_contents(reinterpret_cast<const char*>(data), size);
  razadaruz::check_autoexec(old_contents);
  razadaruz::check_config_sys(old_contents);
  return 0;
}
