#!/usr/bin/env bash
# Builds the benchmarks and the program (Release), runs every benchmark and prints the table of
# figures against their goals. Exits 1 when a goal is missed, unless --no-fail is given.
#
#   bench/run.sh [--no-fail] [--rounds N] [--runs N]
#
#   --no-fail   print the table but exit 0 even when a goal is missed (for figures that the
#               machine bounds: the disk, the kernel, the terminal)
#   --rounds N  rounds of each file and image benchmark, ours and the peer's alternating
#               within each round (default 7, at least 7)
#   --runs N    start-ups of the program and of dialog, alternating, for the first-frame
#               figure (default 15)
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
build="$bench/build"
no_fail=()
rounds=7
runs=15
while (($#)); do
  case "$1" in
    --no-fail) no_fail=(--no-fail) ;;
    --rounds) rounds=$2; shift ;;
    --runs) runs=$2; shift ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if ((rounds < 7)); then
  echo "run.sh: --rounds must be at least 7, for medians that a busy moment does not move" >&2
  exit 2
fi

# Debian packages the benchmarks need; installed when missing and we may.
packages=(cmake g++ libncurses-dev libbenchmark-dev python3 coreutils dialog mtools fdisk dosfstools
  xfsprogs qemu-utils)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "== installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "run.sh: missing Debian packages: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "== build (Release) in $build"
generator=()
if command -v ninja >/dev/null && [[ ! -f "$build/CMakeCache.txt" ]]; then generator=(-G Ninja); fi
cmake -S "$bench" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The scratch files sit in the build folder: ours and the peer's on the same file system.
work="$build/work"
rm -rf "$work"
mkdir -p "$work"
echo "== file benchmarks ($rounds rounds each; Time is our median)"
RAZADARUZ_BENCH_DIR="$work" RAZADARUZ_BENCH_ROUNDS="$rounds" "$build/file_bench" \
  --benchmark_out="$build/file_bench.json" --benchmark_out_format=json 2>/dev/null

echo "== peak RSS of a CONFIG.SYS update of 256 MiB in a process of its own"
mkdir -p "$work/rss"
"$build/rewrite_config" --make 256 "$work/rss"
"$build/peak_rss" "$build/rewrite_config_rss.txt" "$build/rewrite_config" "$work/rss"
rm -rf "$work"

echo "== terminal benchmarks ($runs start-ups each)"
python3 "$bench/terminal_bench.py" --program "$build/product/razadaruz" \
  --peak-rss "$build/peak_rss" --runs "$runs" --out "$build/terminal_bench.json" >/dev/null

echo "== Complete Installation on disk images ($rounds rounds each)"
python3 "$bench/image_bench.py" --program "$build/product/razadaruz" --work "$build/images" \
  --rounds "$rounds" --peak-rss "$build/peak_rss" --out "$build/image_bench.json" >/dev/null
rm -rf "$build/images"

echo "== Complete Installation on qcow2 and dynamic VHD images against raw ($rounds rounds each)"
python3 "$bench/image_formats_bench.py" --program "$build/product/razadaruz" \
  --work "$build/formats" --rounds "$rounds" --out "$build/image_formats_bench.json" >/dev/null
rm -rf "$build/formats"

echo
echo "machine: $(nproc) cores, $(uname -r); load before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$bench/report.py" "$build/file_bench.json" "$build/terminal_bench.json" \
  "$build/rewrite_config_rss.txt" "$build/image_bench.json" "$build/image_formats_bench.json" \
  "${no_fail[@]}"
