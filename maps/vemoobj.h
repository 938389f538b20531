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

   static VemoObj makeBoolean(bool value);
   static VemoObj makeInteger(int32_t value);
   static VemoObj makeFloat(double value);

   bool isShared() const { return type == STRING || type == LIST || type == TUPLE; }
   // The types that copying and assignment know.
   static bool isKnownType(int32_t type)
   {
      switch (type) {
      case OPEN_BRACKET:
      case CLOSE_BRACKET:
      case OPEN_LIST_BRACKET:
      case OPEN_INDEX_BRACKET:
      case CLOSE_SQUARE_BRACKET:
      case COMMA:
      case NONE:
      case UNINITIALISED:
      case FUNCTION:
      case BOOLEAN:
      case INTEGER:
      case FLOAT:
      case STRING:
      case VARIABLE_REF:
      case LIST_CONSTRUCTOR:
      case TUPLE_CONSTRUCTOR:
      case LIST:
      case TUPLE:
      case POINT_MAP:
      case SHAPE_MAP:
      case POINT_MAP_OBJECT:
      case SHAPE_MAP_OBJECT:
      case THIS:
         return true;
      default:
         return false;
      }
   }
   bool isList() const { return type == LIST || type == TUPLE; }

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
   bool toBool() const;
   double toDouble() const;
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
   void makeUninitialised();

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
};
