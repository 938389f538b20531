/*
 * Carries out the built-in functions of the formula language and the member calls on lists and map
 * objects. The machine enters through applyFunction, which works on the argument alone, and
 * applyMember, which checks that the object is of a kind the member accepts and then goes to the
 * list code, a column read, or the row's value, mark and connections. Lists that are made or grown
 * are announced to the machine, which bounds their length and memory and counts the work, so that
 * a long run can be cancelled. Row and column lookups go through small caches kept in the machine.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/randomstreams.h"
#include "maps/shapemap.h"
#include "script/vemofunclabel.h"
#include "script/vemograph.h"
#include "script/vemomachine.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

using L = VemoFuncLabel;
using VemoList = pvector<VemoObj>;

VemoObj range(VemoMachine& machine, const VemoObj& argument, int32_t line)
{
   const int32_t parameters = argument.length();
   if (!argument.isList() || (parameters != 2 && parameters != 3)) {
      throw VemoError("Range takes either 2 or 3 parameters", line);
   }
   const int64_t start = argument.listItem(0).toInt();
   const int64_t stop = argument.listItem(1).toInt();
   const int64_t step = parameters == 3 ? argument.listItem(2).toInt() : 1;
   if (step == 0) {
      throw VemoError("Range cannot have a step of 0", line);
   }
   // ceiling((stop - start) / step), in integers.
   const int64_t span = step > 0 ? stop - start : start - stop;
   // From 0 to 10 by 3 the span is 10 and the count (10 + 2) / 3 = 4, for 0, 3, 6, 9. From 5 to 0
   // by -2 the span is 5, the stride 2 and the count 3, for 5, 3, 1. A stop that lies the wrong
   // way from the start gives an empty list.
   const int64_t stride = step > 0 ? step : -step;
   const int64_t count = span > 0 ? (span + stride - 1) / stride : 0;
   const int64_t limit = machine.script.listLengthLimit;
   // Tested before any storage is asked for, so a huge range costs nothing.
   if (count > limit) {
      throw VemoError(pstring("Range cannot make more than ") + pstring(std::to_string(limit).c_str()) +
                          pstring(" integers"),
                      line);
   }
   // Announced as an empty list because willMakeList counts one step of work per element at once;
   // here the storage is announced by willGrowList and the work is counted in the loop below.
   machine.willMakeList(0);
   VemoObj made(VemoObj::LIST);
   VemoList& elements = made.listBody();
   if (count > 0) {
      machine.willGrowList(elements, count);
      elements.resize(size_t(count));
   }
   // Filled a stretch at a time, so that a cancel is seen between them.
   constexpr int64_t stretch = 1 << 16;
   // A count of 100000 is filled as 65536 elements and then 34464.
   for (int64_t first = 0; first < count; first += stretch) {
      const int64_t last = std::min(count, first + stretch);
      for (int64_t k = first; k < last; k++) {
         elements[size_t(k)] = VemoObj::makeInteger(int32_t(start + k * step));
      }
      machine.didWork(last - first);
   }
   return made;
}

} // namespace

// A value outside a function's domain raises no error: the square root of -1 gives a NaN. LOG is
// to base 10 and LN to base e, so 100 gives 2 with LOG and about 4.605 with LN. Any code without a
// case is taken as the arc tangent, so a caller has to pass mathematical codes only.
double vemoMathematical(int32_t code, double x)
{
   switch (code) {
   case L::SQRT:
      return std::sqrt(x);
   case L::LOG:
      return std::log10(x);
   case L::LN:
      return std::log(x);
   case L::SIN:
      return std::sin(x);
   case L::COS:
      return std::cos(x);
   case L::TAN:
      return std::tan(x);
   case L::ASIN:
      return std::asin(x);
   case L::ACOS:
      return std::acos(x);
   default:
      return std::atan(x);
   }
}

namespace {

// Takes a list's element out of its slot: the slot left behind at the end
// must not keep holding what it held.
VemoObj removeElement(VemoList& elements, size_t position)
{
   // Copied out first, since the removal overwrites the slot. Taking position 0 from [a, b, c]
   // leaves [b, c] and clears slot 2, which heldBytes and collectCycles would otherwise still
   // read, as they scan a list up to its capacity.
   VemoObj removed = elements[position];
   elements.remove_at(position);
   elements[elements.size()] = VemoObj();
   return removed;
}

VemoObj listMember(VemoMachine& machine, int32_t code, const VemoObj& object, const VemoObj& argument,
                   int32_t line)
{
   VemoList& elements = object.listBody();
   switch (code) {
   case L::POP: {
      if (elements.size() == 0) {
         throw VemoError("List is empty", line);
      }
      if (argument.type == VemoObj::NONE) {
         return removeElement(elements, elements.size() - 1);
      }
      const int64_t index = argument.toInt();
      // A negative index counts from the end: in a list of 4, -1 becomes 3 and -4 becomes 0, while
      // -5 becomes -1 and is refused.
      const int64_t position = index < 0 ? index + int64_t(elements.size()) : index;
      if (position < 0 || position >= int64_t(elements.size())) {
         throw VemoError("Index out of range");
      }
      return removeElement(elements, size_t(position));
   }
   case L::APPEND:
      // Announced before the push, so that a refusal leaves the list as it was.
      machine.willGrowList(elements, int64_t(elements.size()) + 1);
      machine.didWork(1);
      elements.push_back(argument);
      // A list put inside a list may close a cycle, which reference counts alone never free;
      // collectCycles looks for cycles among the noted values.
      machine.noteNested(argument);
      return VemoObj();
   case L::EXTEND: {
      if (!argument.isList()) {
         throw VemoError(pstring("Parameter must be a list not ") + argument.describe(), line);
      }
      // Counted first, so that a list extended by itself takes its elements
      // once; each is copied out before the list may move its storage.
      const VemoList& added = argument.listBody();
      const size_t count = added.size();
      machine.willGrowList(elements, int64_t(elements.size()) + int64_t(count));
      for (size_t k = 0; k < count; k++) {
         VemoObj element = added[k];
         elements.push_back(element);
         machine.noteNested(element);
         // True at k = 4095, 8191 and so on, after each full block, so that a long copy can be
         // cancelled on the way.
         if ((k & 4095) == 4095) {
            machine.didWork(4096);
         }
      }
      return VemoObj();
   }
   default:
      argument.requireNoArgument();
      elements.clear_and_free();
      return VemoObj();
   }
}

// The links a segment map's connections follow, by the word that names
// them: the connector's iteration modes.
int segmentMode(const pstring& which)
{
   if (which == pstring("forward")) {
      return 2;
   }
   if (which == pstring("back")) {
      return 3;
   }
   if (which == pstring("all")) {
      return 1;
   }
   // Any other word gives mode 0 and no error.
   return 0;
}

VemoObj shapeConnections(const VemoObj& object, int row, const VemoObj& argument)
{
   ShapeMap& map = vemograph::shapeMapOf(object);
   int mode = 0;
   if (map.mapType == 64) {
      mode = segmentMode(argument.toStringRef());
   }
   else {
      argument.requireNoArgument();
   }
   VemoObj made(VemoObj::LIST);
   // A row without a connector has no connections, which is an empty list and not an error.
   if (row >= int(map.connectors.size())) {
      return made;
   }
   Connector& connector = map.connectors[size_t(row)];
   const int rowCount = map.attributes.getRowCount();
   // getConnectedRef reads the entry that the connector's cursor points at, so the loop has to
   // move it. The connector belongs to the map, hence the cursor is put back afterwards for
   // whoever else is using it.
   const int saved = connector.cursor;
   const int count = connector.getConnectedCount(mode);
   for (int k = 0; k < count; k++) {
      connector.cursor = k;
      const int connected = connector.getConnectedRef(mode);
      // A reference without a row in the attribute table is left out, since no later member call
      // could use it.
      if (connected >= 0 && connected < rowCount) {
         made.listBody().push_back(vemograph::shapeMapObject(map, connected));
      }
   }
   connector.cursor = saved;
   return made;
}

VemoObj pointConnections(const VemoObj& object, const VemoObj& argument)
{
   PointMap& map = vemograph::pointMapOf(object);
   // -1 stands for every bin and is reached only by giving no argument; a formula that passes -1
   // itself is refused below.
   int bin = -1;
   if (argument.type != VemoObj::NONE) {
      bin = argument.toInt();
      if (bin < 0 || bin > 31) {
         throw VemoError("Bin must be in range 0 to 31");
      }
   }
   VemoObj made(VemoObj::LIST);
   const PixelRef cell(object.word.integer);
   if (!map.includes(cell) || !map.getPoint(cell).m_node) {
      return made;
   }
   AttributeTable& table = map.getAttributeTable();
   VemoList& elements = made.listBody();
   auto add = [&](const PixelRef& seen) {
      const int key = pixelKey(seen);
      // Cells without an attribute row are left out, because rowOf would fail on the objects made
      // from them.
      if (table.getRowIndex(key) >= 0) {
         elements.push_back(vemograph::pointMapObject(map, key));
      }
   };
   const VisibilityNode& node = *map.getPoint(cell).m_node;
   if (bin < 0) {
      node.forEachCell(add);
   }
   else {
      node.m_bins[bin].forEachCell(add);
   }
   return made;
}

} // namespace

VemoObj VemoMachine::applyFunction(int32_t code, const VemoObj& argument)
{
   switch (code) {
   case L::LEN:
      return VemoObj::makeInteger(argument.length());
   case L::RANGE:
      // The line is given as -1 because execute catches the error and relabel puts the command's
      // line on it.
      return range(*this, argument, -1);
   case L::RANDOM:
      argument.requireNoArgument();
      return VemoObj::makeFloat(double(nextRandom(0)) / 268435455.0);
   default:
      return VemoObj::makeFloat(vemoMathematical(code, argument.toDouble()));
   }
}

int VemoMachine::rowOf(const VemoObj& object, AttributeTable& table)
{
   int row = -1;
   if (vemograph::isPointMapKind(object)) {
      const int key = object.word.integer;
      // The hint saves a search when a formula runs on row after row. It is believed only if the
      // table, the key and the key now stored in that row agree, so a hint made stale by a change
      // of rows falls back to the search.
      if (m_hintTable == &table && m_hintKey == key && m_hintRow >= 0 && m_hintRow < table.getRowCount() &&
          table.getRowKey(m_hintRow) == key) {
         row = m_hintRow;
      }
      else {
         row = table.getRowIndex(key);
      }
   }
   else if (object.word.integer < table.getRowCount()) {
      // For objects of other kinds the number is the row itself; one past the table leaves row at
      // -1 and ends in the error below.
      row = object.word.integer;
   }
   if (row < 0) {
      throw VemoError("The object has no row in its attribute table");
   }
   return row;
}

int VemoMachine::columnOf(AttributeTable& table, const pstring& name)
{
   // The cache goes by the address of the name, which is cheap to compare and stays the same when
   // one instruction runs repeatedly. The text is compared as well, since the columns may have
   // changed or the address may now hold another name. A failed search is not cached.
   if (m_columnTable == &table && m_columnName == &name && m_columnIndex < table.getColumnCount() &&
       table.getColumn(m_columnIndex).name == name) {
      return m_columnIndex;
   }
   const int column = table.getColumnIndex(name);
   if (column >= 0) {
      m_columnTable = &table;
      m_columnName = &name;
      m_columnIndex = column;
   }
   return column;
}

VemoObj VemoMachine::columnValue(const VemoObj& object, const VemoObj& argument, int32_t line)
{
   AttributeTable& table = vemograph::getAttributeTable(object);
   const int row = rowOf(object, table);
   const pstring& name = argument.toStringRef();
   if (name == table.refColumnName) {
      // The reference number is no ordinary column: getValue returns it for column -1.
      return VemoObj::makeFloat(table.getValue(row, -1));
   }
   const int column = columnOf(table, name);
   if (column < 0) {
      throw VemoError(name + pstring(" is an unknown column"), line);
   }
   return VemoObj::makeFloat(table.getValue(row, column));
}

VemoObj VemoMachine::applyMember(int32_t code, int32_t receiver, const VemoObj& object, const VemoObj& argument,
                                 int32_t line)
{
   // receiver is a mask of type bits, so one member can accept several kinds of object. A mask of
   // 0 accepts none.
   if ((receiver & object.type) == 0) {
      throw VemoError(pstring("Not a member function of ") + pstring(object.typeName()), line);
   }
   if (object.isList()) {
      // Lists have to leave here, before the attribute table is asked for, as they have none.
      return listMember(*this, code, object, argument, line);
   }
   if (code == L::VALUE) {
      return columnValue(object, argument, line);
   }
   AttributeTable& table = vemograph::getAttributeTable(object);
   const int row = rowOf(object, table);
   switch (code) {
   case L::SET_VALUE: {
      if (argument.length() != 2 || !argument.isList()) {
         throw VemoError("Function takes 2 parameters");
      }
      const pstring& name = argument.listItem(0).toStringRef();
      if (name == table.refColumnName) {
         throw VemoError(pstring("Cannot set the reference number"), line);
      }
      const int column = columnOf(table, name);
      if (column < 0) {
         throw VemoError(name + pstring(" is an unknown column"), line);
      }
      table.changeValue(row, column, vemoStorableValue(argument.listItem(1).toDouble()));
      return VemoObj();
   }
   case L::MARK:
      argument.requireNoArgument();
      return table.getMark(row);
   case L::SET_MARK:
      table.setMark(row, argument);
      // The row is noted so that resetMarks can empty its mark when the evaluation ends; marks do
      // not outlive one evaluation.
      markRow(table, row);
      script.marksChanged = true;
      return VemoObj();
   default: {
      // As long as the map's own lists at most; bounded and counted once
      // made, like every other list.
      VemoObj made = vemograph::isPointMapKind(object) ? pointConnections(object, argument)
                                                     : shapeConnections(object, row, argument);
      willMakeList(int64_t(made.listBody().size()));
      return made;
   }
   }
}
