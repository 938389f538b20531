#!/usr/bin/python3
"""Writes the DXF drawings that the reader's tests compare with GDAL.

Run from this folder with the Debian python3-ezdxf (/usr/bin/python3); the
outputs are checked in, so the tests need no Python. The drawings hold what
CAD programs write: several layers (names differing only in case among
them), every entity kind the reader takes, a kind it skips, and nested block
inserts with scale, rotation and mirroring. Block content is on layer "0",
so that it takes the layer of the insert that places it.
"""

import ezdxf


def add_blocks(doc, with_r2000_kinds):
    unit = doc.blocks.new(name="UNIT")
    unit.add_line((0, 0), (2, 0), dxfattribs={"layer": "0"})
    unit.add_line((2, 0), (2, 1), dxfattribs={"layer": "0"})
    unit.add_arc((1, 1), 0.5, 0, 90, dxfattribs={"layer": "0"})
    unit.add_circle((0.5, 0.5), 0.25, dxfattribs={"layer": "0"})
    if with_r2000_kinds:
        unit.add_lwpolyline([(0, 0), (0, 1), (-1, 1)], dxfattribs={"layer": "0"})
    else:
        unit.add_polyline2d([(0, 0), (0, 1), (-1, 1)], dxfattribs={"layer": "0"})

    pair = doc.blocks.new(name="PAIR")
    pair.add_blockref("UNIT", (0, 0), dxfattribs={"layer": "0"})
    pair.add_blockref("UNIT", (5, 0), dxfattribs={"layer": "0", "rotation": 90,
                                                   "xscale": 2, "yscale": 2})
    pair.add_line((0, -1), (5, -1), dxfattribs={"layer": "0"})


def add_entities(doc, with_r2000_kinds):
    msp = doc.modelspace()
    for name in ["walls", "Doors", "furniture", "notes"]:
        doc.layers.add(name)
    doc.layers.add("unused")

    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "walls"})
    msp.add_line((10, 0), (10, 7.5), dxfattribs={"layer": "walls"})
    msp.add_line((0.125, 3.3), (-4.75, 12.0625), dxfattribs={"layer": "walls"})
    msp.add_text("skipped", dxfattribs={"layer": "notes"}).set_placement((1, 1))
    msp.add_line((3, 3), (4, 5), dxfattribs={"layer": "walls"})
    closed = msp.add_polyline2d([(20, 0), (25, 0), (25, 4), (20, 4)],
                                dxfattribs={"layer": "Doors"})
    closed.close(True)
    msp.add_polyline2d([(30, 0), (31, 2), (33, 2.5)], dxfattribs={"layer": "Doors"})
    if with_r2000_kinds:
        msp.add_lwpolyline([(40, 0), (42, 1), (44, 0)], dxfattribs={"layer": "doors"})
        lw = msp.add_lwpolyline([(50, 0), (52, 0), (52, 2)], dxfattribs={"layer": "doors"})
        lw.closed = True
        msp.add_open_spline([(60, 0), (61, 2), (63, 2), (64, 0)], degree=3,
                            dxfattribs={"layer": "furniture"})
    msp.add_arc((70, 0), 3, 30, 120, dxfattribs={"layer": "furniture"})
    msp.add_arc((80, 0), 2, 350, 10, dxfattribs={"layer": "furniture"})
    msp.add_circle((90, 5), 1.5, dxfattribs={"layer": "furniture"})
    msp.add_point((95, 5), dxfattribs={"layer": "furniture"})

    msp.add_blockref("UNIT", (100, 0), dxfattribs={"layer": "walls"})
    msp.add_blockref("UNIT", (110, 0), dxfattribs={"layer": "walls", "rotation": 45})
    msp.add_blockref("UNIT", (120, 0), dxfattribs={"layer": "walls", "xscale": -1})
    msp.add_blockref("UNIT", (130, 0), dxfattribs={"layer": "walls", "yscale": -1})
    msp.add_blockref("UNIT", (140, 0), dxfattribs={"layer": "walls", "xscale": 3,
                                                    "yscale": 3, "rotation": -30})
    msp.add_blockref("PAIR", (100, 20), dxfattribs={"layer": "furniture"})
    msp.add_blockref("PAIR", (130, 20), dxfattribs={"layer": "furniture", "rotation": 180,
                                                     "xscale": -1, "yscale": -1})


def add_extras(doc):
    """What CAD programs also write, one kind per layer named for it: GDAL
    reads all of it; the comparison test lists what our reader leaves out."""
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "plain"})
    msp.add_text("label", dxfattribs={"layer": "text"}).set_placement((0, 5))
    msp.add_mtext("paragraph", dxfattribs={"layer": "mtext", "insert": (0, 6)})
    msp.add_ellipse((0, 10), major_axis=(2, 0), ratio=0.5, dxfattribs={"layer": "ellipse"})
    hatch = msp.add_hatch(color=1, dxfattribs={"layer": "hatch"})
    hatch.paths.add_polyline_path([(0, 20), (2, 20), (2, 22)], is_closed=True)
    msp.add_solid([(0, 30), (2, 30), (2, 32)], dxfattribs={"layer": "solid"})
    msp.add_3dface([(0, 40, 0), (2, 40, 0), (2, 42, 0)], dxfattribs={"layer": "face"})
    msp.add_lwpolyline([(0, 50, 1), (2, 50, 0), (2, 52, 0)], format="xyb",
                       dxfattribs={"layer": "bulge"})

    based = doc.blocks.new(name="BASED", base_point=(5, 5))
    based.add_line((5, 5), (6, 5), dxfattribs={"layer": "0"})
    msp.add_blockref("BASED", (0, 60), dxfattribs={"layer": "basepoint"})

    own = doc.blocks.new(name="OWN")
    own.add_line((0, 0), (1, 1), dxfattribs={"layer": "fixtures"})
    msp.add_blockref("OWN", (0, 70), dxfattribs={"layer": "ownlayer"})

    cell = doc.blocks.new(name="CELL")
    cell.add_line((0, 0), (1, 0), dxfattribs={"layer": "0"})
    cell.add_arc((0, 0), 1, 0, 90, dxfattribs={"layer": "0"})
    grid = msp.add_blockref("CELL", (0, 80), dxfattribs={"layer": "minsert"})
    grid.grid(size=(2, 2), spacing=(10, 10))
    msp.add_blockref("CELL", (0, 100), dxfattribs={"layer": "stretched", "xscale": 2, "yscale": 1})
    tagged = msp.add_blockref("CELL", (0, 110), dxfattribs={"layer": "tagged"})
    tagged.add_attrib("ROOM", "kitchen", (0, 111), dxfattribs={"layer": "tagged"})


def main():
    for version, name, r2000 in [("R2000", "plan_r2000.dxf", True), ("R12", "plan_r12.dxf", False)]:
        doc = ezdxf.new(version)
        add_blocks(doc, r2000)
        add_entities(doc, r2000)
        doc.saveas(name)
    extras = ezdxf.new("R2000")
    add_extras(extras)
    extras.saveas("extras_r2000.dxf")


if __name__ == "__main__":
    main()
