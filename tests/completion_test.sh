#!/bin/bash
# The bash completion offers plixconf's commands and exactly the keys that
# plixconf itself takes.
#   completion_test.sh COMPLETION_FILE PLIXCONF
set -eu
source "$1"
plixconf=$2
complete_line() {  # the words of a command line; the last one is completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _plixconf
    echo "${COMPREPLY[*]}"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(complete_line plixconf e)" = "export" ] || fail "commands"
[ "$(complete_line plixconf -C /tmp ch)" = "check" ] || fail "command after -C"
[ "$(complete_line plixconf sc)" = "schema" ] || fail "schema"
[ "$(complete_line plixconf import --d)" = "--dry-run" ] || fail "import's dry run"
[ "$(complete_line plixconf import -)" = "-n --dry-run" ] || fail "import's options"
[ "$(complete_line plixconf get Orig)" = "OriginLine" ] || fail "get"
[ "$(complete_line plixconf set Question.10.A)" = "Question.10.AllowBlank= Question.10.AnswerLength=" ] || fail "set"
# The values of a yes-or-no key, with the word whole or split at "=" as bash splits it.
[ "$(complete_line plixconf set Question.3.AllowBlank=)" = "Question.3.AllowBlank=Yes Question.3.AllowBlank=No" ] ||
    fail "AllowBlank values"
[ "$(complete_line plixconf set question.3.allowblank=N)" = "question.3.allowblank=No" ] || fail "AllowBlank in any case"
[ "$(complete_line plixconf set Question.3.AllowBlank = Y)" = "Yes" ] || fail "AllowBlank after a split word"
[ "$(complete_line plixconf set AnswerArea=)" = "" ] || fail "no values for a number"

# Every key the completion offers is one plixconf knows, and it knows no other.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$plixconf" -C "$dir" import </dev/null
offered=$(_plixconf_keys | tr -s ' \n' '\n' | grep . | sort)
"$plixconf" -C "$dir" get $offered >/dev/null || fail "a completed key is unknown to plixconf"
exported=$("$plixconf" -C "$dir" export | grep -E '^[A-Za-z]+ = ' | cut -d' ' -f1 | sort -u)
top=$(echo "$offered" | grep -v '^Question\.' | sort)
[ "$top" = "$(echo "$exported" | grep -vxE 'Text|AllowBlank|AnswerLength')" ] || fail "top-level keys differ from the export"
echo ok
