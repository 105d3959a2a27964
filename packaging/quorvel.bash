# SPDX-License-Identifier: MIT
# bash completion for quorvel: its switches and long options, then WAV files and folders.
_quorvel() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [ "$word" = "--" ]; then
      _filedir '@(wav|WAV|Wav)'
      return
    fi
  done
  case "$cur" in
    --*)
      COMPREPLY=($(compgen -W '--help --version --dry-run --open --' -- "$cur"))
      ;;
    -*)
      COMPREPLY=($(compgen -W '-b -B -e -E -c -C -t -T -n -N -x -X -h --help --version
        --dry-run --open --' -- "$cur"))
      ;;
    *)
      _filedir '@(wav|WAV|Wav)'
      ;;
  esac
}
complete -F _quorvel quorvel
