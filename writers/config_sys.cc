#include "writers/config_sys.h"

#include <algorithm>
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

// The old lines given to the new file while the file is read for the place of the pair. The
// lines before the first line naming the base driver, up to the line before it, come out the
// same wherever the pair goes, so they are written as the blocks are read, and a file whose
// pair stands near its end is read once. Blocks the host will copy wait as one run of the old
// file; of the other blocks the last line waits, since a line naming the driver at the start
// of the next block takes it as the line before.
struct LinesAhead {
  bool on = true;
  uint64_t run_begin = 0;  // known blocks not yet given, when run_end is beyond run_begin
  uint64_t run_end = 0;
  uint64_t held_at = 0;  // where `held` stands in the old file
  std::string held;      // the last line of the block before, not yet given
};

// Gives the waiting run up to `end`, and then the waiting line.
void give_lines_ahead(StartupSource* source, StartupSink* sink, LinesAhead* ahead, uint64_t end) {
  if (ahead->run_end > ahead->run_begin && end > ahead->run_begin) {
    // Where the host cannot copy, the run is read again: the block just read waits aside.
    std::string block;
    block.swap(source->block);
    sink_old_lines(sink, ahead->run_begin, std::min(end, ahead->run_end));
    block.swap(source->block);
  }
  ahead->run_begin = 0;
  ahead->run_end = 0;
  if (!ahead->held.empty() && end > ahead->held_at) {
    sink_lines_at(sink, ahead->held_at, ahead->held.data(), ahead->held.size());
  }
  ahead->held.clear();
}

// Reads the old file block by block for the place of the pair, giving the lines before it to
// `sink` while they are sure; gives where the lines given end.
uint64_t read_for_pair_place(StartupSource* source, StartupSink* sink, const char* base_driver_file,
                             PairPlace* place) {
  LinesAhead ahead;
  uint64_t given = 0;
  uint64_t last_line_before = 0;  // where the last line of the previous block starts
  const bool raw = searchable_raw(base_driver_file);
  StartupBlock block;
  for (uint64_t at = 0; !sink->failed && read_startup_block(source, at, &block); at = block.end) {
    const size_t block_end = block.index + static_cast<size_t>(block.end - block.begin);
    DosTextReader reader{block.holder, block.index, block_end};
    // Blocks part the file after a line end, so the first line is whole in the first block.
    if (at == 0) reader.position = next_line_start(reader, block.index);
    // Only the last line that names the base driver counts.
    size_t begin = 0;
    size_t end = 0;
    bool named = false;
    bool known = false;
    if (raw) {
      // Its form and the names in it, in one reading of the block.
      const LinesScan scan = scan_lines(block.holder->data() + block.index, block_end - block.index,
                                        reader.position - block.index, base_driver_file);
      known = note_block_form(source, block, scan.dos_form);
      named = scan.mentioned;
      begin = block.index + scan.line_begin;
      end = block.index + scan.line_end;
    } else {
      known = note_block_form(
          source, block, in_dos_form(block.holder->data() + block.index, block_end - block.index));
      for (; find_line_mentioning(reader, base_driver_file, &begin, &end); reader.position = end)
        named = true;
    }
    if (named) {
      place->named = true;
      place->driver_begin =
          begin > block.index
              ? block.begin + (previous_line_start(*block.holder, begin) - block.index)
              : last_line_before;
      place->common_end = block.begin + (end - block.index);
    }
    const size_t last_line = previous_line_start(*block.holder, block_end);
    if (ahead.on && named) {
      // The lines from the line before on wait for the end: it stands in this block or is
      // the line that waits from the block before.
      given = place->driver_begin;
      give_lines_ahead(source, sink, &ahead, given);
      if (given > block.begin) {
        sink_block_lines(sink, block, block.index,
                         block.index + static_cast<size_t>(given - block.begin));
      }
      ahead.on = false;
    } else if (ahead.on && known) {
      // Known blocks that follow one another wait as one run.
      if (ahead.run_end <= ahead.run_begin) {
        give_lines_ahead(source, sink, &ahead, block.begin);
        ahead.run_begin = block.begin;
      }
      ahead.run_end = block.end;
      given = block.end;
    } else if (ahead.on) {
      give_lines_ahead(source, sink, &ahead, block.begin);
      sink_block_lines(sink, block, block.index, last_line);
      ahead.held.assign(block.holder->data() + last_line, block_end - last_line);
      ahead.held_at = block.begin + (last_line - block.index);
      given = block.end;
    }
    last_line_before = block.begin + (last_line - block.index);
  }
  if (ahead.on) give_lines_ahead(source, sink, &ahead, given);
  return given;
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
  PairPlace place;
  const uint64_t given = read_for_pair_place(source, sink, base_driver_file, &place);
  if (source->read_error != 0 || sink->failed) return false;
  if (place.named) {
    sink_old_lines(sink, given, place.driver_begin);
    sink_text(sink, pair.data(), pair.size());
    sink_old_lines(sink, place.common_end, source->content_end);
  } else {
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
