/*
 * Composes the new AUTOEXEC.BAT as a stream: the setting goes to the sink first, then the old
 * lines block by block, without those that mention CGIPATH. Both the in-memory version and the one
 * that updates the drive run through stream_autoexec, so they follow the same rules.
 */
#include "writers/autoexec_bat.h"

#include <cstddef>

#include "dostext/dos_text.h"
#include "writers/startup_file.h"

namespace razadaruz {

namespace {

// Writes the new AUTOEXEC.BAT from the old one (null when there is none) into `sink`.
bool stream_autoexec(StartupSource* source, StartupSink* sink, const char* gss_dir) {
  const std::string setting = std::string("SET CGIPATH=") + gss_dir;
  if (source == nullptr) {
    sink_text(sink, setting.data(), setting.size());
    return !sink->failed;
  }
  sink_text(sink, setting.data(), setting.size());
  sink_text(sink, "\r\n", 2);
  StartupBlock block;
  for (uint64_t at = 0; !sink->failed && read_startup_block(source, at, &block); at = block.end) {
    DosTextReader reader{block.holder, block.index,
                         block.index + static_cast<size_t>(block.end - block.begin)};
    // The lines between those that name CGIPATH go over in bulk.
    size_t begin = 0;
    size_t end = 0;
    // Each round copies the lines before the mention and resumes behind it: for a match from 40 to
    // 60, the copy stops at 40 and reading goes on at 60.
    while (find_line_mentioning(reader, "CGIPATH", &begin, &end)) {
      sink_block_lines(sink, block, reader.position, begin);
      reader.position = end;
    }
    sink_block_lines(sink, block, reader.position, reader.end);
  }
  // A read error ends the loop just as the end of the file does, so it is checked here to keep a
  // shortened text from counting as success.
  return !sink->failed && source->read_error == 0;
}

}  // namespace

std::string updated_autoexec(const std::string* old_contents, const char* gss_dir) {
  std::string contents;
  StartupSource source;
  if (old_contents != nullptr) {
    source = startup_source_of(*old_contents);
    contents.reserve(old_contents->size() + 64);
  }
  StartupSink sink = string_sink(&contents, old_contents != nullptr ? &source : nullptr);
  stream_autoexec(old_contents != nullptr ? &source : nullptr, &sink, gss_dir);
  return contents;
}

FileChange update_autoexec(const InstallSettings& install) {
  return update_startup_file(
      install, "autoexec.bat", "AUTOEXEC.BAT",
      [](StartupSource* source, StartupSink* sink, const InstallSettings& from) {
        return stream_autoexec(source, sink, from.gss_dir);
      });
}

}  // namespace razadaruz
