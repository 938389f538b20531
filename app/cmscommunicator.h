#pragma once

#include <vector>

#include <QString>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "maps/analysisoptions.h"

class QGraphDoc;

// The description of one job of a document's worker: what the job command
// chose on the GUI thread (job code, options, points, angles, name, copies
// of the main window's records) and the channel of its progress and cancel
// request. Progress goes to the document's stored counters as plain atomic
// stores, safe from the worker.
class CMSCommunicator : public Communicator
{
public:
   // The job codes of the worker.
   enum Job : int {
      NO_JOB = -1,
      IMPORT = 0,
      IMPORTMIF = 1,
      FILLGRID = 2,
      MAKEGRAPH = 3,
      ANALYSEGRAPH = 4,
      POINTDEPTH = 5,
      METRICPOINTDEPTH = 6,
      ANGULARPOINTDEPTH = 7,
      TOPOLOGICALPOINTDEPTH = 8,
      MAKEISOVIST = 10,
      MAKEISOVISTPATH = 11,
      MAKEALLLINEMAP = 13,
      MAKEFEWESTLINEMAP = 14,
      MAKEDRAWING = 15,
      MAKEUSERMAP = 16,
      MAKEUSERMAPSHAPE = 17,
      MAKEUSERSEGMAP = 18,
      MAKEUSERSEGMAPSHAPE = 19,
      MAKEGATESMAP = 20,
      MAKESEGMENTMAP = 22,
      MAKECONVEXMAP = 23,
      AXIALANALYSIS = 24,
      SEGMENTANALYSIS = 25,
      TOPOMETANALYSIS = 26,
      AGENTANALYSIS = 27
   };

   CMSCommunicator() = default;
   explicit CMSCommunicator(QGraphDoc* document) : m_document(document) {}

   void postMessage(int message, int value) override;

   QGraphDoc* document() const { return m_document; }
   void setDocument(QGraphDoc* document) { m_document = document; }

   // Stores the value at the index, first filling the list with -1 up to it.
   void setOption(int value, int index = 0);
   // The option at the index, -1 when none was set there.
   int option(int index) const;
   size_t optionCount() const { return m_options.size(); }

   void setFunction(int function) { m_function = function; }
   int getFunction() const { return m_function; }

   // Copies of the main window's flag and, for the analyses that use it,
   // its analysis options, taken on the GUI thread when the job starts.
   bool simpleVersion = true;
   AnalysisOptions analysisOptions;

   Point2f seedPoint{0.0, 0.0};
   // Isovist direction in radians, -1 for a full isovist; the field of
   // view of an isovist path.
   double angle = 0.0;
   double fieldOfView = 0.0;
   QString name;

private:
   QGraphDoc* m_document = nullptr;
   std::vector<int> m_options;
   int m_function = NO_JOB;
};
