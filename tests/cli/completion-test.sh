#!/usr/bin/env bash
# Completes orvelin-conv command lines through its bash completion, called as bash calls it
# (COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT), and checks what COMPREPLY offers: once in a
# plain bash, once with bash-completion loaded where it is installed. The values offered for
# --to, --eol and --script are also checked against those the program itself takes.
#   completion-test.sh <orvelin-conv> <completion script>
set -uo pipefail
program=$(realpath "$1") script=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion

if [[ ${3:-} == "" ]]; then
  failures=0
  bash "$0" "$program" "$script" plain || failures=$((failures + 1))
  if [[ -f $bash_completion ]]; then
    bash "$0" "$program" "$script" bash-completion || failures=$((failures + 1))
  else
    echo "skip: bash-completion is not installed ($bash_completion): checked in plain bash only"
  fi
  exit $((failures > 0))
fi

mode=$3
if [[ $mode == bash-completion ]]; then
  # shellcheck source=/dev/null
  source "$bash_completion"
  declare -F _init_completion >/dev/null || { echo "FAIL: $bash_completion has no _init_completion"; exit 1; }
fi
if [[ $mode == plain ]] && declare -F _init_completion >/dev/null; then
  echo "FAIL [$mode]: bash-completion is loaded in the plain bash"
  exit 1
fi
# shellcheck source=/dev/null
source "$script"
complete -p orvelin-conv >/dev/null || { echo "FAIL [$mode]: no completion for orvelin-conv"; exit 1; }
function=$(complete -p orvelin-conv | sed -n 's/.*-F \([^ ]*\) .*/\1/p')

failures=0
fail() { echo "FAIL [$mode]: $*"; failures=$((failures + 1)); }

# A folder to complete names in: folders for -o, files elsewhere.
work=$(mktemp -d /tmp/orvelin-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub" && touch "$work/a.php" "$work/b.txt"
cd "$work" || exit 1

# The words bash makes of a line typed up to its end: split at blanks, with each '=' a word of
# its own (COMP_WORDBREAKS holds it), and an empty last word after a blank. This is what an
# interactive bash 5 hands over for these lines.
split_line() {
  local line=$1 part
  local -a parts
  words=()
  read -ra parts <<<"$line"
  for part in "${parts[@]}"; do
    while [[ $part == *=* ]]; do
      [[ -n ${part%%=*} ]] && words+=("${part%%=*}")
      words+=("=")
      part=${part#*=}
    done
    [[ -n $part ]] && words+=("$part")
  done
  [[ $line == *' ' ]] && words+=("")
}

# Completes `line` and prints the offers sorted, one line.
complete_line() {
  local line=$1
  local -a words
  split_line "$line"
  words[0]=$program
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE="$program ${line#* }"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  "$function" "$program" "$cur" "$prev"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local want=$1 line=$2 got
  got=$(complete_line "$line")
  [[ $got == "$want" ]] || fail "'$line<Tab>' offers '$got', not '$want'"
}

# Sets the variable `name` to the values an option takes, sorted, as the program's own message
# for a wrong one names them ("--eol takes keep, crlf or lf, not 'x'"), each checked to be taken.
taken_values() {
  local name=$1 option=$2 message list value
  local -a values
  message=$("$program" "$option=not-a-value" </dev/null 2>&1 >/dev/null)
  list=${message#*"$option takes "}
  list=${list%%", not '"*}
  [[ $list != "$message" && -n $list ]] || fail "no list of values in '$message'"
  list=${list//, / } list=${list// or / }
  read -ra values <<<"$list"
  for value in "${values[@]}"; do
    "$program" "$option=$value" </dev/null >/dev/null 2>&1 || fail "$option=$value is not taken"
  done
  printf -v "$name" '%s' "$(printf '%s\n' "${values[@]}" | sort | tr '\n' ' ' | sed 's/ $//')"
}

to='' eol='' scripts=''
taken_values to --to
taken_values eol --eol
taken_values scripts --script
rows=$("$program" -l | cut -d' ' -f1 | sort | tr '\n' ' ' | sed 's/ $//')
[[ $rows == "$scripts" ]] || fail "-l lists '$rows', --script takes '$scripts'"
[[ $to == "ansi utf8" && $eol == "crlf keep lf" ]] || fail "the program takes --to '$to', --eol '$eol'"

# The values, after '=' and after a blank, with and without a start, after other options.
expect "$to" 'orvelin-conv --to='
expect "$to" 'orvelin-conv --to '
expect 'utf8' 'orvelin-conv --to=u'
expect 'ansi' 'orvelin-conv -r --to a'
expect '' 'orvelin-conv --to=x'
expect "$eol" 'orvelin-conv --eol='
expect "$eol" 'orvelin-conv -q --eol '
expect 'crlf' 'orvelin-conv --to=ansi --eol=c'
expect "$scripts" 'orvelin-conv --script='
expect "$scripts" 'orvelin-conv --script '
expect 'malayalam mongolian myanmar' 'orvelin-conv --script=m'
expect 'lao' 'orvelin-conv --to ansi --script=l'
# Folders for -o, nothing for a number or a list, nothing after an option that takes no value.
expect 'sub' 'orvelin-conv --output='
expect 'sub' 'orvelin-conv -o '
expect '' 'orvelin-conv --jobs='
expect '' 'orvelin-conv --ext '
expect '' 'orvelin-conv --check='
# Options, and files once the values are behind.
expect '--check' 'orvelin-conv --che'
expect '--script --strict' 'orvelin-conv --s'
expect '--repair' 'orvelin-conv --rep'
expect 'a.php' 'orvelin-conv --to=ansi a'
expect 'a.php b.txt sub' 'orvelin-conv --eol lf '

echo "[$mode] $failures failed"
((failures == 0))
