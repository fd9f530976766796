#!/usr/bin/env python3
"""The watcher a lab would write instead of tovu-headless, with Python's standard library only:
reads Tovu.bin in the current directory, looks at Meas.txt's modification time every 2 s, and when
it moved more than 59.96 s (either way) waits Idle, reads the count, the stamp and the values, and
writes them to Meas.dat as its 22-byte record. Each transfer or failure is a line on standard error.
bench/perf.sh measures its memory beside tovu-headless's. Usage: py_watcher.py"""
import os
import struct
import sys
import time

with open("Tovu.bin", "rb") as settings:
    record = settings.read(774)
meas_txt = os.path.join(record[0:256].decode().strip(" "), "Meas.txt")
meas_dat = os.path.join(record[256:512].decode().strip(" "), "Meas.dat")
idle = struct.unpack_from("<i", record, 768)[0] / 1000


def transfer():
    with open(meas_txt, encoding="latin-1") as meas:
        fields = meas.read().replace("\r", ",").replace("\n", ",").split(",")
    count = int(fields[0])
    if not 0 <= count <= 4:
        raise ValueError(f"count {count}")
    stamp = int(fields[1]) if count else 0
    values = [float(text) for text in fields[2:2 + count]] + [0.0] * (4 - count)
    fd = os.open(meas_dat, os.O_WRONLY | os.O_CREAT, 0o666)
    try:
        os.pwrite(fd, struct.pack("<hi4f", count, stamp, *values), 0)
    finally:
        os.close(fd)


def report(what):
    print(time.strftime("%H:%M:%S"), what, file=sys.stderr, flush=True)


last = None
while True:
    try:
        modified = os.stat(meas_txt).st_mtime
        if last is None or abs(modified - last) > 59.96:
            time.sleep(max(idle, 0))
            transfer()
            last = modified
            report("Reading transferred to " + meas_dat)
    except (OSError, ValueError, IndexError) as error:
        report(f"Transfer failed: {error}")
    time.sleep(2)
