#!/usr/bin/env bash
# Makes the benchmark fixtures: DIR/COUNT is a directory of COUNT entries
# with realistic names (see fixture_gen.cpp). A fixture whose stamp
# DIR/COUNT.stamp matches is reused as it is.
#
#   bench/make_fixtures.sh DIR COUNT...
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 DIR COUNT..." >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
dir="$1"
shift
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# Bump when the generator changes what it makes, so old fixtures are remade.
version=4
generator="$dir/.fixture_gen"
if [ ! -x "$generator" ] || [ "$here/fixture_gen.cpp" -nt "$generator" ]; then
    "${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -Werror -o "$generator" "$here/fixture_gen.cpp"
fi

for count in "$@"; do
    case "$count" in
    '' | *[!0-9]*)
        echo "$0: not a count: $count" >&2
        exit 2
        ;;
    esac
    stamp="$dir/$count.stamp"
    want="fixture_gen version $version, $count entries"
    if [ -d "$dir/$count" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
        echo "fixture $count: reused ($dir/$count)"
        continue
    fi
    rm -f "$stamp"
    rm -rf "${dir:?}/$count"
    start=$(date +%s.%N)
    "$generator" "$dir/$count" "$count"
    echo "$want" >"$stamp"
    awk -v count="$count" -v start="$start" -v end="$(date +%s.%N)" -v path="$dir/$count" \
        'BEGIN { printf "fixture %s: made in %.1f s (%s)\n", count, end - start, path }'
done
