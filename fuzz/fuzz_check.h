// What the fuzz targets share: a failed check says what failed and aborts, so that libFuzzer
// keeps the input as a crash; texts are shown with their unprintable bytes escaped; the files
// a target makes go under one scratch folder.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The name, under $TMPDIR, else /dev/shm where it can be written (no disk behind the files the
// program syncs), else /tmp, of a scratch file or folder `prefix` followed by "_XXXXXX", to be
// made by mkstemp or mkdtemp.
inline std::string fuzz_scratch_template(const char* prefix) {
  std::string base = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    base = tmpdir;
  } else if (::access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  }
  return base + "/" + prefix + "_XXXXXX";
}

// Makes a new scratch folder named after `prefix` (see fuzz_scratch_template); aborts when it
// cannot.
inline std::string make_fuzz_scratch_folder(const char* prefix) {
  std::string name = fuzz_scratch_template(prefix);
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror(name.c_str());
    std::abort();
  }
  return name;
}

// Writes `contents` as the file `path`, or fails the check `what`.
inline void fuzz_write_file(const std::string& path, const std::string& contents,
                            const char* what) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written =
      file != nullptr && std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    fuzz_failure(what, path + ": " + std::strerror(errno));
  }
}

}  // namespace razadaruz
