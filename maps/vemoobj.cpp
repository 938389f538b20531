/*
 * Manages the life of formula values and converts them. Strings, lists and tuples keep a body on
 * the heap with a separately allocated count of its holders, while simple values sit in the word
 * itself. Constructors hand new bodies to adoptBody, which starts the count at 1; release takes a
 * hold off and frees the body with the last one. Accessors check type or index and report misuse
 * by throwing VemoError, with message texts built from describe.
 */
#include "maps/vemoobj.h"

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/pmemvec.h"
#include "foundation/pstring.h"
#include "maps/vemoerror.h"

namespace {

using VemoList = pvector<VemoObj>;

// Takes one hold off a shared body; true when it was the last hold, in
// which case the count is freed and the caller frees the body.
bool dropHold(VemoObj& value)
{
   int32_t* count = value.word.refCount;
   // A value without a count holds nothing, so its caller must not free a body on its account.
   if (count == nullptr) {
      return false;
   }
   if (--*count > 0) {
      return false;
   }
   delete count;
   return true;
}

// Frees a list body and, without recursing, every list body that only it
// held, so that deeply nested lists cannot exhaust the stack. Slots beyond
// the count are visited too: a shortened list keeps its old elements alive
// until its storage goes.
void freeListBodies(VemoList* first)
{
   std::vector<VemoList*> pending{first};
   while (!pending.empty()) {
      VemoList* list = pending.back();
      pending.pop_back();
      // For a list holding two inner lists, each inner one loses a hold here. One that nobody else
      // holds is queued and freed in a later round; one also held by a variable drops from 2 to 1
      // and stays.
      for (size_t i = 0; i < list->capacity(); i++) {
         VemoObj& element = (*list)[i];
         if (element.type == VemoObj::LIST || element.type == VemoObj::TUPLE) {
            if (dropHold(element)) {
               pending.push_back(static_cast<VemoList*>(element.body));
            }
            // The count may just have been freed and the body queued, so the slot is emptied
            // before its storage goes; otherwise it would still refer to both.
            element.word.refCount = nullptr;
            element.body = nullptr;
            element.type = VemoObj::NONE;
         }
      }
      delete list;
   }
}

} // namespace

void VemoObj::release()
{
   if (isShared()) {
      if (dropHold(*this) && body != nullptr) {
         // The type decides which destructor runs on the untyped body, so it must still be the
         // original one here and is reset to NONE only at the end.
         if ((type & STRING) != 0) {
            delete static_cast<pstring*>(body);
         }
         else {
            freeListBodies(static_cast<VemoList*>(body));
         }
      }
      word.refCount = nullptr;
      body = nullptr;
   }
   type = NONE;
}

void VemoObj::refuseUnknownType()
{
   // The value is turned into a plain NONE before the throw, so no leftover word or body can later
   // be taken for a shared one.
   word.real = 0.0;
   body = nullptr;
   type = NONE;
   throw VemoError("Cannot instantiate unknown type", -1);
}

namespace {

// Hands a freshly made body to a value with a count of 1; the body is only
// given up once the count could be made too.
template <class Body>
void adoptBody(VemoObj& value, std::unique_ptr<Body> content)
{
   // If this allocation throws, content still owns the body and frees it; releasing the body first
   // would leak it.
   auto count = std::make_unique<int32_t>(1);
   value.body = content.release();
   value.word.refCount = count.release();
}

pstring conversionMessage(const VemoObj& value, const char* target)
{
   return pstring("Cannot convert ") + value.describe() + pstring(target);
}

} // namespace

VemoObj::VemoObj(const pstring& text) : body(nullptr), type(STRING)
{
   word.refCount = nullptr;
   adoptBody(*this, std::make_unique<pstring>(text));
}

VemoObj::VemoObj(int32_t type_) : VemoObj(type_, 0) {}

// The meaning of count depends on the type: for a list or tuple it is the number of elements, with
// zero or less giving an empty one, for a string it is ignored, and otherwise it is the value
// itself. LIST with 3 makes three elements, INTEGER with 3 the number 3.
VemoObj::VemoObj(int32_t type_, int32_t count) : body(nullptr), type(type_)
{
   word.real = 0.0;
   if (type == LIST || type == TUPLE) {
      word.refCount = nullptr;
      auto list = std::make_unique<VemoList>();
      if (count > 0) {
         list->resize(static_cast<size_t>(count));
      }
      adoptBody(*this, std::move(list));
   }
   else if (type == STRING) {
      word.refCount = nullptr;
      adoptBody(*this, std::make_unique<pstring>());
   }
   else {
      word.integer = count;
   }
}

const char* VemoObj::typeNameOf(int32_t type)
{
   switch (type) {
   case NONE:
      return "none";
   case UNINITIALISED:
      return "uninitialised variable";
   case FUNCTION:
      return "function";
   case BOOLEAN:
      return "boolean";
   case INTEGER:
      return "integer";
   case FLOAT:
      return "float";
   case STRING:
      return "string";
   case LIST:
      return "list";
   case TUPLE:
      return "tuple";
   case POINT_MAP:
   case SHAPE_MAP:
      return "graph";
   case POINT_MAP_OBJECT:
   case SHAPE_MAP_OBJECT:
      return "graph object";
   case THIS:
      return "this";
   default:
      break;
   }
   // Reached by types that match no single case, such as combined bits. The object bit is tested
   // first, so a type that also carries a map bit is named an object and not a graph.
   if ((type & GRAPH_OBJECT_BIT) != 0) {
      return "graph object";
   }
   if ((type & (POINT_MAP | SHAPE_MAP)) != 0) {
      return "graph";
   }
   return "unknown type";
}

const char* VemoObj::articleOf(int32_t type)
{
   // The object bit is masked out, so an object takes the article of the type that remains. The
   // trailing space belongs to the article, which lets describe simply join both parts: "an " and
   // "integer".
   switch (type & ~GRAPH_OBJECT_BIT) {
   case NONE:
   case THIS:
      return "";
   case FUNCTION:
   case BOOLEAN:
   case FLOAT:
   case STRING:
   case LIST:
   case TUPLE:
   case POINT_MAP:
   case SHAPE_MAP:
      return "a ";
   default:
      return "an ";
   }
}

pstring VemoObj::describe() const
{
   return pstring(article()) + pstring(typeName());
}

void VemoObj::refuseConversion(const char* target) const
{
   // The target text must begin with a space, as in " to an integer value", because it is joined
   // directly to the description: "Cannot convert a list to an integer value".
   throw VemoError(conversionMessage(*this, target));
}

int32_t VemoObj::toInt() const
{
   switch (type) {
   case BOOLEAN:
      return word.boolean ? 1 : 0;
   case INTEGER:
      return word.integer;
   case FLOAT: {
      // Rounds down and not toward zero, so 2.9 gives 2 but -2.5 gives -3. Converting NaN or a
      // value outside the 32-bit range would be undefined, so NaN gives 0 and the rest stop at the
      // nearest limit.
      double floored = std::floor(word.real);
      if (std::isnan(floored)) {
         return 0;
      }
      if (floored <= double(INT32_MIN)) {
         return INT32_MIN;
      }
      if (floored >= double(INT32_MAX)) {
         return INT32_MAX;
      }
      return static_cast<int32_t>(floored);
   }
   default:
      throw VemoError(conversionMessage(*this, " to an integer value"));
   }
}

const pstring& VemoObj::toStringRef() const
{
   if (type != STRING) {
      throw VemoError(conversionMessage(*this, " to a string reference"));
   }
   // No copy is made, so the reference lasts only as long as some value holds the body.
   return stringBody();
}

int32_t VemoObj::length() const
{
   if (isList()) {
      return static_cast<int32_t>(listBody().size());
   }
   if (type == STRING) {
      return static_cast<int32_t>(stringBody().length());
   }
   throw VemoError(pstring("Cannot get the length of ") + describe());
}

// Does not check the type, so the caller must know this is a list. The element is returned for
// writing even from a const value, and a change is seen by every value that shares the body.
VemoObj& VemoObj::listItem(int32_t i) const
{
   VemoList& list = listBody();
   // Negative indices count from the end: with 3 elements, -1 gives 2, while -4 gives -1 and is
   // refused. The sum is done in 64 bits so that it cannot overflow.
   int64_t position = i < 0 ? int64_t(i) + int64_t(list.size()) : int64_t(i);
   if (position < 0 || position >= int64_t(list.size())) {
      throw VemoError("Index out of range");
   }
   return list[static_cast<size_t>(position)];
}

VemoObj VemoObj::charAt(int32_t index) const
{
   const pstring& text = stringBody();
   // Unlike listItem, this takes no negative index. The result is a new one-character string with
   // a body of its own, so changing it leaves this text alone.
   if (index < 0 || uint64_t(index) >= text.length()) {
      throw VemoError("String index out of range");
   }
   return VemoObj(text.substr(uint64_t(index), 1));
}

void VemoObj::requireNoArgument() const
{
   // NONE stands for an argument that was not given; anything else, even an empty string or list,
   // is refused.
   if (type != NONE) {
      throw VemoError("Does not take any parameters");
   }
}
