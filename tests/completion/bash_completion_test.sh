#!/usr/bin/env bash
# Asks bash's completion of razadaruz for the candidates after a few command lines, as bash
# itself would when Tab is pressed, without a terminal: COMP_LINE, COMP_POINT, COMP_WORDS and
# COMP_CWORD set as bash sets them, then the completion function run.
# Usage: bash_completion_test.sh COMPLETION_SCRIPT PROGRAM
set -u
script=$(realpath "$1")
program=$2
# The program completed is the one built, found as the shell finds a command.
PATH=$(cd "$(dirname "$program")" && pwd):$PATH
# shellcheck source=/dev/null
source "$script"

failures=0

# The candidates after `line`, one a line, sorted.
candidates() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  # Bash's own words break at "=" as well.
  local IFS=$' \t\n'
  read -r -a COMP_WORDS <<<"${COMP_LINE//=/ = }"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _razadaruz
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# Fails unless the candidates after `line` are exactly `expected` (one a line).
expect_exactly() {
  local line=$1 expected=$2 got
  got=$(candidates "$line")
  if [[ $got != "$expected" ]]; then
    printf 'FAIL: %q gave:\n%s\nexpected:\n%s\n' "$line" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

# Fails unless each of `wanted` is among the candidates after `line`.
expect_among() {
  local line=$1 got word
  shift
  got=$(candidates "$line")
  for word in "$@"; do
    if ! grep -qxF -- "$word" <<<"$got"; then
      printf 'FAIL: %q gave no %s among:\n%s\n' "$line" "$word" "$got"
      failures=$((failures + 1))
    fi
  done
}

cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir dosbox.d && : >my.conf

expect_exactly "razadaruz --set dev" "device_id="
expect_exactly "razadaruz --set=dev" "device_id="
expect_exactly "razadaruz --set port_" $'port_is_file=\nport_is_serial=\nport_name='
# The emulators' names, then the files and folders that a set-up may be.
expect_exactly "razadaruz --setup " $'86box\ndosbox\ndosbox-staging\ndosbox-x\ndosbox.d\nmy.conf\npcem'
expect_exactly "razadaruz --setup dosbox-" $'dosbox-staging\ndosbox-x'
expect_exactly "razadaruz --emulator p" "pcem"
# Device ids from the catalogue: what follows "device_id=" is the word bash replaces.
expect_among "razadaruz --set device_id=1" 101 105
expect_exactly "razadaruz --set device_id=9" ""
# The options are the program's own, as --help names them.
expect_among "razadaruz --" --drive --json --dry-run --set --list-devices --help --version
expect_exactly "razadaruz --js" "--json"
expect_exactly "razadaruz --drive " ""

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "every completion check passed"
