#include "app/cmscommunicator.h"

#include "app/graphdoc.h"

void CMSCommunicator::postMessage(int message, int value)
{
   if (m_document != nullptr) {
      m_document->onProgressMessage(message, value);
   }
}
