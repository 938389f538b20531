/*
 * Keeps one point's record as raw four-byte slots and works out measures from them on request.
 * isIntSlot is the table of slot types that the constructor and the plain-slot path of getMeasure
 * follow, while read copies bits uninterpreted. The derived measures pick int or float access
 * themselves, so their choices must agree with that table.
 */
#include "vga/attrbody.h"

#include <cmath>
#include <cstring>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"

namespace {

// Slots that hold ints; every other slot holds a float.
bool isIntSlot(int i)
{
   switch (i) {
   case 0:
   case 1:
   case 2:
   case 3:
   case 4:
   case 9:
   case 13:
   case 15:
   case 16:
   case 19:
      return true;
   default:
      return false;
   }
}

// An undefined result (0/0, the log of 0) is stored as "no value".
double definedOrNone(double value) { return std::isfinite(value) ? value : -1.0; }

} // namespace

AttrBody::AttrBody()
{
   // Each slot needs -1 in its own type: the bits of int -1, read as a float, are a NaN.
   for (int i = 0; i < SLOT_COUNT; i++) {
      if (isIntSlot(i)) {
         setIntSlot(i, -1);
      } else {
         setFloatSlot(i, -1.0f);
      }
   }
}

int AttrBody::intSlot(int i) const
{
   int value;
   std::memcpy(&value, &m_slots[static_cast<size_t>(i)], sizeof(value));
   return value;
}

float AttrBody::floatSlot(int i) const
{
   float value;
   std::memcpy(&value, &m_slots[static_cast<size_t>(i)], sizeof(value));
   return value;
}

void AttrBody::setIntSlot(int i, int value)
{
   std::memcpy(&m_slots[static_cast<size_t>(i)], &value, sizeof(value));
}

void AttrBody::setFloatSlot(int i, float value)
{
   std::memcpy(&m_slots[static_cast<size_t>(i)], &value, sizeof(value));
}

void AttrBody::read(std::istream& stream, int count)
{
   if (count < 0) {
      throw pexception(pexception::STREAM_READ);
   }
   m_key = binaryio::read<int32_t>(stream);
   m_second = binaryio::read<int32_t>(stream);
   for (auto& byte : m_carried) {
      byte = binaryio::read<uint8_t>(stream);
   }
   // With count 27, 25 slots are kept and the last 8 bytes skipped; with count 20, slots 20 to 24
   // keep what they held before.
   int kept = count < SLOT_COUNT ? count : SLOT_COUNT;
   for (int i = 0; i < kept; i++) {
      m_slots[static_cast<size_t>(i)] = binaryio::read<uint32_t>(stream);
   }
   binaryio::checkCount(stream, static_cast<uint64_t>(count - kept), 4);
   binaryio::skip(stream, static_cast<uint64_t>(count - kept) * 4u);
}

double AttrBody::getMeasure(int code) const
{
   const double k = intSlot(1);
   const double t = intSlot(4);
   switch (code) {
   case 101:
      return k < 2 ? -1.0 : definedOrNone(t / (k - 1.0));
   case 102:
      return k < 3 ? -1.0 : definedOrNone((t / (k - 1.0) - 1.0) * 2.0 / (k - 2.0));
   case 103:
      return k < 3 ? -1.0
                   : definedOrNone((t / (k - 1.0) - 1.0) * 2.0 / (rraDenominator(k) * (k - 2.0)));
   // The reciprocal of 103: k = 4 and t = 5 give 2 there and 0.5 here. At t = k - 1 the divisor
   // would be 0.
   case 104:
      return (k < 3 || k >= t)
                 ? -1.0
                 : definedOrNone(rraDenominator(k) * (k - 2.0) / ((t / (k - 1.0) - 1.0) * 2.0));
   // At t = k the divisor would be log 1 = 0, and a smaller t has no finite logarithm here.
   case 105:
      return (k < 3 || k >= t) ? -1.0
                               : definedOrNone(std::log((k - 2.0) / 2.0) / std::log(t - k + 1.0));
   case 107: {
      double v0 = intSlot(0);
      return v0 <= 0 ? -1.0 : definedOrNone(floatSlot(17) / v0);
   }
   case 108: {
      double v19 = intSlot(19);
      return v19 < 2 ? -1.0 : definedOrNone(floatSlot(18) / (v19 - 1.0));
   }
   case 109: {
      double v18 = floatSlot(18);
      return (v18 < 0 || t <= 0) ? -1.0 : definedOrNone(std::log(v18 + 1.0) / t);
   }
   case 110: {
      double v19 = intSlot(19);
      if (v19 < 2) {
         return -1.0;
      }
      double v18 = floatSlot(18);
      double v21 = floatSlot(21);
      // Cut off at 0, so that a negative difference cannot pass for the -1 of an undefined
      // measure.
      return v18 <= v21 ? 0.0 : definedOrNone((v18 - v21) / v19);
   }
   case 111: {
      double v20 = floatSlot(20);
      double v22 = floatSlot(22);
      if (v20 < 0) {
         return -1.0;
      }
      return v20 <= v22 ? 0.0 : definedOrNone(v20 - v22);
   }
   case 112: {
      double v19 = intSlot(19);
      return v19 < 2 ? -1.0 : definedOrNone(floatSlot(23) / (v19 - 1.0));
   }
   default:
      break;
   }
   // A code without a case above, such as 106, gives a value only if it is a slot number.
   if (code < 0 || code >= SLOT_COUNT) {
      return -1.0;
   }
   return isIntSlot(code) ? static_cast<double>(intSlot(code))
                          : definedOrNone(static_cast<double>(floatSlot(code)));
}

// k must not be 1 or 2, where the divisor is 0; getMeasure rules both out first. For k = 4 the
// logarithm term vanishes, leaving 2 / (3 * 2) = 1/3.
double rraDenominator(double k)
{
   return ((std::log2((k + 2.0) / 3.0) - 1.0) * k + 1.0) * 2.0 / ((k - 1.0) * (k - 2.0));
}
