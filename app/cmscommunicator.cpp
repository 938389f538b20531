/*
 * Forwards a job's progress to its document, if it has one, and keeps the job's options in a list
 * that grows on demand.
 */
#include "app/cmscommunicator.h"

#include "app/graphdoc.h"

void CMSCommunicator::postMessage(int message, int value)
{
   if (m_document != nullptr) {
      m_document->onProgressMessage(message, value);
   }
}

void CMSCommunicator::setOption(int value, int index)
{
   if (index < 0) {
      return;
   }
   // On an empty list, setOption(7, 2) leaves -1, -1, 7; a lower index set later overwrites its
   // entry without shrinking the list.
   if (m_options.size() <= static_cast<size_t>(index)) {
      m_options.resize(static_cast<size_t>(index) + 1, -1);
   }
   m_options[static_cast<size_t>(index)] = value;
}

int CMSCommunicator::option(int index) const
{
   return index >= 0 && static_cast<size_t>(index) < m_options.size()
             ? m_options[static_cast<size_t>(index)]
             : -1;
}
