#!/usr/bin/env python3
"""Listens to what the application plays into a named pipe, at the pace of a sound card.

usage: output_listener.py PIPE LOG

The pipe carries 16-bit stereo at 44.1 kHz (the test's ALSA default converts to that). It is read no
faster than it would be played, so the application's audio thread waits on it as on a real device
instead of spinning. Every 50 ms of sound appends one character to LOG: "s" when a sample reaches
-60 dBFS, "." when all stay below. When the application closes the pipe, the next one to open it
is heard from where the log stands.
"""
import array
import os
import sys
import time

BYTES_PER_SECOND = 44100 * 2 * 2
BLOCK = 2205 * 2 * 2
THRESHOLD = 32

pipe, log_path = sys.argv[1], sys.argv[2]
with open(log_path, "a") as log:
    while True:
        fd = os.open(pipe, os.O_RDONLY)
        started, heard, pending = time.monotonic(), 0, b""
        while True:
            data = os.read(fd, BLOCK)
            if not data:
                break
            heard += len(data)
            pending += data
            while len(pending) >= BLOCK:
                samples = array.array("h", pending[:BLOCK])
                pending = pending[BLOCK:]
                log.write("s" if max(samples) >= THRESHOLD or -min(samples) >= THRESHOLD else ".")
            log.flush()
            ahead = heard / BYTES_PER_SECOND - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)
        os.close(fd)
