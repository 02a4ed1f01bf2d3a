#!/usr/bin/env bash
# Runs DOS commands in Debian's dosbox on a copy of a C: folder and prints what DOS wrote.
#
# Usage: dosbox_run.sh C_FOLDER DOS_COMMAND...
#        dosbox_run.sh --conf CONF C_FOLDER DOS_COMMAND...
#
# A copy of C_FOLDER is mounted as C: (the folder itself is never changed), C: is made the
# current drive, and each DOS_COMMAND runs in order in DOSBox's own DOS shell, which cuts every
# level of a path to 8.3 before it looks it up, as DOS does. The commands leave their result in
# C:\OUT.TXT, for example:
#
#   dosbox_run.sh c 'call C:\AUTOEXEC.BAT' 'set > C:\OUT.TXT'         the environment after it
#   dosbox_run.sh c 'type C:\LEDGERQUILL\GSS\CGI.CFG > C:\OUT.TXT'     a file by its DOS path
#   dosbox_run.sh c 'if exist C:\LQ50\GSS\CGI.CFG echo yes > C:\OUT.TXT'
#
# DOSBox's shell opens a line's redirection before it runs the line, so the last example leaves
# an empty C:\OUT.TXT where the file is not found.
#
# With --conf, DOSBox starts from the configuration file CONF instead, whose [autoexec] section
# runs first and mounts the drives itself; C_FOLDER is the folder it mounts as C:, where DOS
# then writes C:\OUT.TXT (removed before DOSBox starts and once it has been printed). The
# DOS_COMMANDs run after the [autoexec] lines, on the drive that those leave current.
#
# Prints C:\OUT.TXT as DOS wrote it (CR LF line ends kept) and exits 0; exits 1 when DOS wrote
# no C:\OUT.TXT, 2 for a usage error or a missing dosbox, 124 when DOSBox did not end within
# DOSBOX_RUN_SECONDS (30 by default). DOSBox runs headless, with a scratch home folder and its
# input from /dev/null, so that it never waits on a terminal or a window.
set -euo pipefail

conf=
if [[ ${1-} == --conf ]]; then
  conf=${2-}
  shift 2 || true
fi
if (($# < 2)); then
  echo "usage: dosbox_run.sh [--conf CONF] C_FOLDER DOS_COMMAND..." >&2
  exit 2
fi
c=$1
shift
if [[ -n $conf && ! -f $conf ]]; then
  echo "dosbox_run.sh: $conf is not a file" >&2
  exit 2
fi
if ! command -v dosbox >/dev/null; then
  echo "dosbox is not installed (apt-get install dosbox)" >&2
  exit 2
fi
if [[ ! -d $c ]]; then
  echo "dosbox_run.sh: $c is not a folder" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox_run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/c"
if [[ -n $conf ]]; then
  drive=$c
  arguments=(-noconsole -conf "$(realpath "$conf")")
else
  drive=$work/c
  cp -a "$c"/. "$drive"/
  arguments=(-noconsole -c "mount c \"$drive\"" -c "c:")
fi
# A result the folder already held is not one DOS wrote in this run.
find "$drive" -maxdepth 1 -iname out.txt -delete

for command in "$@"; do
  arguments+=(-c "$command")
done
arguments+=(-c "exit")

status=0
(cd "$work/home" &&
  HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 "${DOSBOX_RUN_SECONDS:-30}" dosbox "${arguments[@]}" \
    </dev/null >"$work/dosbox.log" 2>&1) || status=$?
if ((status == 124 || status == 137)); then
  echo "dosbox_run.sh: DOSBox did not end within ${DOSBOX_RUN_SECONDS:-30} seconds" >&2
  exit 124
fi

out=$(find "$drive" -maxdepth 1 -iname out.txt | head -n 1)
if [[ -z $out ]]; then
  echo "dosbox_run.sh: DOS wrote no C:\\OUT.TXT (dosbox exited with status $status); its output:" >&2
  cat "$work/dosbox.log" >&2
  exit 1
fi
cat "$out"
if [[ -n $conf ]]; then rm -f "$out"; fi
