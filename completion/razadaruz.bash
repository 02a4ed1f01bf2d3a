# bash completion for razadaruz: its options, the field names that --set takes, the device
# ids of the catalogue and the emulators' names that --setup and --emulator take.
#
# The options, the fields and the devices are asked of the program being completed (--help,
# --show-settings, --list-devices), so that they are always its own; the lists below only
# stand in when it cannot tell.

_razadaruz_program() {
  local program=${COMP_WORDS[0]}
  # A program named by a path with ~ is run as the shell would run it.
  [[ $program == "~"/* ]] && program=$HOME/${program#"~/"}
  printf '%s' "$program"
}

_razadaruz_options() {
  local program options
  program=$(_razadaruz_program)
  options=$("$program" --help 2>/dev/null </dev/null |
    grep -oE -- '(^|[[ |,])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
  [[ -n $options ]] || options="--drive --partition --setup --emulator --dosbox-conf
    --settings --monochrome --quiet --json --complete --uninstall --set --copy-from --backup
    --dry-run --edit-setup --list-devices --list-setups --show-settings --help --version"
  printf '%s\n' $options
}

_razadaruz_fields() {
  local program fields
  program=$(_razadaruz_program)
  fields=$("$program" --show-settings 2>/dev/null </dev/null | sed -n 's/^\([a-z_]*\)=.*/\1/p')
  [[ -n $fields ]] || fields="gss_dir device_id port_name orientation paper_size pen_count
    pens_text form_feed xon_xoff parity_name baud_rate parity_letter data_bits stop_bits
    boot_drive port_is_file port_is_serial"
  printf '%s\n' $fields
}

_razadaruz_emulators="dosbox dosbox-staging dosbox-x 86box pcem"

_razadaruz() {
  # The words as typed up to the cursor, split at blanks only: bash's own words break at "="
  # and ":" as well (device_id=101, 86box:MACHINE).
  local -a words
  read -r -a words <<<"${COMP_LINE:0:COMP_POINT}"
  [[ ${COMP_LINE:0:COMP_POINT} == *[[:blank:]] ]] && words+=("")
  local current=${words[-1]} previous=
  ((${#words[@]} > 1)) && previous=${words[-2]}
  # "--set=FIELD": the value after the sign.
  if [[ $current == --*=* ]]; then
    previous=${current%%=*}
    current=${current#*=}
  fi
  COMPREPLY=()
  _razadaruz_value "$previous" "$current"
  # Bash replaces only what follows the last "=" or ":" of the word.
  local kept=${current%"${current##*[=:]}"}
  [[ -n $kept ]] && COMPREPLY=("${COMPREPLY[@]#"$kept"}")
  return 0
}

# The candidates for `$2`, the word being completed after the word `$1`.
_razadaruz_value() {
  local previous=$1 current=$2
  case $previous in
    --set)
      if [[ $current == device_id=* ]]; then
        local program ids
        program=$(_razadaruz_program)
        ids=$("$program" --list-devices 2>/dev/null </dev/null | cut -f1)
        mapfile -t COMPREPLY < <(compgen -P device_id= -W "$ids" -- "${current#device_id=}")
      else
        mapfile -t COMPREPLY < <(compgen -S = -W "$(_razadaruz_fields)" -- "$current")
        compopt -o nospace 2>/dev/null
      fi
      return
      ;;
    --setup)
      mapfile -t COMPREPLY < <(compgen -W "$_razadaruz_emulators" -- "$current"
        compgen -f -- "$current")
      return
      ;;
    --emulator)
      mapfile -t COMPREPLY < <(compgen -W "$_razadaruz_emulators" -- "$current")
      return
      ;;
    --settings | --dosbox-conf)
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return
      ;;
    --drive | --partition | --copy-from)
      # LETTER=PATH, LETTER=N, a DOS directory or a host path: nothing to offer.
      return
      ;;
  esac
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_razadaruz_options)" -- "$current")
  fi
}

complete -F _razadaruz razadaruz
