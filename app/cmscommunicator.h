#pragma once

#include "foundation/communicator.h"

class QGraphDoc;

// The communicator of one job of the desktop program: progress goes to the
// document's stored counters (plain atomic stores, safe from the worker),
// the cancel request comes from the progress dialog. It also carries what
// the job command chose on the GUI thread, so the worker never reads a
// widget or the main window.
class CMSCommunicator : public Communicator
{
public:
   explicit CMSCommunicator(QGraphDoc* document) : m_document(document) {}

   void postMessage(int message, int value) override;

   QGraphDoc* document() const { return m_document; }

   void setFunction(int function) { m_function = function; }
   int getFunction() const { return m_function; }

   // Copied from the main window when the job starts.
   bool simpleVersion = true;

private:
   QGraphDoc* m_document;
   int m_function = 0;
};
