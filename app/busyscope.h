#pragma once

#include <memory>
#include <utility>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"

// Makes the document busy, with the given communicator as its own, for the
// life of the scope: nothing on the GUI thread reads its model meanwhile.
// The document is idle again however the scope is left.
class BusyScope
{
public:
   BusyScope(QGraphDoc& document, std::unique_ptr<CMSCommunicator> communicator)
       : m_document(document), m_communicator(std::move(communicator))
   {
      m_document.setCommunicator(m_communicator.get());
   }
   ~BusyScope() { m_document.setCommunicator(nullptr); }
   BusyScope(const BusyScope&) = delete;
   BusyScope& operator=(const BusyScope&) = delete;

private:
   QGraphDoc& m_document;
   std::unique_ptr<CMSCommunicator> m_communicator;
};
