#!/usr/bin/env bash
# The scripted installation over many C: folders against copying its three files there and
# flushing them: time per set-up, serially and with one job per core.
#
#   bench/scripted_setups.sh BINARY [SETUPS]
#
# Each set-up is a folder with a small CONFIG.SYS and AUTOEXEC.BAT, as an emulator's C: has.
# The peer copies the three files that --complete writes (made once beforehand) into each
# folder with cp and flushes them with sync. Prints one line per way of running and the ratios.
set -euo pipefail
binary=$(realpath "$1")
setups=${2:-1000}
jobs=$(nproc)
work=$(mktemp -d /var/tmp/razadaruz_setups.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_setups() {
  rm -rf "$work/setups"
  mkdir -p "$work/setups"
  for ((i = 0; i < setups; ++i)); do
    folder="$work/setups/c$i"
    mkdir "$folder"
    printf 'FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n' >"$folder/CONFIG.SYS"
    # shellcheck disable=SC2016  # $P$G is the DOS prompt's own text
    printf '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\n' >"$folder/AUTOEXEC.BAT"
  done
}

# The three files as --complete writes them, for the peer to copy.
make_setups
"$binary" --complete --drive "C=$work/setups/c0" --settings "$work/none.set" --quiet
mkdir -p "$work/three"
cp "$work/setups/c0/CONFIG.SYS" "$work/setups/c0/AUTOEXEC.BAT" "$work/setups/c0/LQ50/GSS/CGI.CFG" \
  "$work/three/"
export binary work

complete_one() { "$binary" --complete --drive "C=$1" --settings "$work/none.set" --quiet; }
copy_one() {
  mkdir -p "$1/LQ50/GSS"
  cp "$work/three/CONFIG.SYS" "$work/three/AUTOEXEC.BAT" "$1/"
  cp "$work/three/CGI.CFG" "$1/LQ50/GSS/"
  sync "$1/CONFIG.SYS" "$1/AUTOEXEC.BAT" "$1/LQ50/GSS/CGI.CFG"
}
export -f complete_one copy_one

# Seconds taken by `way` (serial or parallel) of running `command` over fresh set-ups.
timed() {
  make_setups
  sync
  local start end
  start=$(date +%s.%N)
  if [[ $1 == serial ]]; then
    for folder in "$work"/setups/*; do "$2" "$folder"; done
  else
    printf '%s\0' "$work"/setups/* | xargs -0 -n 1 -P "$jobs" bash -c "$2 \"\$0\""
  fi
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

for way in serial parallel; do
  ours=$(timed "$way" complete_one)
  peer=$(timed "$way" copy_one)
  awk -v way="$way" -v n="$setups" -v jobs="$jobs" -v ours="$ours" -v peer="$peer" 'BEGIN {
    label = way == "serial" ? "serially" : "xargs -P " jobs
    printf "%-13s %d set-ups: --complete %.2f ms each, cp + sync %.2f ms each, ratio %.2f\n",
           label, n, ours * 1000 / n, peer * 1000 / n, ours / peer }'
done
