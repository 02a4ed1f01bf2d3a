// The installer's file work against what a user would do by hand: the Copy Files copy of a
// 256 MiB file, and the CONFIG.SYS and AUTOEXEC.BAT updates of 64 MiB files, each beside
// `cp SRC DST && sync DST` of a file the size of the output to a new name on the same file
// system, ours and the peer's alternating within each round. Every figure is the median of
// the rounds; the counters carry both medians, their spread (the least and the largest time)
// and the ratio of the medians.
//
// The scratch folder is $RAZADARUZ_BENCH_DIR (default ./bench-work); the number of rounds
// $RAZADARUZ_BENCH_ROUNDS (default 7).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drives/dos_drives.h"
#include "files/file_copy.h"
#include "host/host_files.h"
#include "records/critical_error.h"
#include "settings/install_settings.h"
#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace razadaruz;

constexpr size_t mib = size_t{1} << 20;

std::string work_dir() {
  const char* dir = std::getenv("RAZADARUZ_BENCH_DIR");
  return fs::absolute(dir != nullptr && *dir != '\0' ? dir : "bench-work").string();
}

int rounds() {
  const char* text = std::getenv("RAZADARUZ_BENCH_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 7;
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool write_file(const std::string& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == contents.size();
}

// Runs a program to its end; gives whether it exited with 0.
bool run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peer: `cp source destination && sync destination`, the destination a new name. Gives its
// time in seconds, or a negative time when it failed.
double time_peer(const std::string& source, const std::string& destination) {
  ::unlink(destination.c_str());
  ::sync();
  const double start = now_s();
  const bool ok = run({"cp", source, destination}) && run({"sync", destination});
  const double seconds = now_s() - start;
  ::unlink(destination.c_str());
  return ok ? seconds : -1;
}

// Bytes that look like a driver file and do not compress to nothing.
std::string binary_contents(size_t size) {
  std::string bytes(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&bytes[i], &state, 8);
  }
  return bytes;
}

// Many short lines of `kinds` (a '#' in a kind stands for the line's number) up to about
// `size` bytes, ended by `tail`.
std::string text_contents(size_t size, const std::vector<std::string>& kinds,
                          const std::string& tail, const char* line_end = "\r\n") {
  std::string text;
  text.reserve(size + 64);
  for (size_t n = 0; text.size() + tail.size() < size; ++n) {
    const std::string& kind = kinds[n % kinds.size()];
    const size_t number = kind.find('#');
    if (number == std::string::npos) {
      text += kind;
    } else {
      text.append(kind, 0, number).append(std::to_string(n)).append(kind, number + 1);
    }
    text += line_end;
  }
  return text + tail;
}

std::string config_sys_contents(size_t size) {
  return text_contents(size,
                       {"FILES=#", "BUFFERS=#", "rem drive #", "DEVICEHIGH=C:\\DOS\\D#.SYS",
                        "LASTDRIVE=Z", "SHELL=C:\\COMMAND.COM /P /E:#", "Stacks=9,#"},
                       "DEVICE=C:\\OLD\\GSS\\HPGLPLTR.SYS\r\nDEVICE=C:\\OLD\\GSS\\GSSCGI.SYS /T\r\n"
                       "DOS=HIGH,UMB\r\nREM the end\r\n");
}

// The same with line feeds alone, as a Unix editor leaves it.
std::string config_sys_lf_contents(size_t size) {
  return text_contents(size,
                       {"FILES=#", "BUFFERS=#", "rem drive #", "DEVICEHIGH=C:\\DOS\\D#.SYS",
                        "LASTDRIVE=Z", "SHELL=C:\\COMMAND.COM /P /E:#", "Stacks=9,#"},
                       "DEVICE=C:\\OLD\\GSS\\HPGLPLTR.SYS\nDEVICE=C:\\OLD\\GSS\\GSSCGI.SYS /T\n"
                       "DOS=HIGH,UMB\nREM the end\n",
                       "\n");
}

// 30 million tiny lines ("A" and a line feed) and the pair near the end: 60 MiB in, 90 out.
std::string config_sys_tiny_lines(size_t) {
  const std::string tail =
      "DEVICE=C:\\OLD\\GSS\\HPGLPLTR.SYS\nDEVICE=C:\\OLD\\GSS\\GSSCGI.SYS /T\nREM the end\n";
  std::string text;
  text.reserve(60000000 + tail.size());
  for (int n = 0; n < 30000000; ++n)
    text.append("A\n", 2);
  return text + tail;
}

std::string autoexec_contents(size_t size) {
  return text_contents(size,
                       {"@ECHO OFF", "PATH=C:\\DOS;C:\\BIN#", "SET TEMP=C:\\TEMP#", "rem step #",
                        "LH C:\\DOS\\MOUSE#.COM", "PROMPT $P$G", "Set Blaster=A220 I#"},
                       "SET CGIPATH=C:\\OLD\\GSS\r\nREM the end\r\n");
}

// A scratch folder `name` of the work folder, made empty; drives A: and C: are its folders
// "a" and "c", the peer's files go to "peer".
struct Scratch {
  std::string root;
  std::string a;
  std::string c;
  std::string peer;
};

Scratch make_scratch(const std::string& name) {
  Scratch s;
  s.root = work_dir() + "/" + name;
  fs::remove_all(s.root);
  s.a = s.root + "/a";
  s.c = s.root + "/c";
  s.peer = s.root + "/peer";
  for (const std::string& folder : {s.a, s.c, s.peer})
    fs::create_directories(folder);
  install_critical_error_handler(on_critical_error);
  map_drive(0, s.a);
  map_drive(2, s.c);
  set_current_drive(2);
  return s;
}

// The settings of a typical installation: the plotter's driver, C: the boot drive.
void set_installation_settings() {
  parse_settings("");
  settings.boot_drive = 'C';
  std::snprintf(settings.gss_dir, sizeof settings.gss_dir, "C:\\LQ50\\GSS");
  std::snprintf(settings.driver_name, sizeof settings.driver_name, "HPGLPLTR");
  std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
}

// The least and the largest of `times`, as the counters NAME_min_s and NAME_max_s.
void note_spread(benchmark::State& state, const std::string& name,
                 const std::vector<double>& times) {
  state.counters[name + "_min_s"] = *std::min_element(times.begin(), times.end());
  state.counters[name + "_max_s"] = *std::max_element(times.begin(), times.end());
}

// Runs `ours` and `peer` (each giving its time, negative on failure) for the rounds after a
// warm-up of each, alternating which goes first, and reports the medians and their ratio.
void compare(benchmark::State& state, const std::function<double()>& ours,
             const std::function<double()>& peer) {
  for (auto _ : state) {
    if (ours() < 0 || peer() < 0) {
      state.SkipWithError("the warm-up failed");
      return;
    }
    std::vector<double> our_times;
    std::vector<double> peer_times;
    for (int round = 0; round < rounds(); ++round) {
      const bool ours_first = round % 2 == 0;
      const double first = ours_first ? ours() : peer();
      const double second = ours_first ? peer() : ours();
      if (first < 0 || second < 0) {
        state.SkipWithError("a round failed");
        return;
      }
      our_times.push_back(ours_first ? first : second);
      peer_times.push_back(ours_first ? second : first);
    }
    const double our_median = median(our_times);
    const double peer_median = median(peer_times);
    state.SetIterationTime(our_median);
    state.counters["ours_s"] = our_median;
    state.counters["peer_s"] = peer_median;
    state.counters["ratio"] = our_median / peer_median;
    note_spread(state, "ours", our_times);
    note_spread(state, "peer", peer_times);
  }
}

void BM_CopyFile(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0)) * mib;
  const Scratch s = make_scratch("copy");
  const std::string source = s.a + "/BIG.BIN";
  if (!write_file(source, binary_contents(size))) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  const auto ours = [&] {
    const std::string destination = s.c + "/BIG.BIN";
    ::unlink(destination.c_str());
    ::sync();
    const double start = now_s();
    const bool copied = copy_file("C:\\BIG.BIN", "A:\\BIG.BIN");
    const double seconds = now_s() - start;
    struct stat status;
    const bool whole =
        ::stat(destination.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) == size;
    ::unlink(destination.c_str());
    return copied && whole ? seconds : -1;
  };
  compare(state, ours, [&] { return time_peer(source, s.peer + "/BIG.BIN"); });
  fs::remove_all(s.root);
}

// A folder of `count` entries, none of them a driver's name in any case.
bool crowd(const std::string& folder, int count) {
  for (int n = 0; n < count; ++n) {
    const std::string path = folder + "/entry" + std::to_string(n) + ".dat";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// A copy of a driver of `state.range(0)` KiB into a folder of 100,000 entries, beside
// cp + sync (and `ls -f` of the folder before, for a new file: the one listing that tells it
// is new in every case). `over_old`: an older copy stands there under the upper-case name, and
// the peer's cp overwrites one as well.
void crowded_copy(benchmark::State& state, const char* name, bool over_old) {
  const size_t size = static_cast<size_t>(state.range(0)) * 1024;
  const Scratch s = make_scratch(name);
  const std::string source = s.a + "/GSSCGI.SYS";
  if (!write_file(source, binary_contents(size)) || !crowd(s.c, 100000) || !crowd(s.peer, 100000)) {
    state.SkipWithError("cannot make the files");
    return;
  }
  const std::string older = over_old ? binary_contents(size + 1).substr(1) : "";
  const std::string destination = s.c + "/GSSCGI.SYS";
  const auto ours = [&] {
    ::unlink(destination.c_str());
    if (over_old && !write_file(destination, older)) return -1.0;
    ::sync();
    const double start = now_s();
    const bool copied = copy_file("C:\\GSSCGI.SYS", "A:\\GSSCGI.SYS");
    const double seconds = now_s() - start;
    struct stat status;
    const bool whole =
        ::stat(destination.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) == size;
    return copied && whole ? seconds : -1;
  };
  const auto peer = [&] {
    const std::string target = s.peer + "/GSSCGI.SYS";
    ::unlink(target.c_str());
    if (over_old && !write_file(target, older)) return -1.0;
    ::sync();
    const double start = now_s();
    const bool ok = (over_old || run({"sh", "-c", "ls -f \"$0\" >/dev/null", s.peer})) &&
                    run({"cp", source, target}) && run({"sync", target});
    const double seconds = now_s() - start;
    return ok ? seconds : -1;
  };
  compare(state, ours, peer);
  fs::remove_all(s.root);
}

void BM_CopyIntoCrowdedFolder(benchmark::State& state) {
  crowded_copy(state, "crowded", false);
}

void BM_CopyOverOldInCrowdedFolder(benchmark::State& state) {
  crowded_copy(state, "crowded_old", true);
}

// One writer over a file of `state.range(0)` MiB: with `peer`, beside cp + sync to a new name of
// a file the size of the writer's output (the new file itself, taken after a first update);
// without, our time per MiB alone.
void writer_benchmark(benchmark::State& state, const char* name,
                      FileChange (*update)(const InstallSettings&),
                      std::string (*contents_of)(size_t), const char* stale, bool peer) {
  const size_t size = static_cast<size_t>(state.range(0)) * mib;
  const Scratch s = make_scratch(name);
  set_installation_settings();
  const std::string contents = contents_of(size);
  const std::string target = s.c + "/" + name;
  const std::string pristine = s.a + "/" + name;
  if (!write_file(pristine, contents)) {
    state.SkipWithError("cannot write the file");
    return;
  }
  const auto ours = [&] {
    if (!write_file(target, contents)) return -1.0;
    ::sync();
    const double start = now_s();
    const FileChange change = update(settings);
    const double seconds = now_s() - start;
    if (change.kind == ChangeKind::failed) return -1.0;
    // The stale setting near the end must be gone, the file about as long as before.
    std::string after;
    if (!read_host_file(target, &after) || after.find(stale) != std::string::npos ||
        after.size() + 64 < contents.size()) {
      return -1.0;
    }
    return seconds;
  };
  if (peer) {
    // The peer's file: what the writer makes of the old one.
    std::string output;
    if (ours() < 0 || !read_host_file(target, &output) || !write_file(pristine, output)) {
      state.SkipWithError("cannot make the peer's file");
      return;
    }
  }
  if (peer) {
    compare(state, ours, [&] { return time_peer(pristine, s.peer + "/" + name); });
  } else {
    // Small files get more rounds: they are cheap, and the disk's latency weighs more on them.
    const int count = rounds() * std::max(1, static_cast<int>(256 / state.range(0)));
    for (auto _ : state) {
      std::vector<double> times;
      for (int round = 0; round <= count; ++round) {
        const double seconds = ours();
        if (seconds < 0) {
          state.SkipWithError("the update failed");
          return;
        }
        if (round > 0) times.push_back(seconds);  // the first is a warm-up
      }
      const double our_median = median(times);
      state.SetIterationTime(our_median);
      state.counters["ours_s"] = our_median;
      state.counters["ms_per_MiB"] = our_median * 1000 / static_cast<double>(state.range(0));
      note_spread(state, "ours", times);
    }
  }
  fs::remove_all(s.root);
}

void BM_UpdateConfigSys(benchmark::State& state) {
  writer_benchmark(state, "CONFIG.SYS", update_config_sys, config_sys_contents,
                   "C:\\OLD\\GSS\\GSSCGI.SYS", true);
}

void BM_UpdateConfigSysLf(benchmark::State& state) {
  writer_benchmark(state, "CONFIG.SYS", update_config_sys, config_sys_lf_contents,
                   "C:\\OLD\\GSS\\GSSCGI.SYS", true);
}

void BM_UpdateConfigSysTinyLf(benchmark::State& state) {
  writer_benchmark(state, "CONFIG.SYS", update_config_sys, config_sys_tiny_lines,
                   "C:\\OLD\\GSS\\GSSCGI.SYS", true);
}

void BM_UpdateAutoexec(benchmark::State& state) {
  writer_benchmark(state, "AUTOEXEC.BAT", update_autoexec, autoexec_contents,
                   "SET CGIPATH=C:\\OLD\\GSS", true);
}

void BM_UpdateConfigSysPerMiB(benchmark::State& state) {
  writer_benchmark(state, "CONFIG.SYS", update_config_sys, config_sys_contents,
                   "C:\\OLD\\GSS\\GSSCGI.SYS", false);
}

void BM_UpdateAutoexecPerMiB(benchmark::State& state) {
  writer_benchmark(state, "AUTOEXEC.BAT", update_autoexec, autoexec_contents,
                   "SET CGIPATH=C:\\OLD\\GSS", false);
}

BENCHMARK(BM_CopyFile)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateConfigSys)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAutoexec)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateConfigSysLf)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateConfigSysTinyLf)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyIntoCrowdedFolder)
    ->Arg(256 * 1024)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOverOldInCrowdedFolder)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateConfigSysPerMiB)
    ->Arg(32)
    ->Arg(256)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAutoexecPerMiB)
    ->Arg(32)
    ->Arg(256)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Every large buffer fresh from the system, as in the installer's one update of each file
  // per run: left to itself, the C library would keep buffers of up to 32 MiB from one round
  // for the next, so that small files would seem cheaper per MiB than they are.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
