#!/usr/bin/env bash
# Builds the fuzzers with clang++ through the project (-DRAZADARUZ_FUZZ=ON) and runs each for
# a bounded time on a scratch copy of its seed corpus, so that the corpus kept in the repository
# stays small.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS is the time per target (60 by default); without targets all of them run. The build
# goes to build-fuzz (FUZZ_BUILD_DIR), the scratch folder is made under /tmp (FUZZ_SCRATCH
# names one instead). Exits 1 when a target finds a crash, a leak, a hang or a timeout, and
# leaves the inputs that show it in the scratch folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
all_targets=(settings_fuzzer startup_files_fuzzer key_decoder_fuzzer installer_fuzzer
  installer_image_fuzzer dosbox_conf_fuzzer emulator_setup_fuzzer disk_image_probe_fuzzer mtools_output_fuzzer settings_fields_fuzzer
  command_line_fuzzer)

seconds=60
if (($# > 0)); then
  seconds=$1
  shift
fi
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz/run.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
for target in "${targets[@]}"; do
  if [[ ! -d $here/corpus/$target ]]; then
    echo "fuzz/run.sh: unknown target $target (known: ${all_targets[*]})" >&2
    exit 2
  fi
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ not found; the fuzzers need clang with libFuzzer" \
    "(Debian: apt-get install clang)" >&2
  exit 2
fi

build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
echo "== building the fuzzers in $build"
cmake -S "$repo" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DRAZADARUZ_FUZZ=ON \
  -DRAZADARUZ_TESTS=OFF -DRAZADARUZ_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

scratch=${FUZZ_SCRATCH:-}
keep_scratch=1
if [[ -z $scratch ]]; then
  scratch=$(mktemp -d /tmp/razadaruz_fuzz_run.XXXXXX)
  keep_scratch=0
fi
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)  # the installer fuzzer changes directory: paths must be absolute
echo "== running each target for ${seconds} s; scratch folder $scratch"

failed=()
for target in "${targets[@]}"; do
  work=$scratch/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$here/corpus/$target/"* "$work/corpus/"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
    >"$work/log" 2>&1 || status=$?
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/log" | grep -o '[0-9]*$' ||
    echo "?")
  # libFuzzer keeps slow inputs as well; they are no failure.
  mapfile -t findings < <(find "$work/artifacts" -type f ! -name 'slow-unit-*' | sort)
  if ((status != 0 || ${#findings[@]} > 0)); then
    echo "$target: FAILED after $executions executions (exit status $status); log $work/log"
    # What failed: a check's report up to the sanitizer's banner, and the sanitizers' summaries.
    awk '/^== check failed/ { show = 1 } /^==[0-9]+==/ { show = 0 }
         show || /runtime error|^SUMMARY/' "$work/log" | head -40 | sed 's/^/  /'
    for finding in "${findings[@]}"; do
      echo "  input: $finding"
      echo "  reproduce: $build/fuzz/$target $finding"
    done
    failed+=("$target")
  else
    echo "$target: $executions executions in ${seconds} s, nothing found"
  fi
done

if ((${#failed[@]} > 0)); then
  echo "== found faults: ${failed[*]} (inputs kept under $scratch)"
  exit 1
fi
echo "== no faults found"
if ((keep_scratch == 0)); then rm -rf "$scratch"; fi
