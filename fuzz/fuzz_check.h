// What the fuzz targets share: a failed check says what failed and aborts, so that libFuzzer
// keeps the input as a crash; texts are shown with their unprintable bytes escaped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace razadaruz {

// `text` with every byte outside printable ASCII written as \xNN.
inline std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// Reports the check `what` as failed, with `detail`, and aborts.
[[noreturn]] inline void fuzz_failure(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "\n== check failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace razadaruz
