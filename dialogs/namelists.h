#pragma once

#include "foundation/prefvec.h"
#include "foundation/pstring.h"

class AttributeTable;
class QComboBox;
class QListWidget;

// Appends the name of every column of the table, in column order; nothing
// for no table.
void appendColumnNames(const AttributeTable* table, pqvector<pstring>& names);

// Replaces the entries of a list with the names, in their order, so that a
// dialog shown again lists each name once.
void showNames(QComboBox* combo, const pqvector<pstring>& names);
void showNames(QListWidget* list, const pqvector<pstring>& names);
