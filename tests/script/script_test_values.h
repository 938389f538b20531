#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>

#include "foundation/pmemvec.h"
#include "foundation/pstring.h"
#include "maps/vemoerror.h"
#include "maps/vemoobj.h"

// Small builders and a printed form of values, so that the tests can state
// expected results as text: 3 (integer), 3.5f (float), true, 'a', none,
// [1, 'a'], (1, 2).
namespace scripttest {

inline VemoObj i(int32_t value)
{
   return VemoObj::makeInteger(value);
}

inline VemoObj f(double value)
{
   return VemoObj::makeFloat(value);
}

inline VemoObj b(bool value)
{
   return VemoObj::makeBoolean(value);
}

inline VemoObj s(const char* text)
{
   return VemoObj(pstring(text));
}

inline VemoObj kind(int32_t type)
{
   VemoObj value;
   value.type = type;
   return value;
}

inline VemoObj listOf(std::initializer_list<VemoObj> elements, int32_t type = VemoObj::LIST)
{
   VemoObj list(type);
   for (const VemoObj& element : elements) {
      list.listBody().push_back(element);
   }
   return list;
}

inline std::string show(const VemoObj& value)
{
   char number[64];
   switch (value.type) {
   case VemoObj::NONE:
      return "none";
   case VemoObj::BOOLEAN:
      return value.word.boolean ? "true" : "false";
   case VemoObj::INTEGER:
      std::snprintf(number, sizeof(number), "%d", value.word.integer);
      return number;
   case VemoObj::FLOAT: {
      // Printed the same way whatever the process locale.
      std::ostringstream text;
      writeGeneral(text, value.word.real, 17);
      return text.str() + "f";
   }
   case VemoObj::STRING:
      return std::string("'") + value.stringBody().c_str() + "'";
   case VemoObj::LIST:
   case VemoObj::TUPLE: {
      std::string text = value.type == VemoObj::LIST ? "[" : "(";
      for (size_t k = 0; k < value.listBody().size(); k++) {
         text += (k == 0 ? "" : ", ") + show(value.listBody()[k]);
      }
      return text + (value.type == VemoObj::LIST ? "]" : ")");
   }
   default:
      return std::string(value.describe().c_str());
   }
}

// The value a call gives, printed, or the message of the error it raised.
template <class Call>
std::string outcome(Call call)
{
   try {
      return show(call());
   }
   catch (const VemoError& error) {
      return std::string("error: ") + error.message.c_str();
   }
}

} // namespace scripttest
