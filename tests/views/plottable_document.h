#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "tests/document/metagraph_test_support.h"

// A document for the plot and table windows: a data map of boxes, one per
// (x, y) pair, with the values in the columns "X" and "Y" and "X"
// displayed. Box i has the reference number i.
class PlotTableDocument
{
public:
   explicit PlotTableDocument(const std::vector<std::pair<float, float>>& values)
   {
      MetaGraph& model = *doc.graph();
      const int n = static_cast<int>(values.size());
      ShapeMap& map = doctest::addGriddedDataMap(model, "Boxes", std::max(n, 1),
                                                 doctest::rect(0, 0, n + 1, 2));
      for (int i = 0; i < n; i++) {
         const int ref = doctest::addBox(map, doctest::rect(i, 0, i + 0.5, 1));
         doctest::setShapeValue(map, ref, "X", values[static_cast<size_t>(i)].first);
         doctest::setShapeValue(map, ref, "Y", values[static_cast<size_t>(i)].second);
      }
      model.setDisplayedAttribute(table().getColumnIndex("X"));
   }

   MetaGraph& model() { return doc.modelForJob(); }
   ShapeMap& map() { return model().getDataMaps().at(0); }
   AttributeTable& table() { return map().attributes; }
   int column(const char* name) { return table().getColumnIndex(name); }

   std::vector<int> selectedKeys()
   {
      std::vector<int> keys;
      for (int row = 0; row < table().getRowCount(); row++) {
         if (table().getRow(row).selected) {
            keys.push_back(table().getRowKey(row));
         }
      }
      return keys;
   }

   QGraphDoc doc;
};

// Marks the document busy, as a running job does, while it lives.
class BusyDocument
{
public:
   explicit BusyDocument(QGraphDoc& doc) : m_doc(doc), m_comm(&doc) { m_doc.setCommunicator(&m_comm); }
   ~BusyDocument() { m_doc.setCommunicator(nullptr); }
   BusyDocument(const BusyDocument&) = delete;
   BusyDocument& operator=(const BusyDocument&) = delete;

private:
   QGraphDoc& m_doc;
   CMSCommunicator m_comm;
};

// Processes events until the condition holds or a second has passed.
inline bool waitFor(const std::function<bool()>& condition)
{
   QElapsedTimer clock;
   clock.start();
   while (!condition()) {
      if (clock.elapsed() > 1000) {
         return false;
      }
      QApplication::processEvents(QEventLoop::AllEvents, 10);
   }
   return true;
}
