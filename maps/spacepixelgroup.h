#pragma once

#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// A named, owning list of drawing layers (T = ShapeMap: one drawing file
// set) or of such sets (T = SpacePixelGroup<ShapeMap>: the document's
// drawing). New items are appended; the order is the order of import.
template <class T>
class SpacePixelGroup : public pqvector<T>
{
public:
   pstring m_name;
   // The item the drawing iteration is at; -1 when none.
   int m_current = -1;
   // Extent of the layers, or of all sets; all zero while empty.
   Rect2f m_region;

   explicit SpacePixelGroup(const pstring& name = pstring()) : m_name(name) {}
   SpacePixelGroup(const SpacePixelGroup& other) = default;
   SpacePixelGroup& operator=(const SpacePixelGroup& other) = default;
   virtual ~SpacePixelGroup() = default;

   // Groups compare by nothing: they are only ever appended, never sorted.
   friend bool operator==(const SpacePixelGroup& a, const SpacePixelGroup& b) { return &a == &b; }
   friend bool operator<(const SpacePixelGroup&, const SpacePixelGroup&) { return false; }
   friend bool operator>(const SpacePixelGroup&, const SpacePixelGroup&) { return false; }

   // Whether a set holds at least one shown layer.
   bool hasShownLayer() const
   {
      for (size_t i = 0; i < this->size(); i++) {
         if (this->at(i).show) {
            return true;
         }
      }
      return false;
   }

   // The drawing iteration over every shown layer of every set (T a set):
   // prepares each shown layer's draw list for region (or for the drawing's
   // region, or the set's, when region is null) and positions the group at
   // the first set with a shown layer, at that set's first shown layer.
   void startShapeIteration(const Rect2f& region)
   {
      m_current = -1;
      for (size_t k = this->size(); k-- > 0;) {
         T& set = this->at(k);
         if (!set.hasShownLayer()) {
            continue;
         }
         m_current = static_cast<int>(k);
         set.m_current = -1;
         for (size_t j = set.size(); j-- > 0;) {
            auto& layer = set.at(j);
            if (!layer.show) {
               continue;
            }
            set.m_current = static_cast<int>(j);
            if (!region.isNull()) {
               layer.setDrawingRegion(region);
            } else if (!m_region.isNull()) {
               layer.setDrawingRegion(m_region);
            } else {
               layer.setDrawingRegion(set.m_region);
            }
         }
      }
   }

   // Steps to the next shape of the iteration; false once every shown layer
   // of every set is used up. The shape is read from the current layer.
   bool findNextShape(bool& newLayer)
   {
      while (m_current >= 0 && static_cast<size_t>(m_current) < this->size()) {
         T& set = this->at(static_cast<size_t>(m_current));
         while (set.m_current >= 0 && static_cast<size_t>(set.m_current) < set.size()) {
            if (set.at(static_cast<size_t>(set.m_current)).advanceDrawingCursor(newLayer)) {
               return true;
            }
            int next = set.m_current + 1;
            while (static_cast<size_t>(next) < set.size() &&
                   !set.at(static_cast<size_t>(next)).show) {
               next++;
            }
            set.m_current = static_cast<size_t>(next) < set.size() ? next : -1;
         }
         int nextSet = m_current + 1;
         while (static_cast<size_t>(nextSet) < this->size() &&
                !this->at(static_cast<size_t>(nextSet)).hasShownLayer()) {
            nextSet++;
         }
         m_current = static_cast<size_t>(nextSet) < this->size() ? nextSet : -1;
      }
      m_current = -1;
      return false;
   }

   // The layer the iteration is at (T a set); valid after findNextShape
   // returned true.
   auto& currentLayer()
   {
      T& set = this->at(static_cast<size_t>(m_current));
      return set.at(static_cast<size_t>(set.m_current));
   }
};
