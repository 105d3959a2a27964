# SPDX-License-Identifier: MIT
# bash completion for quorvel: its switches and long options, then WAV files and folders.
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

_quorvel() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [ "$word" = "--" ]; then
      _quorvel_files "$cur"
      return
    fi
  done
  # The count of -j and --jobs: no file name.
  case "${COMP_WORDS[COMP_CWORD-1]}" in
    -j | --jobs)
      COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
      return
      ;;
  esac
  case "$cur" in
    --*)
      COMPREPLY=($(compgen -W '--help --version --dry-run --json --jobs --open --' -- "$cur"))
      ;;
    -*)
      COMPREPLY=($(compgen -W '-b -B -e -E -c -C -t -T -n -N -x -X -j -h --help --version
        --dry-run --json --jobs --open --' -- "$cur"))
      ;;
    *)
      _quorvel_files "$cur"
      ;;
  esac
}
complete -F _quorvel quorvel
