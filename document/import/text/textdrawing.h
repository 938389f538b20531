#pragma once

#include <istream>

#include "foundation/communicator.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// Reads a plain-text drawing into one unnamed layer of a new drawing file
// set. The file is a list of blocks, each a "begin polygon" or "begin
// polyline" line, coordinate lines "x y" and an "end" line; "#" starts a
// comment line. Two passes over the stream: the first counts the points and
// takes their extent (the set's region and the layer's grid), the second
// makes the shapes. A block of three or more points is a polygon (closed)
// or polyline (open), of two a line, of fewer nothing; a block left open at
// the end of the file is dropped. Cost is linear in the file.
//
// Throws pstring::exception 4099 for a coordinate line that does not begin
// with a number (a "begin" line inside a block among them), pexception 4099
// for a non-finite coordinate, Communicator::CancelledException when the
// communicator (may be null) is found cancelled, and std::bad_alloc or
// pexception when memory runs out; the caller then discards the set.
void addTextDrawingLayer(std::istream& stream, SpacePixelGroup<ShapeMap>& set, Communicator* comm);
