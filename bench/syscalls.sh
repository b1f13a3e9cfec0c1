#!/usr/bin/env bash
# Counts the system calls that look at files (status, extended attributes,
# link targets) which folva, ls and the other terminal file managers make to
# show a directory, per entry: each tool runs under `strace -f` on an 80x24
# pseudo-terminal (from script(1)) until its first screen, then quits.
#
#   bench/syscalls.sh FOLVA DIR
#
# DIR is best a fixture of its own: a tool that watches its directory reads
# it again when something else changes it meanwhile. The calls are tallied
# from the whole trace, not from `strace -c`, which leaves out the calls the
# installed strace has no name for (listxattrat, numbered 0x1d1, on strace
# 6.1).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 FOLVA DIR" >&2
    exit 2
fi
folva="$1"
dir="$(cd "$2" && pwd)"
entries=$(($(find "$dir" -mindepth 1 -maxdepth 1 | wc -l) + 2)) # with . and ..
trace="$(mktemp)"
trap 'rm -f "$trace"' EXIT

# The calls of a trace that look at files, by name: "name count" lines.
tally() {
    sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "$trace" |
        grep -E '^(statx|newfstatat|fstatat64|lstat|stat|fstat|.*xattr.*|syscall_0x1d[0-3]|readlink.*)$' |
        sed 's/^syscall_0x1d0$/getxattrat/; s/^syscall_0x1d1$/listxattrat/' |
        sort | uniq -c | awk '{ print $2, $1 }'
}

# run NAME QUIT-KEYS COMMAND...: the tool on a pseudo-terminal, given three
# seconds for its first screen, then the keys that quit it.
run() {
    local name="$1" quit="$2"
    shift 2
    rm -f "$trace"
    local command
    command="$(printf '%q ' "$@")"
    (
        sleep 3
        printf '%b' "$quit"
        sleep 2
    ) | timeout 30 script -qec "stty rows 24 cols 80; TERM=xterm strace -f -qq -o $trace -- $command" \
        /dev/null >/dev/null 2>&1 || true
    if [ ! -s "$trace" ]; then
        printf '| %s | (no trace) | |\n' "$name"
        return
    fi
    local calls per_file
    calls="$(tally | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')"
    per_file="$(tally | awk -v n="$entries" '{ total += $2 } END { printf "%.2f", total / n }')"
    printf '| %s | %s | %s |\n' "$name" "$per_file" "$calls"
}

echo "Calls that look at files, for the first screen of $dir ($entries entries with . and ..):"
echo
echo "| tool | per entry | the calls |"
echo "|---|---|---|"
run folva 'Q' "$folva" "$dir"
# ls -al is given its output to throw away: the calls are the same.
rm -f "$trace"
LC_ALL=C strace -f -qq -o "$trace" ls -al "$dir" >/dev/null
calls="$(tally | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')"
per_file="$(tally | awk -v n="$entries" '{ total += $2 } END { printf "%.2f", total / n }')"
printf '| ls -al | %s | %s |\n' "$per_file" "$calls"
for tool in nnn mc lf vifm; do
    command -v "$tool" >/dev/null || continue
    case "$tool" in
    mc) run mc '\e[21~' mc --nosubshell "$dir" ;;
    vifm) run vifm ':q\r' vifm "$dir" ;;
    *) run "$tool" 'q' "$tool" "$dir" ;;
    esac
done
