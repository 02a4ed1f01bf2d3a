// Checks, before anything is timed, that the writers' bulk paths give the same bytes as the
// plain line-by-line way of reading and writing DOS text, on many made-up files: carriage
// returns anywhere, line feeds alone, NUL bytes, end-of-file marks, markers in any case and
// split by carriage returns, and files long enough to span many bulk blocks.
// Exit status 0 when every file agrees; otherwise the first difference is shown.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"

namespace {

using razadaruz::DosTextReader;

// The line-by-line way: a line is every byte up to and including its line feed, carriage
// returns left out; it is written back whole, NUL bytes and all, each line feed as CR LF.
std::vector<std::string> reference_lines(const std::string& contents) {
  const size_t mark = contents.find('\x1A');
  const size_t end = mark == std::string::npos ? contents.size() : mark;
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < end; ++i) {
    if (contents[i] == '\r') continue;
    line += contents[i];
    if (contents[i] == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void reference_append(std::string& out, const std::string& line) {
  for (const char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

bool reference_mentions(const std::string& text, const char* marker) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper.find(marker) != std::string::npos;
}

std::string reference_autoexec(const std::string& old, const char* gss_dir) {
  std::string contents = std::string("SET CGIPATH=") + gss_dir + "\r\n";
  for (const std::string& line : reference_lines(old)) {
    if (!reference_mentions(line, "CGIPATH")) reference_append(contents, line);
  }
  return contents;
}

std::string reference_config_sys(const std::string& old, const char* gss_dir, const char* driver,
                                 const char* base) {
  const std::string directory = gss_dir;
  const std::string separator = directory.size() > 3 ? "\\" : "";
  const std::string driver_line = "DEVICE=" + directory + separator + driver + ".SYS\r\n";
  const std::string common_line = "DEVICE=" + directory + separator + base + " /T\r\n";
  const std::vector<std::string> lines = reference_lines(old);
  size_t common = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (reference_mentions(lines[i], base)) common = i;
  }
  std::string contents;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (common != 0 && i == common - 1) {
      contents += driver_line;
    } else if (common != 0 && i == common) {
      contents += common_line;
    } else {
      reference_append(contents, lines[i]);
    }
  }
  if (common == 0) {
    if (!lines.empty() && lines.back().back() != '\n') contents += "\r\n";
    contents += driver_line + common_line;
  }
  return contents;
}

// A made-up startup file: mostly CR LF lines, with every odd thing a file may hold.
std::string made_up_file(std::mt19937& random, size_t size, int oddness) {
  static const char* const words[] = {"DEVICE=C:\\DOS\\HIMEM.SYS",
                                      "FILES=30",
                                      "rem x",
                                      "SET CGIPATH=C:\\GSS",
                                      "set cgipath=d:\\",
                                      "GSSCGI.SYS",
                                      "device=c:\\gss\\gsscgi.sys /t",
                                      "CGI",
                                      "PATH",
                                      "G",
                                      "GSSCGI.SY",
                                      "A",
                                      "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"};
  static const std::string odd[] = {"\r",       "\n",        std::string(1, '\0'), "\r\r\n",
                                    "\n\r",     "CGI\rPATH", "GSS\rCGI.SYS",       "\x1A",
                                    "\r\n\r\n", "cgIpAtH"};
  std::string text;
  while (text.size() < size) {
    if (oddness > 0 && random() % 1000 < static_cast<unsigned>(oddness)) {
      const std::string& piece = odd[random() % std::size(odd)];
      // The end-of-file mark only now and then, so that most files have a long content.
      if (piece != "\x1A" || random() % 8 == 0) text += piece;
      continue;
    }
    text += words[random() % std::size(words)];
    text += "\r\n";
  }
  return text;
}

int differences = 0;

void expect_same(const std::string& ours, const std::string& reference, const char* what,
                 size_t size, int oddness) {
  if (ours == reference || differences++ > 0) return;
  size_t at = 0;
  while (at < ours.size() && at < reference.size() && ours[at] == reference[at])
    ++at;
  std::fprintf(stderr, "%s differs (a file of %zu bytes, oddness %d) at byte %zu of %zu / %zu\n",
               what, size, oddness, at, ours.size(), reference.size());
}

}  // namespace

int main() {
  std::mt19937 random(20240611);
  const char* const bases[] = {"GSSCGI.SYS", "G", "", "gsscgi.sys", "S /T"};
  const size_t sizes[] = {0, 1, 5, 40, 300, 4000, 70000, 300000, 1200000};
  int files = 0;
  for (const size_t size : sizes) {
    for (const int oddness : {0, 1, 20, 300}) {
      for (int trial = 0; trial < (size > 1000000 ? 2 : size > 100000 ? 6 : 40); ++trial) {
        const std::string old = made_up_file(random, size, oddness);
        const char* const base = bases[random() % std::size(bases)];
        expect_same(razadaruz::updated_config_sys(&old, "C:\\LQ50\\GSS", "HPGLPLTR", base),
                    reference_config_sys(old, "C:\\LQ50\\GSS", "HPGLPLTR", base), "CONFIG.SYS",
                    size, oddness);
        expect_same(razadaruz::updated_autoexec(&old, "C:\\LQ50\\GSS"),
                    reference_autoexec(old, "C:\\LQ50\\GSS"), "AUTOEXEC.BAT", size, oddness);
        DosTextReader reader = razadaruz::dos_text_reader(old);
        std::string lines;
        for (std::string line; razadaruz::read_text_line(reader, &line);)
          lines += line + '|';
        std::string reference;
        for (const std::string& line : reference_lines(old))
          reference += line + '|';
        expect_same(lines, reference, "read_text_line", size, oddness);
        ++files;
      }
    }
  }
  std::printf("writers: %d made-up files, %d differences from the line-by-line way\n", files,
              differences);
  return differences == 0 ? 0 : 1;
}
