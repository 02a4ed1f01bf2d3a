// The settings file read from any bytes: every text of the record ends within its buffer, and
// the file written from what was read reads back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "settings/install_settings.h"

namespace razadaruz {
namespace {

// A text buffer of the record and its name for reports.
struct TextBuffer {
  const char* name;
  char* text;
  size_t size;
};

void check_texts_terminated(const char* when) {
  const TextBuffer buffers[] = {
      {"gss_dir", settings.gss_dir, sizeof settings.gss_dir},
      {"port_name", settings.port_name, sizeof settings.port_name},
      {"orientation", settings.orientation, sizeof settings.orientation},
      {"paper_size", settings.paper_size, sizeof settings.paper_size},
      {"pens_text", settings.pens_text, sizeof settings.pens_text},
      {"form_feed", settings.form_feed, sizeof settings.form_feed},
      {"xon_xoff", settings.xon_xoff, sizeof settings.xon_xoff},
      {"parity_name", settings.parity_name, sizeof settings.parity_name},
      {"device_name", settings.device_name, sizeof settings.device_name},
      {"driver_name", settings.driver_name, sizeof settings.driver_name},
      {"base_driver_file", settings.base_driver_file, sizeof settings.base_driver_file},
  };
  for (const TextBuffer& buffer : buffers) {
    if (std::memchr(buffer.text, '\0', buffer.size) == nullptr) {
      fuzz_failure("a text of the settings is not terminated within its buffer",
                   std::string(buffer.name) + " " + when);
    }
  }
}

// Fills every text the file or the catalogue sets with a byte that terminates nothing, so that
// a text the reading leaves unwritten shows. base_driver_file is no business of the file and
// stays empty.
void fill_texts() {
  settings = InstallSettings{};
  for (auto [text, size] : {std::pair{settings.gss_dir, sizeof settings.gss_dir},
                            {settings.port_name, sizeof settings.port_name},
                            {settings.orientation, sizeof settings.orientation},
                            {settings.paper_size, sizeof settings.paper_size},
                            {settings.pens_text, sizeof settings.pens_text},
                            {settings.form_feed, sizeof settings.form_feed},
                            {settings.xon_xoff, sizeof settings.xon_xoff},
                            {settings.parity_name, sizeof settings.parity_name},
                            {settings.device_name, sizeof settings.device_name},
                            {settings.driver_name, sizeof settings.driver_name}}) {
    std::memset(text, '#', size);
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const std::string contents(reinterpret_cast<const char*>(data), size);
  fill_texts();
  parse_settings(contents);
  check_texts_terminated("after reading the input");

  const std::string written = settings_file_contents();
  parse_settings(written);
  check_texts_terminated("after reading the file written");
  const std::string rewritten = settings_file_contents();
  if (rewritten != written) {
    fuzz_failure("the settings file written does not read back to itself",
                 "written:   " + escaped(written) + "\nread back: " + escaped(rewritten));
  }
  return 0;
}
