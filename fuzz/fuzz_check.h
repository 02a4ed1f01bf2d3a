// What the fuzz targets share: a failed check says what failed and aborts, so that libFuzzer
// keeps the input as a crash; texts are shown with their unprintable bytes escaped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/text_helpers.h"

namespace razadaruz {

// `text` with every byte outside printable ASCII written as \xNN.
inline std::string escaped(const std::string& text) {
  return escaped_text(text);
}

// Reports the check `what` as failed, with `detail`, and aborts.
[[noreturn]] inline void fuzz_failure(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "\n== check failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace razadaruz
