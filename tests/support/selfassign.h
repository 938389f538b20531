#pragma once

// Assigns a value to itself through a second name, as code that aliases
// does, so that a test of self-assignment reads as one without the
// compiler warning of a plain `x = x`.
template <class T>
void assignToItself(T& value)
{
   T& same = value;
   value = same;
}
