/*
 * Gives a plugin host access to one attribute table by row number and column name. Two helpers
 * turn the host's arguments into table indices, with -1 for anything unusable, and the members
 * then pass the indices to the table. setData chooses the table and the way rows are named, so it
 * has to come first; until then the members answer with a failure value or do nothing. Two cursors
 * keep the place of the column walk and the row walk between calls.
 */
#include <fstream>

#include "maps/attributetable.h"
#include "plugin/organizer.h"

namespace {

// Rows are keys in this mode (point maps), row indices in any other.
constexpr int KEY_MODE = 2;

// The row index a host's row argument names, or -1.
int rowIndexOf(AttributeTable* table, int mode, int row)
{
   if (table == nullptr) {
      return -1;
   }
   if (mode == KEY_MODE) {
      return table->getRowIndex(row);
   }
   // With 5 rows, row 4 is passed on, while 5 and -1 both become -1, which the callers take as no
   // such row.
   return row >= 0 && row < table->getRowCount() ? row : -1;
}

// The column of a name, or -1 (null, the reference column, no such column).
int columnOf(AttributeTable* table, const char* name)
{
   if (table == nullptr || name == nullptr) {
      return -1;
   }
   return table->getColumnIndex(pstring(name));
}

} // namespace

// The cursors start so that a first getNext call begins a walk: -2 + 1 is -1, the reference
// column, and -1 + 1 is row 0.
IAttributes::IAttributes() : m_columnCursor(-2), m_rowCursor(-1), m_table(nullptr), m_mode(-1) {}

IAttributes& IAttributes::operator=(const IAttributes& other)
{
   m_columnCursor = other.m_columnCursor;
   m_rowCursor = other.m_rowCursor;
   m_table = other.m_table;
   m_mode = other.m_mode;
   return *this;
}

IAttributes::~IAttributes() = default;

// The cursors are not reset here, so a walk over another table has to begin with the getFirst
// members. Flags of 2 select KEY_MODE; flags of 12 lack that bit and leave rows as plain indices.
void IAttributes::setData(void* table, int flags)
{
   m_table = static_cast<AttributeTable*>(table);
   m_mode = (flags & 0x2) != 0 ? KEY_MODE : 28;
}

int IAttributes::getAttributeColumnCount()
{
   return m_table != nullptr ? m_table->getColumnCount() : -1;
}

int IAttributes::getAttributeRowCount() { return m_table != nullptr ? m_table->getRowCount() : -1; }

const char* IAttributes::getFirstAttributeColumn()
{
   if (m_table == nullptr) {
      return nullptr;
   }
   // -1 marks the reference column, which the walk puts before column 0.
   m_columnCursor = -1;
   return m_table->refColumnName.c_str();
}

const char* IAttributes::getNextAttributeColumn()
{
   if (m_table == nullptr) {
      return nullptr;
   }
   // After the end (-2) the walk starts again with the reference column.
   const int64_t next = static_cast<int64_t>(m_columnCursor) + 1;
   if (next == -1) {
      m_columnCursor = -1;
      return m_table->refColumnName.c_str();
   }
   // With 3 columns the cursor runs -1, 0, 1, 2; the next step gives 3, which ends the walk with
   // null.
   if (next < 0 || next >= m_table->getColumnCount()) {
      m_columnCursor = -2;
      return nullptr;
   }
   m_columnCursor = static_cast<int>(next);
   return m_table->getColumn(m_columnCursor).name.c_str();
}

int IAttributes::getFirstAttributeRow()
{
   if (m_table == nullptr || m_table->getRowCount() == 0) {
      m_rowCursor = -1;
      return -1;
   }
   m_rowCursor = 0;
   // In key mode the host gets the key, the form in which rowIndexOf expects the row back.
   return m_mode == KEY_MODE ? m_table->getRowKey(0) : 0;
}

int IAttributes::getNextAttributeRow()
{
   if (m_table == nullptr) {
      return -1;
   }
   const int64_t next = static_cast<int64_t>(m_rowCursor) + 1;
   // With two rows and plain indices, repeated calls on a new object give 0, 1, -1 and then 0
   // again, as the reset cursor restarts the walk.
   if (next < 0 || next >= m_table->getRowCount()) {
      m_rowCursor = -1;
      return -1;
   }
   m_rowCursor = static_cast<int>(next);
   return m_mode == KEY_MODE ? m_table->getRowKey(m_rowCursor) : m_rowCursor;
}

float IAttributes::getAttribute(int row, const char* column)
{
   return guarded(-1.0f, [&] {
      const int index = rowIndexOf(m_table, m_mode, row);
      // The null name needs its own test: columnOf turns it into -1 as well, and that would read
      // the key below.
      if (index == -1 || column == nullptr) {
         return -1.0f;
      }
      // A name that is not a column, the reference column's among them,
      // reads the key.
      return m_table->getValue(index, columnOf(m_table, column));
   });
}

void IAttributes::setAttribute(int row, const char* column, float value)
{
   guardedVoid([&] {
      const int index = rowIndexOf(m_table, m_mode, row);
      const int col = columnOf(m_table, column);
      if (index != -1 && col != -1) {
         m_table->changeValue(index, col, value);
      }
   });
}

void IAttributes::incrAttribute(int row, const char* column)
{
   guardedVoid([&] {
      const int index = rowIndexOf(m_table, m_mode, row);
      if (index != -1 && columnOf(m_table, column) != -1) {
         m_table->incrValue(index, pstring(column), 1.0f);
      }
   });
}

bool IAttributes::insertAttributeColumn(const char* name)
{
   return guarded(false, [&] {
      if (m_table == nullptr || name == nullptr || namesRefColumn(*m_table, name)) {
         return false;
      }
      // Looked up before the insert, because afterwards a new column could not be told from one
      // that was already there.
      const int existing = columnOf(m_table, name);
      if (existing != -1 && m_table->getColumn(existing).locked) {
         return false;
      }
      const int column = m_table->insertColumn(pstring(name));
      // A displayed column that was just emptied shows its new values.
      if (existing != -1 && column == m_table->getDisplayColumn()) {
         m_table->setDisplayColumn(column, true);
      }
      return true;
   });
}

bool IAttributes::deleteAttributeColumn(const char* name)
{
   return guarded(false, [&] {
      const int column = columnOf(m_table, name);
      if (column == -1 || m_table->getColumn(column).locked) {
         return false;
      }
      // The table moves the display to the column before a removed
      // displayed one, and keeps any other displayed column.
      m_table->removeColumn(column);
      return true;
   });
}

bool IAttributes::renameAttributeColumn(const char* oldName, const char* newName)
{
   return guarded(false, [&] {
      const int column = columnOf(m_table, oldName);
      // columnOf gives -1 without a table, so past this test m_table can be dereferenced.
      if (column == -1 || newName == nullptr || m_table->getColumn(column).locked) {
         return false;
      }
      // The reference column's name would make the column unreachable.
      if (namesRefColumn(*m_table, newName) || pstring(newName).length() == 0) {
         return false;
      }
      return m_table->renameColumn(column, pstring(newName)) != -1;
   });
}

bool IAttributes::isLockedAttributeColumn(const char* name)
{
   return guarded(false, [&] {
      const int column = columnOf(m_table, name);
      // False also covers a name that is no column, so it does not show that the column exists.
      return column != -1 && m_table->getColumn(column).locked;
   });
}

bool IAttributes::isValidAttributeColumn(const char* name)
{
   return guarded(false, [&] {
      return m_table != nullptr && name != nullptr && m_table->isValidColumn(pstring(name));
   });
}

bool IAttributes::importTable(const char* file, bool merge)
{
   return guarded(false, [&] {
      if (m_table == nullptr || file == nullptr) {
         return false;
      }
      std::ifstream stream(file, std::ios::binary);
      if (!stream.is_open()) {
         return false;
      }
      return m_table->importTable(stream, merge);
   });
}

bool IAttributes::exportTable(const char* file, bool updatedOnly)
{
   return guarded(false, [&] {
      if (m_table == nullptr || file == nullptr) {
         return false;
      }
      // An existing file is emptied before the export runs, so a failed export does not leave the
      // old contents.
      std::ofstream stream(file, std::ios::binary | std::ios::trunc);
      if (!stream.is_open()) {
         return false;
      }
      const bool written = m_table->exportTable(stream, updatedOnly);
      // Buffered output may fail only when it is written out, so the stream is flushed before its
      // state decides the result.
      stream.flush();
      return written && stream.good();
   });
}
