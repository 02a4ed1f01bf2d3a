#include "writers/startup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dostext/dos_text.h"
#include "drives/dos_drives.h"
#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

constexpr size_t default_block_size = size_t{1} << 20;
size_t block_size = default_block_size;

// Stretches in DOS form at least this long are copied by the host; shorter ones go through
// the pending bytes with the rest.
constexpr size_t smallest_host_copy = size_t{1} << 16;

// The pending bytes are written once they hold this many.
constexpr size_t pending_limit = size_t{1} << 20;

// How much of the old file is checked for DOS form in one piece: whole lines, cut after a line
// feed once they hold this many bytes.
constexpr size_t piece_size = size_t{1} << 16;

// Reads up to `size` bytes at `offset` of the old file into `into`; gives how many, or -1.
long read_at(int fd, uint64_t offset, char* into, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got =
        ::pread(fd, into + filled, size - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<long>(filled);
}

// Whether the old file holds `size` bytes at `offset` equal to `bytes`.
bool old_bytes_equal(StartupSource* source, uint64_t offset, const char* bytes, size_t size) {
  if (offset + size > source->size) return false;
  if (source->text != nullptr) return std::memcmp(source->text->data() + offset, bytes, size) == 0;
  char buffer[1 << 14];
  for (size_t done = 0; done < size;) {
    const size_t part = std::min(sizeof buffer, size - done);
    if (read_at(source->fd, offset + done, buffer, part) != static_cast<long>(part)) return false;
    if (std::memcmp(buffer, bytes + done, part) != 0) return false;
    done += part;
  }
  return true;
}

// Notes `size` bytes given to the sink as new bytes at its end: whether they keep the file the
// same, and the last of them.
void note_given(StartupSink* sink, const char* bytes, size_t size) {
  if (size == 0) return;
  if (sink->same && sink->source != nullptr) {
    sink->same = old_bytes_equal(sink->source, sink->written, bytes, size);
  } else {
    sink->same = false;
  }
  sink->written += size;
  sink->last = bytes[size - 1];
}

// The host copies at most this many bytes in one call, each piece ending where the
// replacement reaches a multiple of it, and is then asked to start putting the piece on the
// disk: the disk works while the rest is copied, and the final flush waits less.
constexpr uint64_t copy_piece = uint64_t{1} << 23;

// Has the host copy `size` bytes at `offset` of the old file to the end of the replacement;
// false when it cannot (another file system, a host without the call), before any byte went.
bool host_copy(StartupSink* sink, uint64_t offset, size_t size) {
  auto in = static_cast<loff_t>(offset);
  const int out = sink->replacement->fd;
  uint64_t at = sink->written;  // where the replacement ends
  size_t left = size;
  while (left > 0) {
    const uint64_t piece_end = (at / copy_piece + 1) * copy_piece;
    const auto part = static_cast<size_t>(std::min<uint64_t>(left, piece_end - at));
    const ssize_t moved = ::copy_file_range(sink->source->fd, &in, out, nullptr, part, 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      if (left == size) return false;
      // Part of it went: the rest cannot go another way without a gap.
      sink->failed = true;
      if (moved == 0) errno = EIO;
      return true;
    }
    left -= static_cast<size_t>(moved);
    at += static_cast<uint64_t>(moved);
    write_out_completed_pieces(out, static_cast<off_t>(at), moved, static_cast<off_t>(copy_piece));
  }
  return true;
}

// Gives the bytes of the old file from `begin` to `end`, known to be in DOS form and ending
// in `last`, without reading them, unless the host cannot copy them; false when they must be
// read after all.
bool sink_known_run(StartupSink* sink, uint64_t begin, uint64_t end, char last) {
  const auto size = static_cast<size_t>(end - begin);
  if (sink->text != nullptr || size < smallest_host_copy || sink->source->fd < 0) return false;
  if (!flush_sink(sink)) return true;
  if (!host_copy(sink, begin, size)) return false;
  if (sink->failed) return true;
  sink->same = sink->same && begin == sink->written;
  sink->written += size;
  sink->last = last;
  return true;
}

// Gives `size` bytes of the old file at `offset`, already in DOS form and standing at `bytes`:
// copied by the host where it can, else written as they stand.
void sink_copy(StartupSink* sink, uint64_t offset, const char* bytes, size_t size) {
  if (sink->failed || size == 0) return;
  if (!sink_known_run(sink, offset, offset + size, bytes[size - 1])) sink_text(sink, bytes, size);
}

// Gives the whole lines of the old file at `offset` standing at `bytes`, in DOS form.
void sink_lines_from(StartupSink* sink, uint64_t offset, const char* bytes, size_t size) {
  size_t begin = 0;
  while (begin < size && !sink->failed) {
    size_t stop = size;
    if (size - begin > piece_size) {
      const void* feed = std::memchr(bytes + begin + piece_size, '\n', size - begin - piece_size);
      if (feed != nullptr) stop = static_cast<size_t>(static_cast<const char*>(feed) - bytes) + 1;
    }
    // The longest run of pieces already in DOS form goes in one copy.
    size_t run_end = begin;
    while (run_end < size && in_dos_form(bytes + run_end, stop - run_end)) {
      run_end = stop;
      if (stop == size) break;
      stop = size;
      if (size - run_end > piece_size) {
        const void* feed =
            std::memchr(bytes + run_end + piece_size, '\n', size - run_end - piece_size);
        if (feed != nullptr) stop = static_cast<size_t>(static_cast<const char*>(feed) - bytes) + 1;
      }
    }
    if (run_end > begin) {
      sink_copy(sink, offset + begin, bytes + begin, run_end - begin);
      begin = run_end;
      continue;
    }
    if (sink->failed) return;
    std::string& target = sink->text != nullptr ? *sink->text : sink->pending;
    const size_t before = target.size();
    append_in_dos_form(target, bytes + begin, stop - begin);
    note_given(sink, target.data() + before, target.size() - before);
    if (sink->text == nullptr && sink->pending.size() >= pending_limit) flush_sink(sink);
    begin = stop;
  }
}

}  // namespace

void sink_block_lines(StartupSink* sink, const StartupBlock& block, size_t from, size_t to) {
  if (from >= to) return;
  sink_lines_from(sink, block.begin + (from - block.index), block.holder->data() + from, to - from);
}

void sink_lines_at(StartupSink* sink, uint64_t offset, const char* bytes, size_t size) {
  sink_lines_from(sink, offset, bytes, size);
}

StartupSink string_sink(std::string* out, StartupSource* source) {
  StartupSink sink;
  sink.text = out;
  sink.source = source;
  sink.same = false;  // nobody asks
  return sink;
}

std::string startup_temporary_file(char boot_drive) {
  return std::string(1, boot_drive) + ":\\zqgsscgi.tmp";
}

StartupSource startup_source_of(const std::string& contents) {
  StartupSource source;
  source.text = &contents;
  source.size = contents.size();
  const size_t mark = contents.find('\x1A');
  source.content_end = mark == std::string::npos ? contents.size() : mark;
  return source;
}

void set_startup_block_size(size_t size) {
  block_size = size == 0 ? default_block_size : size;
}

bool read_startup_block(StartupSource* source, uint64_t begin, StartupBlock* block) {
  if (begin >= source->content_end) return false;
  if (source->text != nullptr) {
    // Whole lines of about a block, cut after a line end.
    const std::string& text = *source->text;
    const size_t end = static_cast<size_t>(source->content_end);
    size_t stop = end;
    // block_size changes with set_startup_block_size, which cppcheck does not follow.
    // cppcheck-suppress knownConditionTrueFalse
    if (end - begin > block_size) {
      const size_t feed = text.find('\n', static_cast<size_t>(begin) + block_size);
      stop = feed == std::string::npos || feed >= end ? end : feed + 1;
      if (stop == end) {
        // A carriage return alone ends a line too.
        for (size_t at = static_cast<size_t>(begin) + block_size; at + 1 < end; ++at) {
          if (text[at] == '\r' && text[at + 1] != '\n') {
            stop = at + 1;
            break;
          }
        }
      }
    }
    *block = StartupBlock{&text, static_cast<size_t>(begin), begin, stop};
    return true;
  }
  std::string& buffer = source->block;
  size_t wanted = block_size;
  for (;;) {
    const uint64_t left = source->content_end - begin;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(left, wanted));
    buffer.resize(size);
    const long got = read_at(source->fd, begin, buffer.data(), size);
    if (got < 0) {
      source->read_error = errno != 0 ? errno : EIO;
      return false;
    }
    buffer.resize(static_cast<size_t>(got));
    const size_t mark = buffer.find('\x1A');
    if (mark != std::string::npos) {
      source->content_end = begin + mark;
      buffer.resize(mark);
    } else if (static_cast<size_t>(got) < size) {
      source->content_end = begin + static_cast<uint64_t>(got);  // the file got shorter
    }
    if (begin + buffer.size() >= source->content_end) {
      if (buffer.empty()) return false;
      *block = StartupBlock{&buffer, 0, begin, source->content_end};
      return true;
    }
    // Cut after the last line end that is surely whole: a line feed, or a carriage return
    // with another byte than a line feed after it.
    size_t cut = buffer.size();
    while (cut > 0) {
      const char c = buffer[cut - 1];
      if (c == '\n' || (c == '\r' && cut < buffer.size() && buffer[cut] != '\n')) break;
      --cut;
    }
    if (cut > 0) {
      buffer.resize(cut);
      *block = StartupBlock{&buffer, 0, begin, begin + cut};
      return true;
    }
    wanted *= 2;  // a line longer than the block: read it whole
  }
}

void sink_text(StartupSink* sink, const char* bytes, size_t size) {
  if (sink->failed || size == 0) return;
  note_given(sink, bytes, size);
  if (sink->text != nullptr) {
    sink->text->append(bytes, size);
    return;
  }
  sink->pending.append(bytes, size);
  if (sink->pending.size() >= pending_limit) flush_sink(sink);
}

bool flush_sink(StartupSink* sink) {
  if (sink->failed) return false;
  if (sink->text != nullptr || sink->pending.empty()) return true;
  errno = 0;
  if (!write_dos_file_replacement(sink->replacement, sink->pending.data(), sink->pending.size())) {
    sink->failed = true;
    return false;
  }
  sink->pending.clear();
  return true;
}

bool note_block_form(StartupSource* source, const StartupBlock& block, bool dos_form) {
  const auto size = static_cast<size_t>(block.end - block.begin);
  if (source->text != nullptr || size < smallest_host_copy || !dos_form) return false;
  const char* const bytes = block.holder->data() + block.index;
  // Blocks that follow one another make one run.
  if (!source->known_blocks.empty() && source->known_blocks.back().end == block.begin) {
    source->known_blocks.back().end = block.end;
    source->known_blocks.back().last = bytes[size - 1];
  } else if (source->known_blocks.size() < known_blocks_limit) {
    source->known_blocks.push_back({block.begin, block.end, bytes[size - 1]});
  } else {
    return false;
  }
  return true;
}

void sink_old_lines(StartupSink* sink, uint64_t begin, uint64_t end) {
  StartupSource* const source = sink->source;
  end = std::min(end, source->content_end);
  size_t known = 0;
  while (begin < end && !sink->failed) {
    while (known < source->known_blocks.size() && source->known_blocks[known].end <= begin)
      ++known;
    // The rest of a run of known blocks up to `end` goes in one copy: one call to the host
    // for the lines before the pair, from the file's start.
    if (known < source->known_blocks.size() && source->known_blocks[known].begin <= begin &&
        begin < source->known_blocks[known].end) {
      const StartupSource::KnownBlock& run = source->known_blocks[known];
      const uint64_t stop = std::min(run.end, end);
      // A line starts at `stop` before the run's end: a line feed ends the copy.
      if (sink_known_run(sink, begin, stop, stop == run.end ? run.last : '\n')) {
        begin = stop;
        continue;
      }
    }
    if (source->text != nullptr) {
      sink_lines_from(sink, begin, source->text->data() + begin, static_cast<size_t>(end - begin));
      return;
    }
    StartupBlock block;
    if (!read_startup_block(source, begin, &block)) {
      if (source->read_error != 0) sink->failed = true;
      return;
    }
    const uint64_t stop = std::min(block.end, end);
    sink_lines_from(sink, begin, block.holder->data() + block.index,
                    static_cast<size_t>(stop - begin));
    begin = stop;
  }
}

namespace {

// What a replacement by a stream needs.
struct StreamedUpdate {
  StartupStream stream;
  const InstallSettings* install;
  StartupSource* source;  // null when there is no old file
  StartupSink sink;
};

bool write_streamed(DosFileReplacement* replacement, void* context) {
  auto* update = static_cast<StreamedUpdate*>(context);
  update->sink.replacement = replacement;
  update->sink.source = update->source;
  update->sink.same = update->source != nullptr;
  // Room for what will be pending at most, or for the whole of a small file: a large buffer
  // given back would leave the C library holding on to as much of its heap afterwards.
  const uint64_t old_size = update->source != nullptr ? update->source->size : 0;
  update->sink.pending.reserve(
      static_cast<size_t>(std::min<uint64_t>(pending_limit + 2 * piece_size, 2 * old_size + 4096)));
  if (!update->stream(update->source, &update->sink, *update->install)) return false;
  return flush_sink(&update->sink);
}

}  // namespace

FileChange update_startup_file(const InstallSettings& install, const char* name, const char* step,
                               StartupStream stream) {
  const LookupScope lookups;
  const std::string path = boot_drive_file(install, name);
  FileChange failure{ChangeKind::failed, step, upper_case_ascii(path), "", ""};
  DosFileReader reader{-1};
  errno = 0;
  bool opened = open_dos_file(path.c_str(), &reader);
  int open_error = 0;
  bool unreadable = !opened && dos_entry_exists(path.c_str());
  if (unreadable) {
    // Another run may have made the file since it was looked for: it is then read as it is now.
    errno = 0;
    opened = open_dos_file(path.c_str(), &reader);
    open_error = errno;
    unreadable = !opened;
  }
  StartupSource source;
  struct stat status;
  if (opened && ::fstat(reader.fd, &status) != 0) {
    open_error = errno;
    close_dos_file(&reader);
    unreadable = true;
  }
  if (unreadable) {
    failure.reason = "it cannot be read: " + unreadable_reason(path.c_str(), open_error);
    host_path_of(path.c_str(), &failure.host_path);
    return failure;
  }
  if (opened) {
    source.fd = reader.fd;
    source.size = static_cast<uint64_t>(status.st_size);
    source.content_end = source.size;
  }
  StreamedUpdate update{stream, &install, opened ? &source : nullptr, StartupSink{}};
  FileChange change = replace_dos_file_as_step_by(
      step, path, startup_temporary_file(install.boot_drive).c_str(), write_streamed, &update);
  close_dos_file(&reader);
  change.dos_path = upper_case_ascii(path);
  if (source.read_error != 0) {
    change.kind = ChangeKind::failed;
    change.reason = "it cannot be read: " + host_reason(source.read_error, "read error");
    return change;
  }
  if (change.kind == ChangeKind::written && opened && update.sink.same &&
      update.sink.written == source.size) {
    change.kind = ChangeKind::unchanged;
  }
  return change;
}

}  // namespace razadaruz
