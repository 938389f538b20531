#include "maps/vemoobj.h"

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
      for (size_t i = 0; i < list->capacity(); i++) {
         VemoObj& element = (*list)[i];
         if (element.type == VemoObj::LIST || element.type == VemoObj::TUPLE) {
            if (dropHold(element)) {
               pending.push_back(static_cast<VemoList*>(element.body));
            }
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

bool VemoObj::takeOver(const VemoObj& other)
{
   switch (other.type) {
   case NONE:
   case UNINITIALISED:
   case THIS:
      return true;
   case BOOLEAN:
      word.boolean = other.word.boolean;
      return true;
   case FLOAT:
      word.real = other.word.real;
      return true;
   case FUNCTION:
   case INTEGER:
   case VARIABLE_REF:
   case LIST_CONSTRUCTOR:
   case TUPLE_CONSTRUCTOR:
   case OPEN_BRACKET:
   case CLOSE_BRACKET:
   case OPEN_LIST_BRACKET:
   case OPEN_INDEX_BRACKET:
   case CLOSE_SQUARE_BRACKET:
   case COMMA:
      word.integer = other.word.integer;
      return true;
   case STRING:
   case LIST:
   case TUPLE:
      word.refCount = other.word.refCount;
      body = other.body;
      if (word.refCount != nullptr) {
         ++*word.refCount;
      }
      return true;
   case POINT_MAP:
   case SHAPE_MAP:
   case POINT_MAP_OBJECT:
   case SHAPE_MAP_OBJECT:
      word.integer = other.word.integer;
      body = other.body;
      return true;
   default:
      return false;
   }
}

VemoObj::VemoObj(const VemoObj& other) : body(nullptr), type(other.type)
{
   word.real = 0.0;
   if (!takeOver(other)) {
      throw VemoError("Cannot instantiate unknown type", -1);
   }
}

VemoObj& VemoObj::operator=(const VemoObj& other)
{
   if (this == &other) {
      return *this;
   }
   release();
   if (!takeOver(other)) {
      // A failed assignment leaves the target as none, not as a value of a
      // type nothing can copy or release.
      throw VemoError("Cannot instantiate unknown type", -1);
   }
   type = other.type;
   return *this;
}
