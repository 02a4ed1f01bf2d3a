#include "writers/config_sys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dostext/dos_text.h"
#include "host/text_helpers.h"
#include "writers/startup_file.h"
#include "writers/startup_scan.h"

namespace razadaruz {

namespace {

// Where the pair of DEVICE lines goes in the old file: the last line after the first that
// names the base driver, and the line before it.
struct PairPlace {
  bool named = false;
  uint64_t driver_begin = 0;
  uint64_t common_end = 0;
};

// Whether the base driver's name can be looked for in the raw bytes of a block: it is not
// empty and holds no byte that ends a line, so that where it stands, it stands within a line.
bool searchable_raw(const char* marker) {
  return marker[0] != '\0' && std::strpbrk(marker, "\r\n") == nullptr;
}

// Looks for the place of the pair, one block of whole lines after another.
PairPlace find_pair_place(StartupSource* source, const char* base_driver_file) {
  PairPlace place;
  uint64_t last_line_before = 0;  // where the last line of the previous block starts
  const bool raw = searchable_raw(base_driver_file);
  StartupBlock block;
  for (uint64_t at = 0; read_startup_block(source, at, &block); at = block.end) {
    const size_t block_end = block.index + static_cast<size_t>(block.end - block.begin);
    DosTextReader reader{block.holder, block.index, block_end};
    // Blocks part the file after a line end, so the first line is whole in the first block.
    if (at == 0) reader.position = next_line_start(reader, block.index);
    // Only the last line that names the base driver counts.
    size_t begin = 0;
    size_t end = 0;
    bool named = false;
    if (raw) {
      // Its form and the names in it, in one reading of the block.
      const LinesScan scan = scan_lines(block.holder->data() + block.index, block_end - block.index,
                                        reader.position - block.index, base_driver_file);
      note_block_form(source, block, scan.dos_form);
      named = scan.mentioned;
      begin = block.index + scan.line_begin;
      end = block.index + scan.line_end;
    } else {
      note_block_form(source, block,
                      in_dos_form(block.holder->data() + block.index, block_end - block.index));
      for (; find_line_mentioning(reader, base_driver_file, &begin, &end); reader.position = end)
        named = true;
    }
    if (named) {
      place.named = true;
      place.driver_begin =
          begin > block.index
              ? block.begin + (previous_line_start(*block.holder, begin) - block.index)
              : last_line_before;
      place.common_end = block.begin + (end - block.index);
    }
    last_line_before = block.begin + (previous_line_start(*block.holder, block_end) - block.index);
  }
  return place;
}

// Writes the new CONFIG.SYS from the old one (null when there is none) into `sink`.
bool stream_config_sys(StartupSource* source, StartupSink* sink, const char* gss_dir,
                       const char* driver_name, const char* base_driver_file) {
  std::string pair;
  for (const std::string& driver : config_sys_drivers(gss_dir, driver_name, base_driver_file))
    pair += "DEVICE=" + driver + "\r\n";
  if (source == nullptr) {
    const std::string contents = "FILES=20\r\nBUFFERS=20\r\n" + pair;
    sink_text(sink, contents.data(), contents.size());
    return !sink->failed;
  }
  const PairPlace place = find_pair_place(source, base_driver_file);
  if (source->read_error != 0) return false;
  if (place.named) {
    sink_old_lines(sink, 0, place.driver_begin);
    sink_text(sink, pair.data(), pair.size());
    sink_old_lines(sink, place.common_end, source->content_end);
  } else {
    sink_old_lines(sink, 0, source->content_end);
    // The pair starts on a line of its own even after a last line without a line end.
    if (sink->written > 0 && sink->last != '\n') sink_text(sink, "\r\n", 2);
    sink_text(sink, pair.data(), pair.size());
  }
  return !sink->failed && source->read_error == 0;
}

}  // namespace

std::vector<std::string> config_sys_drivers(const char* gss_dir, const char* driver_name,
                                            const char* base_driver_file) {
  // A backslash before each file unless the directory is a drive's root, which ends in one.
  return {join_dos_path(gss_dir, std::string(driver_name) + ".SYS"),
          join_dos_path(gss_dir, std::string(base_driver_file) + " /T")};
}

std::string updated_config_sys(const std::string* old_contents, const char* gss_dir,
                               const char* driver_name, const char* base_driver_file) {
  std::string contents;
  StartupSource source;
  if (old_contents != nullptr) {
    source = startup_source_of(*old_contents);
    contents.reserve(old_contents->size() + 256);
  }
  StartupSink sink = string_sink(&contents, old_contents != nullptr ? &source : nullptr);
  stream_config_sys(old_contents != nullptr ? &source : nullptr, &sink, gss_dir, driver_name,
                    base_driver_file);
  return contents;
}

FileChange update_config_sys(const InstallSettings& install) {
  return update_startup_file(
      install, "config.sys", "CONFIG.SYS",
      [](StartupSource* source, StartupSink* sink, const InstallSettings& from) {
        return stream_config_sys(source, sink, from.gss_dir, from.driver_name,
                                 from.base_driver_file);
      });
}

}  // namespace razadaruz
