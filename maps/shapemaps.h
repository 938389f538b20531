#pragma once

#include <cstdint>

#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/shapemap.h"

// An owning list of maps of one kind, one of which may be the displayed
// map (-1 when none).
template <class T>
class ShapeMaps : public prefvec<T>
{
public:
   int64_t displayedMap = -1;

   ShapeMaps() = default;
   ~ShapeMaps() override = default;

   int64_t getDisplayedMapIndex() const { return displayedMap; }

   // Appends a new empty map of the given name and type and displays it;
   // the map displayed before loses its selection.
   int64_t addMap(const pstring& name, int type)
   {
      T map(name, type);
      this->push_back(map);
      if (displayedMap != -1) {
         this->at(static_cast<size_t>(displayedMap)).clearSelection();
      }
      displayedMap = static_cast<int64_t>(this->size()) - 1;
      return displayedMap;
   }

   // The first map whose name equals the given one exactly, or -1.
   int64_t findMapIndex(const pstring& name) const
   {
      for (size_t i = 0; i < this->size(); i++) {
         if (this->at(i).getName() == name) {
            return static_cast<int64_t>(i);
         }
      }
      return -1;
   }

   void setDisplayedMap(int64_t index)
   {
      if (displayedMap != -1 && index != displayedMap) {
         this->at(static_cast<size_t>(displayedMap)).clearSelection();
      }
      displayedMap = index;
   }

   // Deletes the map at index (the container's exceptions for a bad
   // index) and keeps the displayed index on the same map, or on the last.
   void removeMap(int64_t index)
   {
      this->remove_at(static_cast<size_t>(index));
      if (displayedMap != -1 &&
          (displayedMap > index || displayedMap >= static_cast<int64_t>(this->size()))) {
         displayedMap--;
      }
   }
};
