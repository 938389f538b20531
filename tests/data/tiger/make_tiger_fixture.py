#!/usr/bin/env python3
"""Writes TGR99001.RT1, a small record-type-1 file laid out column by column
(228 characters a record, columns counted from 1 as the record layout does),
which both our reader and GDAL's read."""


def record(tlid, cfcc, name, from_lon, from_lat, to_lon, to_lat):
    r = [' '] * 228

    def put(column, text):
        r[column - 1:column - 1 + len(text)] = list(text)

    put(1, '1')
    put(2, '0000')
    put(6, '%10d' % tlid)
    put(20, name.ljust(30))
    put(56, cfcc.ljust(3))
    put(191, '%+010d' % from_lon)
    put(201, '%+09d' % from_lat)
    put(210, '%+010d' % to_lon)
    put(220, '%+09d' % to_lat)
    return ''.join(r)


RECORDS = [
    record(1001, 'A41', 'Main', -1500000, 37000000, -1499000, 37001000),
    record(1002, 'A15', 'Interstate 5', -122419415, 37774929, -122405000, 37780125),
    record(1003, 'H11', 'Creek', -122405000, 37780125, -122400000, 37790000),
    record(1004, 'B11', 'Railroad', -122400000, 37790000, -122390001, 37799999),
    record(1005, 'A41', 'Main', -1499000, 37001000, -1498000, 37000500),
    record(1006, 'F10', 'Boundary', -122390001, 37799999, -122380000, 37800000),
    record(1007, 'A63', 'Ramp', -999999, -1, 0, 999999),
    record(1008, 'B21', 'Siding', 179999999, -89999999, -179999999, 89999999),
]

if __name__ == '__main__':
    with open('TGR99001.RT1', 'w', newline='\r\n') as out:
        for r in RECORDS:
            out.write(r + '\n')
