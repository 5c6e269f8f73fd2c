#!/bin/sh
# Re-makes the screen captures in this folder: termtosvg records plixcfg in
# a detached tmux pane while tmux types the keys. Needs termtosvg and tmux.
# Usage: doc/captures/capture.sh build/plixcfg
set -eu
bin=$(realpath "${1:-build/plixcfg}")
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'tmux kill-session -t pxcap 2>/dev/null || true; rm -rf "$work"' EXIT

# Records one run into $1 (a still-frame folder with -s, else one animation).
record() {
    target=$1; shift
    tmux new-session -d -s pxcap -x 80 -y 25 -c "$work" \
        "termtosvg $target -g 80x25 -m 200 -M 2500 $* -c 'env TERM=xterm-256color $bin'"
    sleep 1.5
}
key() { tmux send-keys -t pxcap "$@"; sleep "${PAUSE:-0.8}"; }
finish() { while tmux has-session -t pxcap 2>/dev/null; do sleep 0.2; done; }

# The typical run: question C's answer length changed, then thrown away with N.
rm -f "$work/CONFIG.PX" "$work/Config.Bak"
record "$out/typical-run.svg"
key 1; key C; key Tab; key M-d; key 2; key 0; key F10; key K; key 7; key F1; key x; key N
finish

# Stills: the last frame showing each marker.
rm -f "$work/CONFIG.PX" "$work/Config.Bak"
mkdir -p "$work/frames"
record "$work/frames" -s
PAUSE=1.2
key 3; key 6; key x; key 1; key F1   # colour menu, sample view, a help window
key Escape; key Escape; key 7        # close it, keep the value, back to the main menu
key 4; key 7; key 7; key Enter       # area 77
key 7; key F1; key x; key Enter      # the change list, then keep and end
finish
# The first (or with "last", the last) frame showing the text.
still() {
    f=$(grep -l -- "$2" "$work"/frames/*.svg | sort -V | { if [ "$3" = last ]; then tail -n 1; else head -n 1; fi; })
    if [ -n "$f" ]; then cp "$f" "$out/$1"; else echo "no frame shows: $2" >&2; fi
}
still main-menu.svg "Plix User v1.0; Configuration" first
still colour-sample.svg "Sample answer" last
still help-window.svg "At start-up" last
still change-list.svg "Changes in this run" last
