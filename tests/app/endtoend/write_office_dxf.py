"""Writes the DXF plan of a small office, 12 by 8 metres: a corridor across
the middle with two rooms below and two above, each entered by a door from
the corridor, and a desk block in the lower left room."""
import os
import sys

import ezdxf


def main(path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    doc = ezdxf.new("R2000")
    doc.layers.add("Walls")
    doc.layers.add("Furniture")
    space = doc.modelspace()
    walls = {"layer": "Walls"}
    space.add_lwpolyline([(0, 0), (12, 0), (12, 8), (0, 8)], close=True, dxfattribs=walls)
    # The corridor's lower wall, with doors into both lower rooms.
    for start, end in [((0, 3), (4.5, 3)), ((5.5, 3), (9.5, 3)), ((10.5, 3), (12, 3))]:
        space.add_line(start, end, dxfattribs=walls)
    # The corridor's upper wall, with doors into both upper rooms.
    for start, end in [((0, 4.5), (2, 4.5)), ((3, 4.5), (8, 4.5)), ((9, 4.5), (12, 4.5))]:
        space.add_line(start, end, dxfattribs=walls)
    # The walls between the rooms.
    space.add_line((8, 0), (8, 3), dxfattribs=walls)
    space.add_line((6, 4.5), (6, 8), dxfattribs=walls)
    space.add_lwpolyline([(1, 0.8), (3, 0.8), (3, 1.6), (1, 1.6)], close=True,
                         dxfattribs={"layer": "Furniture"})
    doc.saveas(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: write_office_dxf.py OUTPUT.dxf")
    main(sys.argv[1])
