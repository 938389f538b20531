#!/usr/bin/env python3
"""Writes the old ".graph" files of this folder byte by byte.

- v100_processed_without_nodes.graph: a version-100 file whose state marks
  its point map processed (bit 0x1), though no cell has a visibility node.
- v150_data_layers.graph: a version-150 file with a 3 by 2 point map, every
  cell filled with an empty visibility node and belonging to the object of
  its column in the data layer "Rooms" (key 7), and that layer's 'd'
  section with two objects and the column "Area".
"""
import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def f64(v):
    return struct.pack('<d', v)


def text(s):
    return i32(len(s)) + s.encode('ascii')


def header(version, state):
    # Versions 72 to 129: magic, version, state; no view class or options.
    return b'grf' + i32(version) + i32(state)


def properties():
    return b'x' + i32(0) * 7


def point_map(version, rows, cols, nodes, layer_key):
    out = b'p' + f64(1.0) + i32(rows) + i32(cols) + i32(rows * cols)
    out += f64(0.5) + f64(0.5)            # centre of cell (0, 0)
    out += i32(0) + i32(0)                # no old measures, no value slots
    for i in range(rows * cols):
        out += i32(0x2) + i32(-1) + i32(0)    # filled, no record, misc
        out += struct.pack('<hh', -1, -1)     # no merge partner
        out += bytes([1 if nodes else 0])
        if nodes:
            out += b'\0\0\0' * 32             # 32 empty bins
            out += i32(0) + i32(-1) + b'\0' * 24  # its per-point record
        if layer_key >= 0:
            out += i32(1) + i32(layer_key) + i32(i // rows)
        else:
            out += i32(0)
        if version >= 110:
            out += i32(0)                     # no dropped values
    return out


def data_layers():
    out = b'd' + i32(0) + i32(1)
    out += i32(7) + text('Rooms') + i32(-1) + i32(2)
    for key, name, area in ((0, 'A', 10.0), (1, 'B', 20.0)):
        out += i32(key) + text(name) + i32(1) + f64(area) + f64(0.0) + f64(0.0)
    out += i32(1) + text('Area')
    return out


def main(folder):
    files = {
        'v100_processed_without_nodes.graph':
            header(100, 0x1) + properties() + point_map(100, 2, 3, False, -1),
        'v150_data_layers.graph':
            header(150, 0) + properties() + point_map(150, 3, 2, True, 7) + data_layers(),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
