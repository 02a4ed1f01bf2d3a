#!/usr/bin/env bash
# Static analysis of the whole tree: clang-tidy with the checks of .clang-tidy, and cppcheck.
# Needs a configured build folder for its compile commands (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "no $build/compile_commands.json: configure the build first (cmake -S . -B $build)" >&2
  exit 1
fi
for tool in clang-tidy cppcheck; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian package $tool)" >&2; exit 1; }
done

sources=$(git ls-files '*.cc' | grep -v '^fuzz/' | grep -v '^bench/')

echo "== clang-tidy"
# shellcheck disable=SC2086
printf '%s\n' $sources | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2> >(grep -v -E \
  '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter|^Use -system-headers' >&2)

echo "== cppcheck"
cppcheck --project="$build/compile_commands.json" --library=googletest \
  --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
  --suppressions-list=tools/cppcheck-suppressions.txt --error-exitcode=1 --quiet \
  -j "$(nproc)" -i fuzz -i bench
echo "static analysis: clean"
