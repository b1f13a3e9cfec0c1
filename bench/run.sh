#!/usr/bin/env bash
# Builds the benchmarks (preset `bench`), makes the fixtures, runs the
# micro-benchmarks and folva on a pseudo-terminal, prints the figures and
# writes them to build/bench/latest.md and build/bench/results.json. The
# record of results, bench/results.md, is kept by hand: its sections
# compare versions and tools, so a run never writes over it.
#
#   bench/run.sh [--with-million]
#
# Without --with-million the fixtures are of 1,000, 10,000 and 100,000
# entries and the run takes a few minutes; with it, 1,000,000 entries too
# (about a minute to make once, and a few more minutes to run).
set -euo pipefail

usage() { echo "usage: $0 [--with-million]"; }
million=0
for arg in "$@"; do
    case "$arg" in
    --with-million) million=1 ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        usage >&2
        exit 2
        ;;
    esac
done

cd "$(dirname "$0")/.."
out=build/bench
fixtures="$out/fixtures"
counts=(1000 10000 100000)
if [ "$million" = 1 ]; then
    counts+=(1000000)
fi

echo "== building (preset bench)"
cmake --preset bench >/dev/null
cmake --build --preset bench

echo "== fixtures in $fixtures"
bench/make_fixtures.sh "$fixtures" "${counts[@]}"

echo "== micro-benchmarks"
"$out/bench/micro_bench" --fixtures="$fixtures" \
    --benchmark_out="$out/micro.json" --benchmark_out_format=json | tee "$out/micro.txt"

echo "== folva on a pseudo-terminal"
dirs=()
for count in "${counts[@]}"; do
    dirs+=("$fixtures/$count")
done
# BENCH_RUNS=N: that many runs of each fixture, not the default for its size.
runs=()
if [ -n "${BENCH_RUNS:-}" ]; then
    runs=(--runs "$BENCH_RUNS")
fi
"$out/bench/program_bench" "${runs[@]}" --json "$out/program.json" --markdown "$out/program.md" \
    "${dirs[@]}" >/dev/null
# The same on two cores: folva, ls and the other tools alike.
two_cores=0
if command -v taskset >/dev/null && [ "$(nproc)" -gt 2 ]; then
    echo "== the same on two cores (taskset -c 0,1)"
    taskset -c 0,1 "$out/bench/program_bench" "${runs[@]}" --json "$out/program-2cores.json" \
        --markdown "$out/program-2cores.md" "${dirs[@]}" >/dev/null
    two_cores=1
fi

# ---- Machine notes and the two result files.
echo "== bytes with names in colour"
bench/make_colour_fixture.sh "$fixtures/colours"
"$out/bench/colour_bytes" "$fixtures/colours" >"$out/colours.md"

when="$(date -u '+%Y-%m-%d %H:%M UTC')"
cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
cores="$(nproc)"
memory="$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
kernel="$(uname -srm)"
# shellcheck disable=SC2012 # the version of the listing program, not a listing
ls_version="$(ls --version | head -1)"
compiler="$(g++ --version | head -1)"
filesystem="$(df -PT "$fixtures" | awk 'NR == 2 { print $2 }')"
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
if [ -n "$(git status --porcelain -- src 2>/dev/null)" ]; then
    commit="$commit (with uncommitted changes in src/)"
fi

{
    echo "# folva benchmark results"
    echo
    echo "Made by \`bench/run.sh$([ "$million" = 1 ] && echo ' --with-million')\` on $when, folva at $commit."
    echo
    echo "Machine: $cpu, $cores cores, $memory; $kernel; fixtures on $filesystem;"
    echo "$ls_version; $compiler, release build (-O2)."
    echo
    echo "### folva on a pseudo-terminal"
    echo
    cat "$out/program.md"
    echo
    if [ "$two_cores" = 1 ]; then
        echo "### The same on two cores (\`taskset -c 0,1\`)"
        echo
        cat "$out/program-2cores.md"
        echo
    fi
    echo "### Bytes with names in colour"
    echo
    echo "folva on an 80x24 terminal with eight colours, in a directory of 240 mixed"
    echo "files (\`bench/make_colour_fixture.sh\`), by \`colour_bytes\`:"
    echo
    cat "$out/colours.md"
    echo
    echo "### Micro-benchmarks"
    echo
    echo "Google Benchmark's warning that its library was built for debugging concerns"
    echo "the packaged library only; the code measured is folva's release build."
    echo
    echo '```'
    cat "$out/micro.txt"
    echo '```'
} >"$out/latest.md"

json_text() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }
{
    echo "{"
    echo "  \"date\": $(json_text "$when"),"
    echo "  \"commit\": $(json_text "$commit"),"
    echo "  \"machine\": {\"cpu\": $(json_text "$cpu"), \"cores\": $cores," \
        "\"memory\": $(json_text "$memory"), \"kernel\": $(json_text "$kernel")," \
        "\"filesystem\": $(json_text "$filesystem"), \"ls\": $(json_text "$ls_version")," \
        "\"compiler\": $(json_text "$compiler")},"
    echo "  \"program\": $(cat "$out/program.json"),"
    echo "  \"micro\": $(cat "$out/micro.json")"
    echo "}"
} >"$out/results.json"

echo
cat "$out/program.md"
echo
echo "Written: $out/latest.md, $out/results.json"
