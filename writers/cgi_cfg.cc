#include "writers/cgi_cfg.h"

#include <strings.h>
#include <cstdarg>
#include <cstring>

#include "drives/dos_drives.h"
#include "host/text_helpers.h"
#include "writers/startup_file.h"

namespace razadaruz {

namespace {

// How a device line is made.
enum class LineKind {
  fixed,  // the text as it stands
  paper,  // PAPER=NARROW for paper size A, PAPER=ISOA4 for any other
  typed,  // a type line: the text with the paper size for "%s" and the pen count for "%d"
};

// The lines of the devices with ids `first_id` to `last_id`. A device gets the lines of every
// row that holds its id, in the order of the rows.
struct DeviceLine {
  int16_t first_id;
  int16_t last_id;
  LineKind kind;
  const char* text;
};

// clang-format off
constexpr DeviceLine device_lines[] = {
    {101, 106, LineKind::paper, nullptr},
    {109, 110, LineKind::paper, nullptr},
    {113, 114, LineKind::paper, nullptr},
    {103, 104, LineKind::fixed, "RESOLUTION=120"},
    {114, 114, LineKind::fixed, "RESOLUTION=120"},
    {105, 106, LineKind::fixed, "RESOLUTION=180"},
    {113, 113, LineKind::fixed, "RESOLUTION=180"},
    {111, 111, LineKind::fixed, "PAPER=NARROW"},
    {111, 111, LineKind::fixed, "RIBBON=PROCESS"},
    {202, 215, LineKind::fixed, "PAGESIZE=A"},
    {216, 216, LineKind::typed, "HP_TYPE=7220,%s,%d,N,N"},
    {217, 217, LineKind::typed, "HP_TYPE=7440,%s,%d,N,N"},
    {243, 243, LineKind::typed, "HP_TYPE=7440,%s,%d,N,N"},
    {247, 247, LineKind::typed, "HP_TYPE=7440,%s,%d,N,N"},
    {218, 218, LineKind::typed, "HP_TYPE=7470,%s,%d,N,N"},
    {248, 248, LineKind::typed, "HP_TYPE=7470,%s,%d,N,N"},
    {219, 219, LineKind::typed, "HP_TYPE=7475,%s,%d,N,N"},
    {249, 249, LineKind::typed, "HP_TYPE=7475,%s,%d,N,N"},
    {220, 220, LineKind::typed, "HP_TYPE=7550,%s,%d,N,N"},
    {244, 244, LineKind::typed, "HP_TYPE=7550,%s,%d,N,N"},
    {222, 223, LineKind::typed, "HP_TYPE=7576,%s,%d,N,N"},
    {221, 221, LineKind::typed, "HP_TYPE=7580,%s,%d,N,N"},
    {224, 228, LineKind::typed, "HP_TYPE=7580,%s,%d,N,N"},
    {245, 246, LineKind::typed, "HP_TYPE=7580,%s,%d,N,N"},
    {250, 252, LineKind::typed, "HP_TYPE=7580,%s,%d,N,N"},
    {229, 229, LineKind::typed, "HI_TYPE=29,%s,%d,N"},
    {230, 230, LineKind::typed, "HI_TYPE=40,%s,%d,N"},
    {231, 231, LineKind::typed, "HI_TYPE=41,%s,%d,N"},
    {232, 232, LineKind::typed, "HI_TYPE=42,%s,%d,N"},
    {233, 234, LineKind::typed, "HI_TYPE=51,%s,%d,N"},
    {235, 236, LineKind::typed, "HI_TYPE=52,%s,%d,N"},
    {237, 237, LineKind::typed, "HI_TYPE=56,%s,%d,N"},
    {238, 238, LineKind::typed, "HI_TYPE=61,%s,%d,N"},
    {239, 239, LineKind::typed, "HI_TYPE=62,%s,%d,N"},
    {242, 242, LineKind::typed, "HI_TYPE=695,%s,%d,N"},
    {254, 254, LineKind::typed, "RD_TYPE=980,%s,%d"},
    {255, 255, LineKind::typed, "RD_TYPE=990,%s,%d"},
    {256, 256, LineKind::typed, "RD_TYPE=2000,%s,%d"},
    {257, 257, LineKind::typed, "RD_TYPE=3300,%s,%d"},
    {261, 261, LineKind::fixed, "VERSA=V80"},
    {262, 262, LineKind::fixed, "VERSA=2552"},
    {263, 263, LineKind::fixed, "VERSA=2558"},
    {264, 264, LineKind::fixed, "VERSA=VERSACOLOR"},
    {301, 301, LineKind::fixed, "CAMERA=BELLHOWL"},
    {301, 301, LineKind::fixed, "BELLHOWL=3"},
    {306, 306, LineKind::fixed, "CAMERA=MTXSCODL"},
    {306, 306, LineKind::fixed, "MTXS_DEV=2,0"},
    {306, 306, LineKind::fixed, "MTXS_CMAP=PRESET"},
    {306, 306, LineKind::fixed, "MTXS_LUTC=3"},
};
// clang-format on

// The longest directory whose "\CGI.CFG" still fits a path of 199 characters.
constexpr size_t longest_gss_dir = 191;

// Appends one line, formatted as printf does, and its CR LF.
void add_line(std::string& contents, const char* format, ...) __attribute__((format(printf, 2, 3)));

void add_line(std::string& contents, const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  format_into(line, sizeof line, format, arguments);
  va_end(arguments);
  contents += line;
  contents += "\r\n";
}

}  // namespace

std::string cgi_cfg_contents(const InstallSettings& install) {
  std::string contents;
  add_line(contents, "PRINTER=%s", install.driver_name);
  add_line(contents, "%s=%s", install.driver_name, install.port_name);
  add_line(contents, "ORIENTATION=%s", install.orientation);
  if (install.port_is_serial != 0) {
    add_line(contents, "%s=%d,%c,%d,%d", install.port_name, install.baud_rate,
             install.parity_letter, install.data_bits, install.stop_bits);
    if (install.device_id < 300) {
      add_line(contents, "%s",
               strcasecmp(install.xon_xoff, "ON") == 0 ? "FLAGGING=XONXOFF" : "FLAGGING=HARDWIRE");
    }
  }
  if (install.device_id < 200) add_line(contents, "FF=%s", install.form_feed);
  for (const DeviceLine& line : device_lines) {
    if (install.device_id < line.first_id || install.device_id > line.last_id) continue;
    switch (line.kind) {
      case LineKind::fixed:
        add_line(contents, "%s", line.text);
        break;
      case LineKind::paper:
        add_line(contents, "%s",
                 strcasecmp(install.paper_size, "A") == 0 ? "PAPER=NARROW" : "PAPER=ISOA4");
        break;
      case LineKind::typed:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The type lines are the program's own constants above, each "%s" then "%d".
        add_line(contents, line.text, install.paper_size, install.pen_count);
#pragma GCC diagnostic pop
        break;
    }
  }
  return contents;
}

bool cgi_cfg_fits(const char* gss_dir) {
  return std::strlen(gss_dir) <= longest_gss_dir;
}

FileChange write_cgi_cfg(const InstallSettings& install) {
  const LookupScope lookups;
  const std::string path = join_dos_path(install.gss_dir, "CGI.CFG");
  // A directory too long for the file's name never reaches the composition.
  if (!cgi_cfg_fits(install.gss_dir)) {
    return FileChange{ChangeKind::failed, "CGI.CFG", path, "",
                      "the directory's name leaves no room for CGI.CFG"};
  }
  std::string old_contents;
  const bool had_old = read_whole_dos_file(path.c_str(), &old_contents);
  return replace_dos_file_as_step("CGI.CFG", path, had_old ? &old_contents : nullptr,
                                  cgi_cfg_contents(install), nullptr);
}

}  // namespace razadaruz
