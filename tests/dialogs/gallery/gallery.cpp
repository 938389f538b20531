// Saves a picture of every dialog, filled as a command would fill it, so
// that people can look at the layouts; with --check, verifies that every
// picture exists and is not blank.
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/graphdoc.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/agentanalysisdlg.h"
#include "dialogs/attributechooserdlg.h"
#include "dialogs/attributesummary.h"
#include "dialogs/colourscaledlg.h"
#include "dialogs/columnpropertiesdlg.h"
#include "dialogs/axialanalysisoptionsdlg.h"
#include "dialogs/convertshapesdlg.h"
#include "dialogs/griddialog.h"
#include "dialogs/makelayerdlg.h"
#include "dialogs/makeoptionsdlg.h"
#include "dialogs/newlayerdlg.h"
#include "dialogs/dialoghost.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/segmentanalysisdlg.h"
#include "dialogs/topometdlg.h"
#include "dialogs/filepropertiesdlg.h"
#include "dialogs/insertcolumndlg.h"
#include "dialogs/isovistpathdlg.h"
#include "dialogs/layerchooserdlg.h"
#include "dialogs/promptreplace.h"
#include "dialogs/pushdialog.h"
#include "dialogs/quelvaneoptionsdlg.h"
#include "dialogs/renameobjectdlg.h"
#include "document/metagraph.h"
#include "maps/attributetable.h"
#include "testenv.h"
#include "tests/support/pictureshows.h"

namespace {

// One picture to take. Several entries may show the same dialog in different states.
struct Entry
{
   // Also the picture's file name, so it has to be unique: two entries with one name would
   // overwrite each other's picture, and the check would not notice.
   const char* name;
   // Called only by save(), after it has set the current host and document that some of these
   // functions use.
   std::function<std::unique_ptr<QDialog>()> make;
};

// Columns without rows, which is enough for dialogs that list column names. It lives until the
// program ends, so dialogs can hold its address.
AttributeTable& sampleTable()
{
   static AttributeTable table = [] {
      AttributeTable t("axial");
      for (const char* column : {"Choice", "Connectivity", "Integration [HH]", "Line Length", "Mean Depth"}) {
         t.insertColumn(column);
      }
      return t;
   }();
   return table;
}

// Forty street segments with a spread of integration values, a few of
// them selected, and a column written by a formula.
AttributeTable& valuesTable()
{
   static AttributeTable table = [] {
      AttributeTable t("segments");
      const int integration = t.insertColumn("Integration [HH]");
      // Stored as text for the dialog to show; the values themselves are set directly in the loop
      // below.
      t.getColumn(integration).formula = "value(\"Choice\") / (value(\"Connectivity\") + 1)";
      for (int key = 0; key < 40; key++) {
         const int row = t.insertRow(key);
         // 7 and 40 have no common factor, so the forty keys hit each step from 0 to 39 once, in
         // mixed order: key 1 gives 0.75, key 6 gives 42 % 40 = 2 and so 0.5. The values run from
         // 0.4 to 2.35.
         t.setValue(row, integration, 0.4f + 0.05f * static_cast<float>((key * 7) % 40));
         // Selects seven rows: keys 0, 6, 12, 18, 24, 30 and 36.
         if (key % 6 == 0) {
            t.selectRowByIndex(row);
         }
      }
      return t;
   }();
   return table;
}

// Points at a local of save(), which sets it before making the first dialog. A --check run makes
// no dialogs and leaves it null.
QGraphDoc* currentDocument = nullptr;

// Gives the document a displayed data map of shops with three columns.
void fillSampleDocument(QGraphDoc& doc)
{
   MetaGraph& graph = *doc.graph();
   // addDataMap returns the index of the new map, which is used at once to fetch it. The
   // references taken here are used to the end of the function, so no other map should be added in
   // between.
   ShapeMap& map = graph.getDataMaps().at(static_cast<size_t>(graph.addDataMap("shops")));
   AttributeTable& t = map.attributes;
   const int area = t.insertColumn("Floor Area");
   const int rent = t.insertColumn("Rent");
   const int visits = t.insertColumn("Visits per Day");
   for (int key = 1; key <= 12; key++) {
      const int row = t.insertRow(key);
      // Floor areas rise evenly with the key, from 52.5 to 190.
      t.setValue(row, area, 40.0f + 12.5f * static_cast<float>(key));
      // 5 and 12 have no common factor, so the twelve rents are all different and out of key
      // order: key 1 gives 525, key 12 gives 300, and the highest is 795.
      t.setValue(row, rent, 300.0f + 45.0f * static_cast<float>((key * 5) % 12));
      // Keys 4, 8 and 12 get -1; the others get twenty times their key, up to 220 for key 11.
      t.setValue(row, visits, key % 4 == 0 ? -1.0f : 20.0f * static_cast<float>(key));
   }
   // Rent gets its own colour scale and is also the displayed column, both through the index
   // insertColumn returned.
   t.setColourScaleParams(rent, ColourScaleParams{0.2f, 0.85f, 4});
   graph.setDisplayedAttribute(rent);
}

// Valid only while save() is running, because it follows the pointer without a check.
QGraphDoc& sampleDocument()
{
   return *currentDocument;
}

// Stands in for the main window, with the record the program starts with.
class SampleHost : public QWidget, public DialogHost
{
};

// Set by save() to its own host before the first entry is made, under the same rule as
// currentDocument.
SampleHost* currentHost = nullptr;

SampleHost& sampleHost()
{
   return *currentHost;
}

// Makes a dialog while the record holds a changed copy, then puts it back.
template <class Make>
std::unique_ptr<QDialog> withRecord(const std::function<void(AnalysisOptions&)>& change, Make make)
{
   // A full copy, so change may alter any number of fields and the entries after this one still
   // start from the same record.
   const AnalysisOptions saved = sampleHost().analysisOptions;
   change(sampleHost().analysisOptions);
   std::unique_ptr<QDialog> dialog = make();
   // The record is back to normal before save() shows the dialog, so a change reaches the picture
   // only through what the dialog reads while it is being made.
   sampleHost().analysisOptions = saved;
   return dialog;
}

pqvector<pstring> dataMapNames()
{
   pqvector<pstring> names;
   for (const char* name : {"Data Maps: gates", "Data Maps: shop fronts", "Data Maps: bus stops"}) {
      names.push_back(pstring(name));
   }
   return names;
}

// The one list behind both saving and checking, so a new entry is pictured and verified without
// further changes.
const std::vector<Entry>& entries()
{
   // Building the list makes no dialogs. The lambdas capture nothing and look up the host and
   // document when called, which lets --check use the names with neither of them present.
   static const std::vector<Entry> all = {
       {"CFilePropertiesDlg",
        [] {
           // Members are set here, before save() shows the dialog, so that widgets filled on show
           // pick them up. The entries below that set members work the same way.
           auto d = std::make_unique<CFilePropertiesDlg>();
           d->title = "Town centre";
           d->location = "Market square";
           d->description = "Axial and segment maps of the town centre, surveyed in spring.";
           d->author = "A. Surveyor";
           d->organization = "Survey office";
           d->createDate = "Sat Dec 26 2026";
           d->createProgram = "Quelvanor 0.5b";
           d->fileVersion = CFilePropertiesDlg::fileVersionText(-1);
           return d;
        }},
       {"CQuelvaneOptionsDlg", [] { return std::make_unique<CQuelvaneOptionsDlg>(true); }},
       {"CAboutDlg", [] { return std::make_unique<CAboutDlg>(); }},
       {"CIsovistPathDlg", [] { return std::make_unique<CIsovistPathDlg>(); }},
       {"CInsertColumnDlg", [] {
           // Given a column index and a formula, while the _query entry passes -1 and leaves the
           // formula as it is, so the two pictures show both uses of the dialog.
           auto d = std::make_unique<CInsertColumnDlg>(&sampleTable(), 2);
           d->formula = "value(\"Connectivity\") / value(\"Line Length\")";
           return d;
        }},
       {"CInsertColumnDlg_query", [] { return std::make_unique<CInsertColumnDlg>(&sampleTable(), -1); }},
       {"CRenameObjectDlg", [] { return std::make_unique<CRenameObjectDlg>("Column", ""); }},
       {"CRenameObjectDlg_rename", [] { return std::make_unique<CRenameObjectDlg>("Column", "Integration [HH]"); }},
       {"CLayerChooserDlg", [] {
           auto d = std::make_unique<CLayerChooserDlg>(dataMapNames());
           d->message = "Please select source layer for unlink points";
           return d;
        }},
       {"CPushDialog", [] {
           pqmap<IntPair, pstring> maps;
           maps.insert_sorted(IntPair(2, 0), pstring("Data Maps: gates"), 0);
           maps.insert_sorted(IntPair(32, 0), pstring("Shape Graphs: axial"), 0);
           auto d = std::make_unique<CPushDialog>(maps);
           d->originLayer = "Visibility Graphs: ground floor";
           d->originAttribute = "Visual Integration [HH]";
           return d;
        }},
       {"CAgentAnalysisDlg", [] {
           // The values stand in for what a command would hand over, including the layer names,
           // which the dialog does not look up itself.
           auto d = std::make_unique<CAgentAnalysisDlg>();
           d->timesteps = 5000;
           d->releaseRate = 0.1;
           d->frames = 1000;
           d->fieldOfView = CAgentAnalysisDlg::fieldOfViewFromBins(7);
           d->steps = 3;
           d->layerNames.push_back(pstring("<None>"));
           d->layerNames.push_back(pstring("gates"));
           return d;
        }},
       {"COptionsDlg", [] {
           auto d = std::make_unique<COptionsDlg>();
           d->layerNames.push_back(pstring("<None>"));
           d->layerNames.push_back(pstring("gates"));
           return d;
        }},
       {"COptionsDlg_visibility", [] {
           // Shows the same dialog as the entry before it, but made while the record holds another
           // output type and a radius of 3.
           return withRecord(
               [](AnalysisOptions& o) {
                  o.outputType = 1;
                  o.radius = 3.0;
               },
               [] {
                  // Layer names belong to the dialog and not to the record, so they are still
                  // added by hand.
                  auto d = std::make_unique<COptionsDlg>();
                  d->layerNames.push_back(pstring("<None>"));
                  return d;
               });
        }},
       {"CAxialAnalysisOptionsDlg", [] { return std::make_unique<CAxialAnalysisOptionsDlg>(&sampleTable()); }},
       {"CTopoMetDlg", [] { return std::make_unique<CTopoMetDlg>(); }},
       {"CSegmentAnalysisDlg", [] { return std::make_unique<CSegmentAnalysisDlg>(&sampleTable()); }},
       {"CSegmentAnalysisDlg_full_angular", [] {
           // Differs from the plain segment entry only in the bin count the record holds while the
           // dialog is made.
           return withRecord([](AnalysisOptions& o) { o.tulipBins = 0; },
                             [] { return std::make_unique<CSegmentAnalysisDlg>(&sampleTable()); });
        }},
       {"CColumnPropertiesDlg", [] { return std::make_unique<CColumnPropertiesDlg>(&valuesTable(), 0); }},
       {"CColumnPropertiesDlg_locked", [] { return std::make_unique<CColumnPropertiesDlg>(&valuesTable(), -1); }},
       {"CAttributeSummary", [] { return std::make_unique<CAttributeSummary>(&sampleDocument()); }},
       {"CAttributeChooserDlg", [] {
           auto d = std::make_unique<CAttributeChooserDlg>(&sampleTable());
           d->message = "Please select the attribute the file uses as the key for the unlinks";
           return d;
        }},
       {"CColourScaleDlg", [] {
           auto d = std::make_unique<CColourScaleDlg>();
           // The _empty entry leaves this call out, to picture the dialog without a document.
           d->setCurrentDocument(&sampleDocument(), 1);
           return d;
        }},
       {"CColourScaleDlg_empty", [] { return std::make_unique<CColourScaleDlg>(); }},
       {"CMakeOptionsDlg", [] { return std::make_unique<CMakeOptionsDlg>(); }},
       {"CGridDialog", [] {
           auto d = std::make_unique<CGridDialog>();
           d->maxDimension = 250.0;
           return d;
        }},
       {"CNewLayerDlg", [] { return std::make_unique<CNewLayerDlg>(); }},
       {"CMakeLayerDlg_drawing", [] {
           // Three entries picture this dialog, for a drawing, a shape graph and a data map as the
           // origin. Each sets the kind, the displayed name and the map kinds, as none of these is
           // derived from another here.
           auto d = std::make_unique<CMakeLayerDlg>();
           d->originKind = CMakeLayerDlg::FROM_DRAWING;
           d->origin = "Drawing Layers: All Displayed";
           d->mapKinds = 46;
           return d;
        }},
       {"CMakeLayerDlg_axial", [] {
           auto d = std::make_unique<CMakeLayerDlg>();
           d->originKind = CMakeLayerDlg::FROM_SHAPE_GRAPH;
           d->origin = "Shape Graphs: Axial Map";
           d->mapKinds = 35;
           return d;
        }},
       {"CMakeLayerDlg_data", [] {
           auto d = std::make_unique<CMakeLayerDlg>();
           d->originKind = CMakeLayerDlg::FROM_DATA_MAP;
           d->origin = "Data Maps: gates";
           d->mapKinds = 45;
           return d;
        }},
       {"CConvertShapesDlg", [] { return std::make_unique<CConvertShapesDlg>(); }},
       {"CPromptReplace", [] {
           auto d = std::make_unique<CPromptReplace>();
           d->message = "There is already a fewest line axial map, would you like to add to it or replace it?";
           return d;
        }},
   };
   return all;
}

// Used for writing and for checking, so both agree on the path: folder "out" and entry "CAboutDlg"
// give "out/CAboutDlg.png".
QString pictureFile(const QString& folder, const char* name)
{
   return QDir(folder).filePath(QString(name) + ".png");
}

// Returns the exit code: 0 when every picture was written, 1 otherwise.
int save(const QString& folder)
{
   QDir dir(folder);
   // Deletes everything in the folder, not just pictures, so that an entry since removed or
   // renamed leaves no old file behind. The folder given must hold nothing worth keeping.
   dir.removeRecursively();
   if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
      return 1;
   }
   int failures = 0;
   // Host and document are declared outside the loop, so they outlive every dialog made in it.
   SampleHost host;
   // This pointer and the one to the document have to be set before the loop, since the entries
   // follow them unchecked.
   currentHost = &host;
   QGraphDoc document;
   fillSampleDocument(document);
   currentDocument = &document;
   for (const Entry& entry : entries()) {
      std::unique_ptr<QDialog> dialog = entry.make();
      dialog->show();
      // Lets the pending show and layout events run, so the picture has the dialog's final size
      // and contents.
      QApplication::processEvents();
      const QString file = pictureFile(folder, entry.name);
      if (!dialog->grab().save(file, "PNG")) {
         std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
         // Counted instead of stopping, so one failed file does not cost the remaining pictures
         // and each failure is reported.
         failures++;
      }
      dialog->hide();
   }
   return failures == 0 ? 0 : 1;
}

// Only builds the expected file names and passes them on; it makes no dialog and needs neither
// host nor document. The result of checkPictures becomes the exit code.
int check(const QString& folder)
{
   QStringList files;
   for (const Entry& entry : entries()) {
      files << pictureFile(folder, entry.name);
   }
   return checkPictures(files);
}

}  // namespace

int main(int argc, char** argv)
{
   // Comes before the application object, so that Qt starts with the private home already in
   // place. As an earlier local it is also released after the application is gone.
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   QApplication application(argc, argv);
   // Read back from Qt and not from argv, because Qt removes the options it handles itself:
   // "-platform offscreen out" leaves only the program name and "out" to count.
   const QStringList arguments = QApplication::arguments();
   if (arguments.size() == 3 && arguments[1] == "--check") {
      return check(arguments[2]);
   }
   if (arguments.size() == 2) {
      return save(arguments[1]);
   }
   std::fprintf(stderr, "usage: dialog_gallery FOLDER | dialog_gallery --check FOLDER\n");
   // The same code as for a missing private home: the run ended before any picture was written or
   // checked.
   return 2;
}
