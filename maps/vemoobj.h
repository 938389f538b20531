#pragma once

#include <cstdint>

class pstring;
template <class T>
class pvector;

// The value of the formula language, also carried by every attribute row as
// its mark. Strings, lists and tuples share one heap body between copies: the
// value word points at a separately allocated reference count and `body` at
// the body itself (a pstring for a string, a pvector<VemoObj> for a list or a
// tuple). The creator of such a value allocates both with the count at 1;
// every copy adds one and every release takes one, the last frees both.
// Copies are never bitwise: containers of VemoObj must construct, assign and
// destroy their elements.
class VemoObj
{
public:
   enum Type : int32_t {
      OPEN_BRACKET = 0x1,
      CLOSE_BRACKET = 0x2,
      OPEN_LIST_BRACKET = 0x4,
      OPEN_INDEX_BRACKET = 0x8,
      CLOSE_SQUARE_BRACKET = 0x10,
      COMMA = 0x20,
      NONE = 0x100,
      UNINITIALISED = 0x200,
      FUNCTION = 0x400,
      BOOLEAN = 0x1000,
      INTEGER = 0x4000,
      FLOAT = 0x8000,
      STRING = 0x10000,
      VARIABLE_REF = 0x20000,
      LIST_CONSTRUCTOR = 0x100000,
      TUPLE_CONSTRUCTOR = 0x300000,
      LIST = 0x400000,
      TUPLE = 0x500000,
      POINT_MAP = 0x2000000,
      SHAPE_MAP = 0x4000000,
      POINT_MAP_OBJECT = 0x3000000,
      SHAPE_MAP_OBJECT = 0x5000000,
      THIS = 0x10000000
   };

   // The bit that lists and tuples share; strings are the other shared kind.
   static constexpr int32_t LIST_BIT = 0x400000;
   // Set in the type word of a value that stands for one row of a map.
   static constexpr int32_t GRAPH_OBJECT_BIT = 0x1000000;

   union Word {
      bool boolean;
      int32_t integer;
      double real;
      int32_t* refCount;
   };

   Word word;
   // The shared body of a string, list or tuple, or the map of a graph value.
   void* body;
   int32_t type;

   VemoObj() : body(nullptr), type(NONE) { word.real = 0.0; }
   // Copies are made inline: the evaluator copies values at every step.
   VemoObj(const VemoObj& other) : word(other.word), body(other.body), type(other.type)
   {
      if (isShared()) {
         hold();
      }
      else if (!isKnownType(type)) {
         refuseUnknownType();
      }
   }
   VemoObj& operator=(const VemoObj& other)
   {
      if (this == &other) {
         return *this;
      }
      if (other.isShared()) {
         // Held before this value lets go, in case this value's body is
         // all that keeps the other one alive.
         other.hold();
      }
      else if (!isKnownType(other.type)) {
         // A failed assignment leaves the target as none, not as a value
         // of a type nothing can copy or release.
         release();
         refuseUnknownType();
      }
      if (isShared()) {
         release();
      }
      word = other.word;
      body = other.body;
      type = other.type;
      return *this;
   }
   // A move hands the hold over: the count is unchanged and the source is
   // left none.
   VemoObj(VemoObj&& other) noexcept : word(other.word), body(other.body), type(other.type)
   {
      other.word.real = 0.0;
      other.body = nullptr;
      other.type = NONE;
   }
   VemoObj& operator=(VemoObj&& other) noexcept
   {
      if (this == &other) {
         return *this;
      }
      if (isShared()) {
         release();
      }
      word = other.word;
      body = other.body;
      type = other.type;
      other.word.real = 0.0;
      other.body = nullptr;
      other.type = NONE;
      return *this;
   }
   ~VemoObj()
   {
      if (isShared()) {
         release();
      }
   }

   // A string holding a copy of the text, in a body of its own.
   explicit VemoObj(const pstring& text);
   // A list, tuple or string of that type gets a new empty body; any other
   // type is just the type word with a zero value word.
   explicit VemoObj(int32_t type_);
   // A list or tuple of `count` elements, each none (a negative count makes
   // it empty), an empty string; for any other type the value word is the
   // count.
   VemoObj(int32_t type_, int32_t count);

   static VemoObj makeBoolean(bool value)
   {
      VemoObj made;
      made.type = BOOLEAN;
      made.word.boolean = value;
      return made;
   }
   static VemoObj makeInteger(int32_t value)
   {
      VemoObj made;
      made.type = INTEGER;
      made.word.integer = value;
      return made;
   }
   static VemoObj makeFloat(double value)
   {
      VemoObj made;
      made.type = FLOAT;
      made.word.real = value;
      return made;
   }

   // A list's type word with the tuple bit added is the tuple's, and no
   // other type word becomes it; tested without branches, since every copy
   // and release asks.
   static constexpr int32_t TUPLE_ONLY_BIT = TUPLE ^ LIST;
   bool isShared() const { return ((type | TUPLE_ONLY_BIT) == TUPLE) | (type == STRING); }
   // The types that copying and assignment know: the kinds of one bit,
   // tested at once, and the four made of two.
   static constexpr uint32_t KNOWN_SINGLE_BITS =
       OPEN_BRACKET | CLOSE_BRACKET | OPEN_LIST_BRACKET | OPEN_INDEX_BRACKET | CLOSE_SQUARE_BRACKET | COMMA | NONE |
       UNINITIALISED | FUNCTION | BOOLEAN | INTEGER | FLOAT | STRING | VARIABLE_REF | LIST_CONSTRUCTOR | LIST |
       POINT_MAP | SHAPE_MAP | THIS;
   static bool isKnownType(int32_t type)
   {
      const uint32_t bits = static_cast<uint32_t>(type);
      if ((bits & (bits - 1)) == 0) {
         return (bits & KNOWN_SINGLE_BITS) != 0;
      }
      return type == TUPLE_CONSTRUCTOR || type == TUPLE || type == POINT_MAP_OBJECT || type == SHAPE_MAP_OBJECT;
   }
   bool isList() const { return (type | TUPLE_ONLY_BIT) == TUPLE; }

   // Drops this value's hold on its body, freeing the body with the last
   // hold, and leaves the value as none.
   void release();

   // The texts that messages put before and after each other: "an " and
   // "integer", "" and "none".
   const char* typeName() const { return typeNameOf(type); }
   const char* article() const { return articleOf(type); }
   static const char* typeNameOf(int32_t type);
   static const char* articleOf(int32_t type);
   // The article and the type name together, as every message writes them.
   pstring describe() const;

   // The conversions of the formula language; each raises VemoError (line
   // -1) naming this value's kind when the kind has no such conversion.
   bool toBool() const
   {
      switch (type) {
      case BOOLEAN:
         return word.boolean;
      case INTEGER:
         return word.integer != 0;
      case FLOAT:
         // NaN is not equal to 0.0, so it counts as true.
         return word.real != 0.0;
      default:
         refuseConversion(" to a boolean value");
      }
   }
   double toDouble() const
   {
      switch (type) {
      case BOOLEAN:
         return word.boolean ? 1.0 : 0.0;
      case INTEGER:
         return word.integer;
      case FLOAT:
         return word.real;
      default:
         refuseConversion(" to a floating point number");
      }
   }
   // Floats are floored; values beyond the 32-bit range (infinities
   // included) are clamped to it, and NaN is 0.
   int32_t toInt() const;
   const pstring& toStringRef() const;
   int32_t length() const;
   // Element i of a list or tuple, shared with the body; a negative i
   // counts from the end.
   VemoObj& listItem(int32_t i) const;
   // A new one-character string.
   VemoObj charAt(int32_t index) const;
   void requireNoArgument() const;
   void makeUninitialised()
   {
      if (isShared()) {
         release();
      }
      type = UNINITIALISED;
   }

   // The bodies of the shared kinds; only for a value of that kind.
   pstring& stringBody() const { return *static_cast<pstring*>(body); }
   pvector<VemoObj>& listBody() const { return *static_cast<pvector<VemoObj>*>(body); }

private:
   void hold() const
   {
      if (word.refCount != nullptr) {
         ++*word.refCount;
      }
   }
   // Raises "Cannot instantiate unknown type", leaving this value none.
   [[noreturn]] void refuseUnknownType();
   // Raises "Cannot convert " + this value's kind + the target's words.
   [[noreturn]] void refuseConversion(const char* target) const;
};
