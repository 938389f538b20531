#pragma once

// Two values and a flip index that names the active one: the pair of
// frontiers of a breadth-first search. The items of the active frontier are
// taken one by one, what they reach goes to the other, and when the active
// one runs empty the two swap roles by flip(), without copying either.

#include <cstdint>

template <class T>
class pflipper
{
protected:
   T m_values[2];
   int16_t m_flip = 0;

public:
   pflipper() = default;
   // The values are assigned from the source's, so a pvector's current
   // index is not carried over.
   pflipper(const pflipper& source) : m_values(), m_flip(source.m_flip)
   {
      m_values[0] = source.m_values[0];
      m_values[1] = source.m_values[1];
   }
   pflipper& operator=(const pflipper& source)
   {
      if (this != &source) {
         m_values[0] = source.m_values[0];
         m_values[1] = source.m_values[1];
         m_flip = source.m_flip;
      }
      return *this;
   }
   virtual ~pflipper() = default;

   T& active() { return m_values[m_flip]; }
   const T& active() const { return m_values[m_flip]; }
   T& other() { return m_values[1 - m_flip]; }
   const T& other() const { return m_values[1 - m_flip]; }
   void flip() { m_flip = static_cast<int16_t>(1 - m_flip); }
};
