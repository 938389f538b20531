#pragma once

#include <cstdint>
#include <istream>

#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "foundation/pmemvec.h"

// The data layers of very old files: objects with a name, a location and a
// value per column, whose extent was the grid points that named them. Only
// read, to be turned into data maps.
class DataObject
{
public:
   int32_t m_key = -1;
   pstring m_name;
   Point2f m_location;
   pvector<double> m_values;

   void read(std::istream& stream, int version);
};

class DataLayer
{
public:
   int32_t m_key = -1;
   pstring m_name;
   int32_t m_unused = -1;
   prefvec<DataObject> m_objects;
   prefvec<pstring> m_columnNames;

   // Empties the objects and column names first; a damaged layer throws
   // pexception 2.
   void read(std::istream& stream, int version);
};

class DataLayers
{
public:
   int32_t m_unused = 0;
   prefvec<DataLayer> m_layers;

   void read(std::istream& stream, int version);
};
