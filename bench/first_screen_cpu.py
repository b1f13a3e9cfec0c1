#!/usr/bin/env python3
"""CPU time to the first screen, several builds of folva and the other tools
side by side, run in turn on the same directory so that a machine whose speed
drifts from minute to minute slows them alike.

    bench/first_screen_cpu.py [--runs N] [--cores LIST] DIR NAME=PROGRAM...

Each NAME=PROGRAM is a folva build (`after=build/folva`, `before=/tmp/old/folva`)
or, as NAME alone, another tool on PATH (`nnn`). Every run starts each in turn
on an 80x24 pseudo-terminal (TERM=xterm, LC_ALL=C) and reads the CPU time of
the process, all its threads, living and ended, once its first screen is
complete: for folva when its title row has come and 150 ms pass without a
byte, for another tool 300 ms without a byte once 300 bytes have come. The
first run of each is not counted. --cores runs every program under
`taskset -c LIST`. Medians, least and most of the runs, and the wall time to
the last byte of the first screen, are printed.
"""
import argparse
import ctypes
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import termios
import time

libc = ctypes.CDLL(None, use_errno=True)


def process_cpu_ms(pid):
    clock = ctypes.c_int()
    if libc.clock_getcpuclockid(pid, ctypes.byref(clock)) != 0:
        return float("nan")
    return time.clock_gettime(clock.value) * 1000


def first_screen(argv, env, title, quiet):
    """(CPU ms, wall ms to the last byte) of argv's first screen."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    name = os.ttyname(slave)
    path = shutil.which(argv[0])
    start = time.monotonic()
    # A session of its own, the terminal opened in it as its controlling one.
    pid = os.posix_spawn(path, argv, env, setsid=True, file_actions=[
        (os.POSIX_SPAWN_CLOSE, 0), (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
        (os.POSIX_SPAWN_CLOSE, slave), (os.POSIX_SPAWN_CLOSE, master)])
    os.close(slave)
    seen = b""
    last = start
    while time.monotonic() - start < 600:
        ready, _, _ = select.select([master], [], [], quiet)
        if ready:
            try:
                seen += os.read(master, 1 << 16)
            except OSError:
                break
            last = time.monotonic()
        elif (title in seen) if title else len(seen) > 300:
            break
    cpu = process_cpu_ms(pid)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(master)
    return cpu, (last - start) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cores", default="")
    parser.add_argument("dir")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    env = dict(os.environ, TERM="xterm", LC_ALL="C", FOLVA_TRASH="never")
    env.pop("LS_COLORS", None)
    env.pop("TERMINFO", None)
    programs = []
    for spec in args.programs:
        label, _, program = spec.partition("=")
        folva = bool(program)
        program = program or label
        if shutil.which(program) is None:
            print(f"{label}: not installed", file=sys.stderr)
            continue
        argv = [os.path.abspath(program) if folva else program, args.dir]
        if args.cores:
            argv = ["taskset", "-c", args.cores] + argv
        programs.append((label, argv, b"Folva:" if folva else b"", 0.15 if folva else 0.3))
    cpu = {label: [] for label, *_ in programs}
    wall = {label: [] for label, *_ in programs}
    for run in range(args.runs + 1):
        for label, argv, title, quiet in programs:
            used, waited = first_screen(argv, env, title, quiet)
            if run > 0:
                cpu[label].append(used)
                wall[label].append(waited)
    for label, *_ in programs:
        used = cpu[label]
        print(f"{label:8} CPU median {statistics.median(used):9.2f} ms (least {min(used):.2f}, "
              f"most {max(used):.2f}), first screen {statistics.median(wall[label]):.2f} ms")


if __name__ == "__main__":
    main()
