/*
 * Runs qemu-img and qemu-io as child programs to check a disk image, unpack its disk into a raw
 * file, and write changed ranges of that raw file back into an image. The check walks down the
 * chain of backing files: each link is opened, its format told from its content, and its own
 * qemu-img info read in turn. Writing goes in batches of ranges, each handed to the child as an
 * open descriptor, and then reads them back to compare with the raw file. A failure comes back as
 * false with the reason in `*error`, and a reason from deeper in the chain is wrapped in that of
 * the image above it.
 */
#include "drives/qemu_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_files.h"
#include "host/host_program.h"

extern char** environ;

namespace razadaruz {

namespace {

// How deep a chain of backing files may go.
constexpr int deepest_backing_chain = 16;
// How many ranges one run of qemu-io or qemu-img is given, each as a file of its own.
constexpr size_t ranges_per_run = 32;
constexpr int first_fd_in_child = 3;

// Returns false in every case, so that a failing check can set the reason and leave in one
// statement.
bool refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// The messages of qemu-img are searched for English text in qemu_image_sound, so the child must
// not translate them. An inherited LC_ALL is dropped rather than kept beside the new one, since
// which of two entries wins is up to the reader.
std::vector<std::string> qemu_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LC_ALL=", 7) != 0) environment.push_back(*entry);
  }
  environment.push_back("LC_ALL=C");
  return environment;
}

ProgramRun run_qemu(const std::vector<std::string>& words,
                    const std::vector<ProgramFile>& files = {}) {
  return run_host_program(words, qemu_environment(), files);
}

std::string complaint(const char* program, const ProgramRun& run, const char* fallback) {
  return std::string(program) + ": " + program_complaint(program, run, fallback);
}

// The value of the first "key": of a JSON text, as its text: a string's characters (its
// escapes read), or the word or number that stands there; false when the key is not there.
bool json_value(const std::string& text, const std::string& key, std::string* value) {
  // With both quotes and the colon in the search, "backing-filename" does not match the key
  // "backing-filename-format".
  const std::string quoted = "\"" + key + "\":";
  size_t at = text.find(quoted);
  // A missing key leaves `*value` as the caller had it; it is cleared only once the key is found.
  if (at == std::string::npos) return false;
  at += quoted.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n'))
    ++at;
  value->clear();
  if (at >= text.size()) return false;
  // A bare value runs to a comma, a line end or a closing brace: `"virtual-size": 1474560,` gives
  // "1474560".
  if (text[at] != '"') {
    while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '}')
      *value += text[at++];
    return true;
  }
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      *value += text[at];
      continue;
    }
    const char escaped = text[++at];
    if (escaped == 'u' && at + 4 < text.size()) {
      const unsigned code =
          static_cast<unsigned>(std::strtoul(text.substr(at + 1, 4).c_str(), nullptr, 16));
      at += 4;
      if (code < 0x80) {
        *value += static_cast<char>(code);
      } else if (code < 0x800) {
        *value += static_cast<char>(0xC0 | code >> 6);
        *value += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        *value += static_cast<char>(0xE0 | code >> 12);
        *value += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *value += static_cast<char>(0x80 | (code & 0x3F));
      }
      continue;
    }
    *value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return true;
}

// Whether qemu would take `name` for a protocol ("nbd://...", "ssh:...", "json:{...}"): a
// colon before any slash.
bool names_a_protocol(const std::string& name) {
  // Without a slash, find gives npos, which is greater than the place of the colon: "ssh:host" is
  // a protocol, while "dir/a:b" (slash at 3, colon at 5) is a file.
  const size_t colon = name.find(':');
  return colon != std::string::npos && name.find('/') > colon;
}

// Declared ahead because it and examine_backing call each other, once for each step down the
// chain.
bool examine_at_depth(const std::string& path, ImageFormat format, uint64_t* disk_bytes, int depth,
                      std::string* error);

// The checks of the backing file `name` of the image `path`, given in the image as being of
// `recorded_format`, and of its own backing files below it.
bool examine_backing(const std::string& path, const std::string& name,
                     const std::string& recorded_format, int depth, std::string* error) {
  if (name.empty()) return refuse(error, "its backing file is given by an empty name");
  if (name.compare(0, 5, "json:") == 0 || names_a_protocol(name)) {
    return refuse(error, "its backing file is given as \"" + name +
                             "\", a protocol or json: name, which the drives never follow");
  }
  // A relative name counts from the folder of the image that gives it, not from the working
  // directory.
  const std::string backing = name.front() == '/' ? name : folder_of(path) + "/" + name;
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one; the S_ISREG test then turns both away.
  const int fd = ::open(backing.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const std::string why = fd < 0 ? std::strerror(errno) : "it is not a regular file";
    if (fd >= 0) ::close(fd);
    return refuse(error, "its backing file " + backing + " cannot be opened: " + why);
  }
  ImageFormat format;
  std::string why;
  const bool told = tell_image_format(fd, &format, &why);
  ::close(fd);
  if (!told) return refuse(error, "its backing file " + backing + " is " + why);
  if (recorded_format.empty()) {
    return refuse(error, "the format of its backing file " + backing +
                             " is not recorded in it (qemu-img rebase -u -F sets it)");
  }
  // qemu opens a backing file as the format recorded for it, so one that differs from what the
  // content shows would give DOS other bytes than the file's disk holds.
  if (recorded_format != qemu_format_name(format)) {
    return refuse(error, "its backing file " + backing + " is recorded as " + recorded_format +
                             " but is " + image_format_name(format));
  }
  // The image itself is at depth 0 and its first backing file at 1, so the fifteenth passes and
  // the sixteenth is refused. This is also what ends a chain that leads back to itself.
  if (depth >= deepest_backing_chain) {
    return refuse(error, "its chain of backing files is deeper than " +
                             std::to_string(deepest_backing_chain));
  }
  uint64_t ignored = 0;
  // These two formats have no place for a backing file's name, so the chain ends here.
  if (format == ImageFormat::raw || format == ImageFormat::vhd_fixed) return true;
  std::string below;
  // `depth` goes on unchanged, as examine_at_depth adds the one for the next step.
  if (!examine_at_depth(backing, format, &ignored, depth, &below)) {
    return refuse(error, "its backing file " + backing + " cannot be used: " + below);
  }
  return true;
}

bool examine_at_depth(const std::string& path, ImageFormat format, uint64_t* disk_bytes, int depth,
                      std::string* error) {
  // -U reads the image even while another process, such as a running emulator, holds qemu's lock
  // on it; -f keeps qemu from guessing the format.
  const ProgramRun run =
      run_qemu({"qemu-img", "info", "-U", "-f", qemu_format_name(format), "--output=json", path});
  if (run.status != 0) {
    return refuse(error, "qemu-img cannot read it: " +
                             program_complaint("qemu-img", run, "it said nothing more"));
  }
  const std::string& info = run.output;
  std::string value;
  if (!json_value(info, "virtual-size", &value) || value.empty()) {
    return refuse(error, "qemu-img info gives no size of its disk");
  }
  *disk_bytes = std::strtoull(value.c_str(), nullptr, 10);
  const std::string kind = image_format_name(format);
  if (json_value(info, "encrypted", &value) && value == "true") {
    return refuse(error, "it is an encrypted " + kind + " image");
  }
  if (json_value(info, "data-file", &value)) {
    return refuse(error, "it is a " + kind + " image whose data lies in the external data file " +
                             value + ", which the drives do not take");
  }
  if (json_value(info, "corrupt", &value) && value == "true") {
    return refuse(error,
                  "it is a " + kind + " image marked corrupt (qemu-img check -r can mend it)");
  }
  if (format == ImageFormat::vmdk &&
      (!json_value(info, "create-type", &value) || value != "monolithicSparse")) {
    return refuse(error, "it is a VMDK of the kind \"" + value +
                             "\", not one sparse file (monolithicSparse): its data may lie in "
                             "other files (a multi-file VMDK)");
  }
  if (json_value(info, "backing-filename", &value)) {
    // Stays empty when the image records no format, which examine_backing refuses.
    std::string recorded;
    json_value(info, "backing-filename-format", &recorded);
    if (!examine_backing(path, value, recorded, depth + 1, error)) return false;
  }
  return qemu_image_sound(path, format, true, error);
}

// An option string of qemu's: its commas doubled.
std::string option_text(const std::string& value) {
  // "a,b.img" becomes "a,,b.img"; a single comma would end the file name and begin another option.
  std::string text;
  for (const char c : value) {
    text += c;
    if (c == ',') text += ',';
  }
  return text;
}

// A host file holding `length` bytes of `from` at `offset`, for qemu-io to read.
int range_file(int from, const ByteRange& range) {
  const int fd = ::memfd_create("razadaruz-range", MFD_CLOEXEC);
  if (fd < 0) return -1;
  loff_t in = static_cast<loff_t>(range.offset);
  uint64_t left = range.length;
  while (left > 0) {
    char buffer[1 << 16];
    const ssize_t got = ::pread(from, buffer, std::min<uint64_t>(left, sizeof buffer), in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || ::write(fd, buffer, static_cast<size_t>(got)) != got) {
      // The range reaches past the end of `from`. A read of 0 sets no errno, so one is given for
      // the caller's message.
      if (got == 0) errno = EIO;
      // close may change errno, which the caller turns into text.
      const int error_number = errno;
      ::close(fd);
      errno = error_number;
      return -1;
    }
    in += got;
    left -= static_cast<uint64_t>(got);
  }
  return fd;
}

// Owns the descriptors put in it and closes them on every way out of a batch, early refusals
// included.
struct Files {
  std::vector<ProgramFile> files;
  ~Files() {
    for (const ProgramFile& file : files)
      ::close(file.fd);
  }
};

// Writes one batch of ranges with qemu-io.
bool write_batch(const std::string& path, ImageFormat format, int raw_fd, const ByteRange* ranges,
                 size_t count, std::string* error) {
  Files sources;
  // Written back through the page cache: the copy is flushed whole before it is renamed.
  std::vector<std::string> words = {"qemu-io", "-t", "writeback", "-f", qemu_format_name(format)};
  for (size_t i = 0; i < count; ++i) {
    const int fd = range_file(raw_fd, ranges[i]);
    if (fd < 0)
      return refuse(error,
                    std::string("the changed bytes cannot be held: ") + std::strerror(errno));
    // The child sees the ranges as descriptors 3, 4 and so on, up to 34 in a full batch of 32.
    const int in_child = first_fd_in_child + static_cast<int>(i);
    sources.files.push_back({fd, in_child});
    words.push_back("-c");
    words.push_back("write -q -s /dev/fd/" + std::to_string(in_child) + " " +
                    std::to_string(ranges[i].offset) + " " + std::to_string(ranges[i].length));
  }
  words.push_back(path);
  const ProgramRun run = run_qemu(words, sources.files);
  // With -q a good write prints nothing, so any text counts as a failure even when the status is
  // 0.
  if (run.status != 0 || !run.errors.empty() || !run.output.empty()) {
    return refuse(error, complaint("qemu-io", run, "the changed bytes could not be written"));
  }
  return true;
}

// Reads one batch of ranges of the image back through qemu-img and compares them with those of
// `raw_fd`.
bool compare_batch(const std::string& path, ImageFormat format, int raw_fd, const ByteRange* ranges,
                   size_t count, std::string* error) {
  const int out = ::memfd_create("razadaruz-read-back", MFD_CLOEXEC);
  if (out < 0) return refuse(error, std::string("cannot read back: ") + std::strerror(errno));
  Files files;
  files.files.push_back({out, first_fd_in_child});
  uint64_t total = 0;
  std::vector<std::string> words = {"qemu-img", "convert", "-n", "--image-opts"};
  for (size_t i = 0; i < count; ++i) {
    // Each source is a raw window on one range of the image, and convert joins its sources end to
    // end: 512 bytes at 1024 and 1024 bytes at 8192 land in `out` at 0 and 512, 1536 in all.
    words.push_back("driver=raw,offset=" + std::to_string(ranges[i].offset) + ",size=" +
                    std::to_string(ranges[i].length) + ",file.driver=" + qemu_format_name(format) +
                    ",file.file.driver=file,file.file.filename=" + option_text(path));
    total += ranges[i].length;
  }
  words.insert(words.end(), {"-O", "raw", "/dev/fd/" + std::to_string(first_fd_in_child)});
  // -n makes convert use the target as it stands, so it must have its full size beforehand.
  if (::ftruncate(out, static_cast<off_t>(total)) != 0) {
    return refuse(error, std::string("cannot read back: ") + std::strerror(errno));
  }
  const ProgramRun run = run_qemu(words, files.files);
  if (run.status != 0) {
    return refuse(error, complaint("qemu-img", run, "the written bytes could not be read back"));
  }
  // `at` runs on through all ranges, as they lie joined in `out`, while `from` follows each
  // range's own offset in the raw file.
  off_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    for (uint64_t done = 0; done < ranges[i].length;) {
      char wanted[1 << 15];
      char got[1 << 15];
      const size_t size = std::min<uint64_t>(ranges[i].length - done, sizeof wanted);
      const off_t from = static_cast<off_t>(ranges[i].offset + done);
      // A short read counts as a difference. The offset reported is where the compared piece
      // starts, not the first byte that differs.
      if (::pread(raw_fd, wanted, size, from) != static_cast<ssize_t>(size) ||
          ::pread(out, got, size, at) != static_cast<ssize_t>(size) ||
          std::memcmp(wanted, got, size) != 0) {
        return refuse(
            error, "the bytes written at " + std::to_string(from) + " do not read back as written");
      }
      done += size;
      at += static_cast<off_t>(size);
    }
  }
  return true;
}

}  // namespace

bool qemu_installed() {
  return programs_installed({"qemu-img", "qemu-io"});
}

bool examine_qemu_image(const std::string& path, ImageFormat format, uint64_t* disk_bytes,
                        std::string* error) {
  return examine_at_depth(path, format, disk_bytes, 0, error);
}

// 70 ranges go as 32, 32 and 6; with none, no program is run and the result is true. A false
// return can leave earlier batches written in `path`.
bool write_ranges(const std::string& path, ImageFormat format, int raw_fd,
                  const std::vector<ByteRange>& ranges, std::string* error) {
  for (size_t first = 0; first < ranges.size(); first += ranges_per_run) {
    const size_t count = std::min(ranges_per_run, ranges.size() - first);
    if (!write_batch(path, format, raw_fd, &ranges[first], count, error)) return false;
  }
  // Comparing begins after the last write, so a batch that spoiled the bytes of an earlier one is
  // noticed too.
  for (size_t first = 0; first < ranges.size(); first += ranges_per_run) {
    const size_t count = std::min(ranges_per_run, ranges.size() - first);
    if (!compare_batch(path, format, raw_fd, &ranges[first], count, error)) return false;
  }
  return true;
}

bool convert_to_raw(const std::string& path, ImageFormat format, int raw_fd, uint64_t disk_bytes,
                    std::string* error) {
  // Gives the target its size for -n. As --target-is-zero lets qemu-img skip zero areas, `raw_fd`
  // must hold no old data: whatever stood in a skipped area would stay.
  if (::ftruncate(raw_fd, static_cast<off_t>(disk_bytes)) != 0) {
    return refuse(error, std::string("its disk cannot be held: ") + std::strerror(errno));
  }
  const ProgramRun run = run_qemu(
      {"qemu-img", "convert", "-U", "-n", "--target-is-zero", "-W", "-f", qemu_format_name(format),
       "-O", "raw", path, "/dev/fd/" + std::to_string(first_fd_in_child)},
      {{raw_fd, first_fd_in_child}});
  if (run.status != 0) return refuse(error, complaint("qemu-img", run, "it cannot be read"));
  return true;
}

// `shared` both reads past qemu's lock and accepts leaked clusters; without it, a leak is refused
// like other faults. Formats outside the three below pass unchecked.
bool qemu_image_sound(const std::string& path, ImageFormat format, bool shared,
                      std::string* error) {
  if (format != ImageFormat::qcow2 && format != ImageFormat::vmdk && format != ImageFormat::vdi) {
    return true;
  }
  std::vector<std::string> words = {"qemu-img", "check", "-f", qemu_format_name(format)};
  if (shared) words.push_back("-U");
  words.push_back(path);
  const ProgramRun run = run_qemu(words);
  if (run.status == 0) return true;
  // Leaked clusters waste room but lose nothing; an image that had them keeps them.
  if (run.status == 3 && shared) return true;
  // The first line with "ERROR" is quoted from that word on, the error stream being searched
  // before the output.
  std::string first;
  for (const std::string* text : {&run.errors, &run.output}) {
    const size_t at = text->find("ERROR");
    if (first.empty() && at != std::string::npos)
      first = text->substr(at, text->find('\n', at) - at);
  }
  if (first.find("exceeding the end of the file") != std::string::npos) {
    return refuse(error, "it is cut short: qemu-img check finds data it names beyond its end");
  }
  if (first.empty()) first = program_complaint("qemu-img", run, "it found faults");
  return refuse(error, "qemu-img check finds faults in it: " + first);
}

}  // namespace razadaruz
