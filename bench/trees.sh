#!/usr/bin/env bash
# Builds tree_bench (preset bench) and runs it: folva's whole-tree copy, move
# and removal beside cp -a, mv and rm -r, on a tree of 10,000 small files and
# one of four large files, on one file system and across two, and the copy
# of one file of 1 GiB beside cp. The table is
# printed and goes to the section "Whole trees" of bench/results.md, the
# last one there.
#
#   bench/trees.sh [WORK_DIR [OTHER_DIR]]
#
# WORK_DIR (default: a new directory under /tmp) and OTHER_DIR (default: one
# under /dev/shm) must be on different file systems; the run works in
# directories of its own made in them, removed after. BENCH_RUNS=N sets the number of runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench
made=()
work="${1:-}"
other="${2:-}"
if [ -z "$work" ]; then
    work="$(mktemp -d /tmp/folva-trees.XXXXXX)"
    made+=("$work")
fi
if [ -z "$other" ]; then
    other="$(mktemp -d /dev/shm/folva-trees.XXXXXX)"
    made+=("$other")
fi
# tree_bench works in directories of its own; only the ones made here go.
cleanup() {
    if [ "${#made[@]}" -gt 0 ]; then
        rm -rf "${made[@]}"
    fi
}
trap cleanup EXIT
if [ "$(stat -c %d "$work")" = "$(stat -c %d "$other")" ]; then
    echo "$work and $other are on one file system" >&2
    exit 2
fi
runs="${BENCH_RUNS:-5}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target tree_bench
fs() { df -PT "$1" | awk 'NR == 2 { print $2 }'; }
echo "== $work ($(fs "$work")) and $other ($(fs "$other"))"
"$out/bench/tree_bench" --runs "$runs" --markdown "$out/trees.md" "$work" "$other"

section="$(
    echo "### Whole trees"
    echo
    echo "Made by \`bench/trees.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), folva at $(git rev-parse --short HEAD 2>/dev/null || echo unknown):"
    echo "folva's tree copy, move and removal (the steps \`c\`, \`r\` and \`d\` take, called"
    echo "straight, without a screen; the removal counts the tree first, as \`d\` does"
    echo "before its question) beside \`cp -a\`, \`mv\` and \`rm -r\` on the same trees."
    echo "Medians of $runs runs, taken in turn, each on a fresh tree; the page cache warm."
    echo "The work file system is $(fs "$work") ($work), the other $(fs "$other") ($other);"
    echo "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores; $(uname -srm)."
    echo
    cat "$out/trees.md"
)"
kept="$(sed '/^### Whole trees/,$d' bench/results.md 2>/dev/null || true)"
{
    if [ -n "$kept" ]; then
        printf '%s\n\n' "$kept"
    fi
    printf '%s\n' "$section"
} >bench/results.md
echo "Written: bench/results.md (Whole trees), $out/trees.md"
