#!/usr/bin/env python3
"""Writes the line-index fixtures, byte by byte from the record layout, so
that the reader and writer are checked against bytes they did not make."""
import struct


def text(s):
    b = s.encode()
    return struct.pack('<I', len(b)) + b


def line(minx, miny, maxx, maxy, rises, forward):
    return struct.pack('<4dBB6x', minx, miny, maxx, maxy, rises, forward)


def keyed(key, ln, test):
    return struct.pack('<i', key) + ln + struct.pack('<I4x', test)


def region(minx, miny, maxx, maxy):
    return struct.pack('<4d', minx, miny, maxx, maxy)


# Version 100 and later: what the writer produces for a two-line index.
v100 = (text('walls') + b'\x00' + struct.pack('<I', 0xff336699) + region(0, 0, 4, 2) +
        struct.pack('<iii', 2, 1, 1) + struct.pack('<I', 2) +
        keyed(0, line(0, 0, 4, 2, 1, 1), 0) + keyed(1, line(1, 0, 3, 2, 1, 0), 7))

# Version 99: plain lines, numbered in file order on reading.
v99 = (text('old') + b'\x01' + struct.pack('<I', 0xff0000ff) + region(0, 0, 10, 10) +
       struct.pack('<ii', 2, 2) + struct.pack('<I', 3) +
       line(1, 1, 9, 9, 1, 1) + line(1, 1, 9, 9, 0, 1) + line(2, 6, 8, 6, 1, 0))

# Version 79: no name, shown flag or colour; coordinates are fractions of
# the region.
v79 = (region(10, 20, 30, 60) + struct.pack('<ii', 3, 3) + struct.pack('<I', 1) +
       line(0.25, 0.5, 0.75, 1.0, 0, 0))

for name, data in (('lineindex_v100.bin', v100), ('lineindex_v99.bin', v99), ('lineindex_v79.bin', v79)):
    with open(name, 'wb') as f:
        f.write(data)
