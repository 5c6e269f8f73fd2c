#!/bin/bash
# The bash completion offers what plixcfg takes: -C DIR once, or --help or
# --version alone.
#   plixcfg_completion_test.sh COMPLETION_FILE
set -eu
source "$1"
complete_line() {  # the words of a command line; the last one is completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _plixcfg
    echo "${COMPREPLY[*]}"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/node1" "$dir/node2"
touch "$dir/nofolder"  # a file is not offered
[ "$(complete_line plixcfg -)" = "-C --help --version" ] || fail "options"
[ "$(complete_line plixcfg --v)" = "--version" ] || fail "--version"
[ "$(complete_line plixcfg -C "$dir/no" | tr ' ' '\n' | sort | tr '\n' ' ')" = "$dir/node1 $dir/node2 " ] ||
    fail "folders only after -C"
[ "$(complete_line plixcfg -C "$dir/node1" -)" = "" ] || fail "nothing after -C DIR"
[ "$(complete_line plixcfg --help -)" = "" ] || fail "nothing after --help"
echo ok
