# SPDX-License-Identifier: MIT
# bash completion for quorvel: its switches, long options and the values of its setting options,
# then WAV files and folders.
# bash-completion loads it by itself; without that package, source this file from ~/.bashrc.

# WAV files (any case of .wav) and folders: bash-completion's _filedir when it is loaded, else
# bash's own compgen.
_quorvel_files() {
  local cur="$1"
  if declare -F _filedir >/dev/null; then
    _filedir '@(wav|WAV|Wav)'
    return
  fi
  compopt -o filenames 2>/dev/null
  local name
  local IFS=$'\n'
  COMPREPLY=()
  for name in $(compgen -f -- "$cur"); do
    if [[ -d "$name" || "${name,,}" == *.wav ]]; then
      COMPREPLY+=("$name")
    fi
  done
}

# The values of the setting options, as the program's help lists them.
_quorvel_setting_values() {
  case "$1" in
    --scan) echo '2 4 6 8 10' ;;
    --zero-run) echo '0+ 1 2 5 10 20 50 100 200 500' ;;
    --level) echo '0.0 -0.5 -1.0 -1.5 -2.0 -2.5 -3.0 -3.5 -4.0 -4.5 -5.0 -5.5 -6.0 -7.0 -8.0
      -9.0 -10.0 -11.0 -12.0 -15.0 -18.0 -21.0 -24.0 -27.0 -30.0' ;;
    --loudness) echo '-24 -23 -19 -18 -16 -14' ;;
    --end-silence) echo '0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3 1.4 1.5 1.6
      1.7 1.8 1.9 2.0' ;;
    --analog) echo '-30 -36 -42 -48 -54 -60 -66 -72 -78 -84 -90' ;;
    --detection) echo 'frames rms' ;;
    --window) echo '5 10 20 50 100' ;;
    --fade) echo '0 2 5 10 20' ;;
    --margin) echo '0 10 20 50 100 200 500' ;;
    *) return 1 ;;
  esac
}

_quorvel() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev="${COMP_WORDS[COMP_CWORD-1]}"
  local word values
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [ "$word" = "--" ]; then
      _quorvel_files "$cur"
      return
    fi
  done
  # The value of a setting option, after "=" (bash splits "--analog=-4" into three words) or as
  # the next word; "=" itself is the word being completed right after the option.
  if [ "$cur" = "=" ] && values=$(_quorvel_setting_values "$prev"); then
    COMPREPLY=($(compgen -W "$values" -- ""))
    return
  fi
  if [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ] &&
    values=$(_quorvel_setting_values "${COMP_WORDS[COMP_CWORD-2]}"); then
    COMPREPLY=($(compgen -W "$values" -- "$cur"))
    return
  fi
  if values=$(_quorvel_setting_values "$prev"); then
    COMPREPLY=($(compgen -W "$values" -- "$cur"))
    return
  fi
  # The count of -j and --jobs, and the file of --settings.
  case "$prev" in
    -j | --jobs)
      COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
      return
      ;;
    --settings)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac
  local settings='--settings --scan= --zero-run= --remove-remnants --keep-remnants --level=
    --loudness= --true-peak= --album --no-album --replaygain
    --no-replaygain --end-silence= --cd-sectors --no-cd-sectors
    --analog= --digital --detection= --window= --fade= --margin= --keep-metadata --drop-metadata
    --keep-file-time --no-keep-file-time
    --power-loss-safe --no-power-loss-safe'
  case "$cur" in
    --*)
      COMPREPLY=($(compgen -W "--help --version --dry-run --json --jobs --open -- $settings" \
        -- "$cur"))
      ;;
    -*)
      COMPREPLY=($(compgen -W "-b -B -e -E -c -C -t -T -n -N -x -X -j -h --help --version
        --dry-run --json --jobs --open -- $settings" -- "$cur"))
      ;;
    *)
      _quorvel_files "$cur"
      return
      ;;
  esac
  # An option that takes its value after "=" is offered with the "=" and no blank after it.
  if [ "${#COMPREPLY[@]}" -eq 1 ] && [[ "${COMPREPLY[0]}" == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
}
complete -F _quorvel quorvel
