// What the three writers share: reading the file they replace, replacing it through a
// temporary file, and telling their caller how it went.
//
// A writer gives its result as a FileChange: `written` with the host path when the file now
// holds new bytes, `unchanged` when it was rewritten with the bytes it already had, `failed`
// with the host's reason when it was not saved (the old file then stays whole). A writer shows
// nothing; its caller tells the user and keeps the record of the run.
//
// The startup files are streamed: the old file is read a block of whole lines at a time, and
// the new one written as it is made, so that the memory an update needs does not grow with
// the file. Stretches of the old file already in DOS form are copied by the host from the old
// file into the temporary one where it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drives/dos_files.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"

namespace razadaruz {

// The name of the temporary file in the root of the boot drive: "%c:\zqgsscgi.tmp".
std::string startup_temporary_file(char boot_drive);

// The old contents of a startup file, read in blocks: in memory, or an open file.
struct StartupSource {
  const std::string* text = nullptr;  // the contents in memory, or null for `fd`
  int fd = -1;
  uint64_t size = 0;         // every byte of the file
  uint64_t content_end = 0;  // where the content ends: the first 1Ah, once read, or `size`
  int read_error = 0;        // errno of a failed read; the update then fails
  std::string block;         // the block read last, for a file
  // The runs of blocks found already in DOS form on a first reading, so that a second one can
  // have the host copy them unread; at most `known_blocks_limit` of them.
  struct KnownBlock {
    uint64_t begin;
    uint64_t end;
    char last;  // its last byte
  };
  std::vector<KnownBlock> known_blocks;
};

inline constexpr size_t known_blocks_limit = 4096;

// Notes that `block`, just read, is all in DOS form when `dos_form` says so (see
// StartupSource::known_blocks); true when it is now one of the known blocks.
struct StartupBlock;
bool note_block_form(StartupSource* source, const StartupBlock& block, bool dos_form);

// Where a new startup file goes: a string, or a replacement under way.
struct StartupSink {
  std::string* text = nullptr;  // the new contents, or null for `replacement`
  DosFileReplacement* replacement = nullptr;
  StartupSource* source = nullptr;  // the old file, for copies and the comparison
  uint64_t written = 0;             // bytes given so far
  bool same = true;                 // every byte given so far is the old file's
  char last = 0;                    // the last byte given, 0 before the first
  bool failed = false;              // a write or a read failed
  std::string pending;              // bytes not yet written to the replacement
};

// A source over the old contents in memory and a sink into a string, for the pure forms of
// the writers.
StartupSource startup_source_of(const std::string& contents);

// Writes the new contents of a startup file from `source` (null when there is no old file)
// into `sink`; false when a read or a write failed.
using StartupStream = bool (*)(StartupSource* source, StartupSink* sink,
                               const InstallSettings& install);

// The block of whole lines of the old file that starts at `begin` (a line start before the
// content's end): `block` is where its bytes stand in `*holder`. A line longer than the usual
// block is read whole. False at the end of the content or on a read error.
struct StartupBlock {
  const std::string* holder;
  size_t index;    // where the block's first byte stands in the holder
  uint64_t begin;  // where it stands in the file
  uint64_t end;
};
bool read_startup_block(StartupSource* source, uint64_t begin, StartupBlock* block);

// Gives `bytes` to the sink.
void sink_text(StartupSink* sink, const char* bytes, size_t size);

// Gives the old file's lines from `begin` to `end` (each the start of a line or the end of
// the content), each line end written as a carriage return and a line feed.
void sink_old_lines(StartupSink* sink, uint64_t begin, uint64_t end);

// Writes what is pending into the replacement; false when the host refused.
bool flush_sink(StartupSink* sink);

// Gives the lines of `block` from `from` to `to` (indexes in its holder, each the start of a
// line or the block's end), each line end written as a carriage return and a line feed.
void sink_block_lines(StartupSink* sink, const StartupBlock& block, size_t from, size_t to);

// Gives the `size` bytes of whole lines of the old file at `offset`, standing at `bytes`, each
// line end written as a carriage return and a line feed.
void sink_lines_at(StartupSink* sink, uint64_t offset, const char* bytes, size_t size);

// A sink that appends to `out`, copying from `source` (null when there is no old file).
StartupSink string_sink(std::string* out, StartupSource* source);

// Sets the usual size of a block (for tests: small blocks part every file many times);
// 0 restores the default.
void set_startup_block_size(size_t size);

// Replaces the file `name` (such as "config.sys") in the root of the boot drive of `install`
// with what `stream` makes of it, through the temporary file. A file that exists but cannot
// be read is left alone and not saved. `step` names the result.
FileChange update_startup_file(const InstallSettings& install, const char* name, const char* step,
                               StartupStream stream);

}  // namespace razadaruz
