#!/usr/bin/python3
"""Writes a drawing that mixes every entity kind the DXF reader takes with
block inserts of every sort: nested three deep, scaled, rotated, mirrored,
arrayed, and using blocks that the BLOCKS section defines only after them.

The reader's tests run it with the Debian python3-ezdxf
(/usr/bin/python3 make_mixed_dxf.py OUT.dxf) and compare the reading with
GDAL's. Each kind of thing sits on a layer of its own, so that a difference
names what it is. Block content is on layer "0" and so takes the layer of
the insert that places it. Exit status 3: ezdxf is not installed.
"""

import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def add_blocks(doc):
    # Created, and so written, before the blocks they insert.
    outer = doc.blocks.new(name="OUTER")
    outer.add_line((0, 0), (4, 0), dxfattribs={"layer": "0"})
    outer.add_arc((2, 0), 1, 0, 180, dxfattribs={"layer": "0"})
    outer.add_blockref("MIDDLE", (5, 0), dxfattribs={"layer": "0", "rotation": 90})

    middle = doc.blocks.new(name="MIDDLE")
    middle.add_lwpolyline([(0, 0), (1, 0), (1, 1), (0, 1)], close=True,
                          dxfattribs={"layer": "0"})
    middle.add_circle((0.5, 0.5), 0.25, dxfattribs={"layer": "0"})
    middle.add_blockref("LEAF", (2, 0), dxfattribs={"layer": "0", "xscale": 2, "yscale": 2})

    leaf = doc.blocks.new(name="LEAF")
    leaf.add_line((0, 0), (0.5, 0.25), dxfattribs={"layer": "0"})
    leaf.add_polyline2d([(0, 0), (0.25, 0.5), (0.5, 0)], dxfattribs={"layer": "0"})
    leaf.add_point((0.1, 0.1), dxfattribs={"layer": "0"})

    door = doc.blocks.new(name="DOOR", base_point=(1, 1))
    door.add_line((1, 1), (1, 2), dxfattribs={"layer": "0"})
    door.add_arc((1, 1), 1, 0, 90, dxfattribs={"layer": "0"})

    desk = doc.blocks.new(name="DESK")
    desk.add_line((0, 0), (1.5, 0), dxfattribs={"layer": "0"})
    desk.add_circle((0.75, 0.5), 0.2, dxfattribs={"layer": "0"})


def add_entities(doc):
    msp = doc.modelspace()
    msp.add_point((1, 2), dxfattribs={"layer": "point"})
    msp.add_line((0, 0), (10, 0.5), dxfattribs={"layer": "line"})
    msp.add_polyline2d([(20, 0), (22, 1), (24, 0)], dxfattribs={"layer": "polyline"})
    closed = msp.add_polyline2d([(30, 0), (32, 0), (32, 2)], dxfattribs={"layer": "polygon"})
    closed.close(True)
    msp.add_lwpolyline([(40, 0), (41, 1), (42, 0.5)], dxfattribs={"layer": "lwpolyline"})
    msp.add_lwpolyline([(50, 0), (51, 0), (51, 1)], close=True, dxfattribs={"layer": "lwpolygon"})
    msp.add_arc((60, 0), 2, 30, 300, dxfattribs={"layer": "arc"})
    msp.add_circle((70, 0), 1.5, dxfattribs={"layer": "circle"})
    msp.add_open_spline([(80, 0), (81, 2), (83, 2), (84, 0)], degree=3,
                        dxfattribs={"layer": "spline"})
    # A door swing mirrored in the CAD program: drawn in a turned-over
    # object system.
    msp.add_arc((-90, 0), 1, 0, 90, dxfattribs={"layer": "mirroredarc", "extrusion": (0, 0, -1)})
    msp.add_circle((-95, 0), 0.5, dxfattribs={"layer": "mirroredcircle", "extrusion": (0, 0, -1)})
    msp.add_lwpolyline([(-100, 0), (-101, 0), (-101, 1)],
                       dxfattribs={"layer": "mirroredlwpolyline", "extrusion": (0, 0, -1)})

    msp.add_blockref("OUTER", (100, 0), dxfattribs={"layer": "nested"})
    msp.add_blockref("OUTER", (100, 20), dxfattribs={"layer": "nestedturned", "rotation": 30,
                                                     "xscale": 1.5, "yscale": 1.5})
    msp.add_blockref("OUTER", (100, 40), dxfattribs={"layer": "nestedmirrored", "xscale": -1})
    msp.add_blockref("DOOR", (120, 0), dxfattribs={"layer": "door", "rotation": 45})
    msp.add_blockref("DOOR", (125, 0), dxfattribs={"layer": "doormirrored", "xscale": -1,
                                                   "rotation": 90})
    msp.add_blockref("DESK", (130, 0), dxfattribs={"layer": "deskstretched", "xscale": 2,
                                                   "yscale": 1})
    grid = msp.add_blockref("DESK", (140, 0), dxfattribs={"layer": "deskarray", "rotation": 30})
    grid.grid(size=(2, 3), spacing=(4, 3))


def main():
    out = sys.argv[1]
    doc = ezdxf.new("R2000")
    add_blocks(doc)
    add_entities(doc)
    doc.saveas(out)
    with open(out) as f:
        text = f.read()
    # The nested blocks really are used before they are defined.
    if not text.index("\nOUTER\n") < text.index("\nMIDDLE\n") < text.index("\nLEAF\n"):
        sys.exit("the blocks are not in the order they were made")


main()
