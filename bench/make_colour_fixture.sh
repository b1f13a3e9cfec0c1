#!/usr/bin/env bash
# Makes a directory of 240 mixed files for the colour benchmark: directories,
# programs, pictures, archives, texts and symbolic links, one kind after
# another in name order. Made once; an existing directory is kept.
set -euo pipefail
dir="$1"
[ -d "$dir" ] && exit 0
mkdir -p "$dir"
cd "$dir"
for i in $(seq -w 1 40); do
    mkdir "d$i"
    : >"run$i" && chmod 755 "run$i"
    : >"photo$i.jpg"
    : >"pack$i.tar.gz"
    : >"notes$i.txt"
done
for i in $(seq -w 1 20); do
    ln -s "notes$i.txt" "to-notes$i"
    ln -s "d$i" "to-d$i"
done
