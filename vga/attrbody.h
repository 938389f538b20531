#pragma once

#include <array>
#include <cstdint>
#include <istream>

// The per-point measures that files before version 160 kept beside each
// cell instead of an attribute table. Slots hold either an int or a float
// (four bytes each), as fixed by the measure that uses them.
class AttrBody
{
public:
   static constexpr int SLOT_COUNT = 25;

   int m_key = 0;
   int m_second = -1;
   std::array<uint8_t, 24> m_carried{};
   std::array<uint32_t, SLOT_COUNT> m_slots{};
   float m_weight = 0.5f;
   int m_spare1 = 0;
   int m_spare2 = 0;

   AttrBody();

   int intSlot(int i) const;
   float floatSlot(int i) const;
   void setIntSlot(int i, int value);
   void setFloatSlot(int i, float value);

   // Reads key, one int, 24 carried bytes and count 4-byte slots. Slots past
   // the record's 25 are read and dropped; a negative count is a damaged
   // record (pexception 2).
   void read(std::istream& stream, int count);

   // A legacy measure by its code: a slot, or one of the derived measures
   // 101 to 112. -1 where the measure is undefined.
   double getMeasure(int code) const;
};

// The d-value that normalises relative asymmetry into real relative
// asymmetry for a system of k nodes.
double rraDenominator(double k);
