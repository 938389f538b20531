/*
 * Drives the main window through its menus, tool bars and mode buttons, then reads the outcome
 * back from the window, its documents and their views. One test turns the whole menu tree and the
 * tool bars into text and compares it line by line with a checked-in file; the helpers in the
 * unnamed namespace produce that text and name icons by their pixels. The other tests trigger
 * actions or click buttons and check flags, colours, redraw levels and sub-windows afterwards. A
 * modal dialog holds up the trigger that opens it, so its answer has to be queued before the
 * trigger.
 */
#include <map>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QColorDialog>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

#include "apptest.h"
#include "app/graphdoc.h"
#include "dialogs/colourscaledlg.h"
#include "dialogs/quelvaneoptionsdlg.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

namespace {

using MenusTest = ShellTest;

// Pictures are compared in the form a pixmap holds them.
QImage comparable(const QImage& image)
{
   // Equality and the raw bytes used as a key both depend on the pixel format, so both sides of a
   // comparison have to pass through here. Premultiplying also turns every fully transparent pixel
   // into zero, so colours hidden behind full transparency make no difference.
   return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage iconImage(const QIcon& icon)
{
   // Takes the first size the icon lists, so its picture is compared unscaled; 16x16 is used when
   // it lists none.
   return comparable(icon.pixmap(icon.availableSizes().value(0, QSize(16, 16))).toImage());
}

// Whether the button shows the embedded picture at path.
bool shows(const QToolButton* button, const char* path)
{
   const QImage expected = comparable(QImage(path));
   // Two null images compare equal, so without the null check a wrong path would match a button
   // that has no icon.
   return !expected.isNull() && iconImage(button->icon()) == expected;
}

// Names an icon by the embedded picture it shows: its pixels are looked up
// among the pictures of the tool bars, so the dump tells which picture an
// action really carries.
class IconNames
{
public:
   // Indexes the embedded pictures by content. Paths containing "/b-1-" or "/cur/" are left out
   // and so can never be given as a name. Where two files hold the same pixels, the one visited
   // last supplies the name.
   IconNames()
   {
      QDirIterator it(":/images", QDirIterator::Subdirectories);
      while (it.hasNext()) {
         const QString path = it.next();
         if (it.fileInfo().isFile() && !path.contains("/b-1-") && !path.contains("/cur/")) {
            m_names.insert(key(comparable(QImage(path))), path);
         }
      }
   }

   // A null icon gives an empty string, while a picture missing from the index gives a visible
   // marker, so the two cases stay distinct in the dump.
   QString name(const QIcon& icon) const
   {
      if (icon.isNull()) {
         return QString();
      }
      return m_names.value(key(iconImage(icon)), "(unknown picture)");
   }

private:
   // The size goes in front of the bytes because the bytes alone don't fix the shape: 16x32 and
   // 32x16 pictures both take 2048 bytes at four bytes a pixel. The image must already have gone
   // through comparable(), otherwise equal pictures could get different keys.
   static QByteArray key(const QImage& image)
   {
      return QByteArray::number(image.width()) + "x" + QByteArray::number(image.height()) + ":" +
             QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes()));
   }

   QHash<QByteArray, QString> m_names;
};

QString quoted(const QString& text)
{
   QString escaped = text;
   // Backslashes are doubled first. Done last, that step would also double the ones just added,
   // and a line break would come out as two backslashes and an n. Escaping line breaks is what
   // keeps each entry on one line of the dump.
   escaped.replace("\\", "\\\\").replace("\n", "\\n").replace("\"", "\\\"");
   return "\"" + escaped + "\"";
}

// One line for an action: its text, key, picture, status tip and the
// states that differ from a fresh action's.
QString describe(const QAction* action, const IconNames& icons)
{
   // A separator has nothing else worth printing, so it returns early with only its visibility.
   if (action->isSeparator()) {
      return action->isVisible() ? "----" : "---- hidden";
   }
   QStringList parts{quoted(action->text())};
   if (!action->shortcut().isEmpty()) {
      parts << "key " + action->shortcut().toString();
   }
   if (!action->icon().isNull()) {
      parts << "icon " + icons.name(action->icon());
   }
   if (!action->statusTip().isEmpty()) {
      parts << "tip " + quoted(action->statusTip());
   }
   // A tool bar shows the action's text as its tool tip unless one is set.
   if (action->toolTip() != QString(action->text()).remove('&').remove("...").trimmed()) {
      // The text is reduced before the comparison: "&Open..." becomes "Open", so a tool tip of
      // "Open" is not printed and any other is.
      parts << "tooltip " + quoted(action->toolTip());
   }
   if (action->data().isValid()) {
      parts << "tool " + action->data().toString();
   }
   if (action->isCheckable()) {
      parts << (action->isChecked() ? "checkable checked" : "checkable");
   }
   if (!action->isEnabled()) {
      parts << "disabled";
   }
   if (!action->isVisible()) {
      parts << "hidden";
   }
   return parts.join("  ");
}

// Prints the title line and then the entries two spaces deeper, calling itself for submenus.
// Emitting aboutToShow() runs the slots connected to it, so a dump may change the menu's entries,
// and they must be read after the signal.
void dumpMenu(QTextStream& out, QMenu* menu, const IconNames& icons, const QString& indent)
{
   // What the menu shows once its update has run.
   emit menu->aboutToShow();
   out << indent << "menu " << quoted(menu->title()) << (menu->isEnabled() ? "" : "  disabled") << "\n";
   for (QAction* action : menu->actions()) {
      // An action that opens a submenu is printed through that menu's title line and not by
      // describe(), so its shortcut, icon and tip don't appear in the dump.
      if (action->menu() != nullptr) {
         dumpMenu(out, action->menu(), icons, indent + "  ");
      } else {
         out << indent << "  " << describe(action, icons) << "\n";
      }
   }
}

// Each entry of the bar takes one of three forms: a tool button with its drop-down, another
// embedded widget named by its class, or a plain action passed to describe().
void dumpToolBar(QTextStream& out, MainWindow& main, QToolBar* bar, const IconNames& icons)
{
   out << "tool bar " << quoted(bar->windowTitle()) << (bar->isHidden() ? "  hidden" : "  shown")
       << "  icons " << bar->iconSize().width() << "x" << bar->iconSize().height()
       << (bar->isMovable() ? "  movable" : "  fixed") << "\n";
   for (QAction* action : bar->actions()) {
      auto* widgetAction = qobject_cast<QWidgetAction*>(action);
      QWidget* widget = widgetAction != nullptr ? widgetAction->defaultWidget() : nullptr;
      if (auto* button = qobject_cast<QToolButton*>(widget)) {
         QStringList parts{"button", "icon " + icons.name(button->icon())};
         if (!button->statusTip().isEmpty()) {
            parts << "tip " + quoted(button->statusTip());
         }
         // The id ties the button to its place in the mode group; QButtonGroup gives -1 for a
         // button that isn't a member.
         parts << "group " + QString::number(main.commands.modeButtons->id(button));
         // A button that can't be checked adds an empty string here, which removeAll() takes out
         // again before the join, so no stray gap is left in the line.
         parts << (button->isChecked() ? "checkable checked" : (button->isCheckable() ? "checkable" : ""));
         if (!button->isEnabled()) {
            parts << "disabled";
         }
         parts.removeAll(QString());
         out << "  " << parts.join("  ") << "\n";
         if (QMenu* menu = button->menu()) {
            out << "    drop-down" << (button->popupMode() == QToolButton::MenuButtonPopup ? " beside the button" : "")
                << ", default " << quoted(menu->defaultAction() ? menu->defaultAction()->text() : QString()) << "\n";
            for (QAction* entry : menu->actions()) {
               out << "      " << describe(entry, icons) << "\n";
            }
         }
      } else if (widget != nullptr) {
         // The axis selectors are recognised by pointer, so the dump shows which one stands at
         // which place in the bar.
         out << "  " << widget->metaObject()->className()
             << (widget == main.xAxisSelector ? " X selector" : widget == main.yAxisSelector ? " Y selector" : "")
             << "\n";
      } else {
         out << "  " << describe(action, icons) << "\n";
      }
   }
}

// The whole menu tree and the tool bars as text, one line per entry.
QString dumpMenusAndToolBars(MainWindow& main)
{
   // Reads every indexed picture from the resources, so it is built once and shared by the whole
   // dump.
   const IconNames icons;
   QString text;
   QTextStream out(&text);
   for (QAction* action : main.menuBar()->actions()) {
      dumpMenu(out, action->menu(), icons, QString());
   }
   // Only direct children count, which keeps tool bars belonging to nested widgets out of the
   // dump.
   for (QToolBar* bar : main.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      dumpToolBar(out, main, bar, icons);
   }
   out.flush();
   return text;
}

// Answers the next modal dialog: `answer` runs on it once it is up.
void answerNextDialog(const std::function<void(QDialog*)>& answer)
{
   // Call this before triggering the command. The timer can't fire until an event loop runs, and
   // the dialog's own loop is the one meant to fire it. The lambda keeps its own copy of the
   // answer because this function has returned by then; whatever the answer captures by reference
   // must still be alive.
   QTimer::singleShot(0, [answer] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // With no modal dialog up, the answer is dropped without a failure. A test that needs the
      // dialog to have opened must check something only the answer sets.
      if (dialog != nullptr) {
         answer(dialog);
      }
   });
}

// Records the addresses handed to the desktop instead of opening them.
class UrlRecorder : public QObject
{
   Q_OBJECT

public:
   // Kept in order of arrival; the help test picks out one address by its index.
   QList<QUrl> opened;

public slots:
   // QDesktopServices calls this by its name as a string, so it has to remain a slot called "open"
   // taking a QUrl.
   void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST_F(MenusTest, MenuTreeMatchesTheCheckedInText)
{
   const QString dump = dumpMenusAndToolBars(window());
   const QString path = QString(QV_TEST_DATA) + "/menus/menu-tree.txt";
   if (qEnvironmentVariableIsSet("QV_WRITE_MENU_TREE")) {
      // The block ends before the file is opened for reading, which closes it and writes out its
      // buffer. The comparison then runs against the new text.
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
      out.write(dump.toUtf8());
   }
   QFile file(path);
   ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
   const QStringList expected = QString::fromUtf8(file.readAll()).split('\n');
   const QStringList actual = dump.split('\n');
   // Runs to the longer of the two lists, so lines added or lost at the end are noticed too.
   // value() gives an empty string past the end, and the first difference stops the test.
   for (int i = 0; i < std::max(expected.size(), actual.size()); ++i) {
      ASSERT_EQ(actual.value(i).toStdString(), expected.value(i).toStdString())
         << "line " << i + 1 << " of " << path.toStdString()
         << " (run with QV_WRITE_MENU_TREE=1 to write the new tree, then review the change)";
   }
}

TEST_F(MenusTest, NoShortcutBelongsToTwoActions)
{
   std::map<QString, QStringList> owners;
   for (QAction* action : window().findChildren<QAction*>()) {
      // shortcuts() includes alternative keys as well as the primary one, so a clash on a second
      // key is found too.
      for (const QKeySequence& key : action->shortcuts()) {
         owners[key.toString()].append(action->text());
      }
   }
   // With no shortcuts collected, the loop below would pass without checking anything.
   EXPECT_FALSE(owners.empty());
   for (const auto& [key, actions] : owners) {
      EXPECT_EQ(actions.size(), 1) << key.toStdString() << ": " << actions.join(", ").toStdString();
   }
   // The key of the step-depth command still reaches it.
   EXPECT_EQ(owners["Ctrl+D"], QStringList{"Step &Depth"});
}

// Choosing the second mode of a family from its button's menu shows that
// mode's image on the button, checks it, and makes later clicks repeat it
// until the first mode is chosen again.
TEST_F(MenusTest, AModeChosenFromAButtonMenuKeepsItsImageAndCheckForLaterClicks)
{
   MainWindowCommands& c = window().commands;
   newDocument();
   struct Family
   {
      QToolButton* button;
      QAction* first;
      QAction* second;
      // A pointer to the member, not a copy of its value: the current action changes during the
      // test and each check has to read it afresh.
      QAction* MainWindowCommands::*current;
      const char* firstImage;
      const char* secondImage;
   };
   const Family families[] = {
      {c.zoomButton, c.zoomIn, c.zoomOut, &MainWindowCommands::currentZoom, ":/images/win/b-5-3.png",
       ":/images/win/b-5-4.png"},
      {c.lineButton, c.lineMode, c.polygonMode, &MainWindowCommands::currentLine, ":/images/win/b-5-10.png",
       ":/images/win/b-5-11.png"},
      {c.isovistButton, c.isovistMode, c.partialIsovistMode, &MainWindowCommands::currentIsovist,
       ":/images/win/b-5-12.png", ":/images/win/b-5-13.png"},
      {c.linkButton, c.linkMode, c.unlinkMode, &MainWindowCommands::currentLink, ":/images/win/b-5-16.png",
       ":/images/win/b-5-17.png"},
   };
   for (const Family& family : families) {
      SCOPED_TRACE(family.second->text().toStdString());
      EXPECT_TRUE(family.first->isChecked());
      EXPECT_EQ(c.*family.current, family.first);

      family.second->trigger();
      // The first round checks the state left by the menu choice, the second the state after a
      // click on the button. A click that fell back to the first mode would fail in the second
      // round.
      for (int click = 0; click < 2; ++click) {
         EXPECT_TRUE(shows(family.button, family.secondImage));
         EXPECT_TRUE(family.button->isChecked());
         EXPECT_TRUE(family.second->isChecked());
         EXPECT_FALSE(family.first->isChecked());
         EXPECT_EQ(c.*family.current, family.second);
         family.button->click();
      }

      family.first->trigger();
      EXPECT_TRUE(shows(family.button, family.firstImage));
      EXPECT_EQ(c.*family.current, family.first);
      EXPECT_TRUE(family.first->isChecked());
   }
}

TEST_F(MenusTest, ContextFillKeepsThePaintBucketAndBothFillsStayOffered)
{
   MainWindowCommands& c = window().commands;
   newDocument();
   const char* const bucket = ":/images/win/b-5-8.png";
   c.contextFill->trigger();
   EXPECT_TRUE(shows(c.fillButton, bucket));
   EXPECT_TRUE(c.fillButton->isChecked());
   EXPECT_TRUE(c.contextFill->isChecked());
   c.fillButton->click();
   EXPECT_TRUE(shows(c.fillButton, bucket));
   // The lists are compared in order, so standard fill must come first.
   EXPECT_EQ(c.fillMenu->actions(), (QList<QAction*>{c.standardFill, c.contextFill}));
   // Augmented fill is in the group but offered nowhere.
   EXPECT_TRUE(c.augmentedFill->associatedWidgets().isEmpty());
   EXPECT_EQ(c.augmentedFill->actionGroup(), c.standardFill->actionGroup());
}

TEST_F(MenusTest, PickingOneModeButtonReleasesTheOthers)
{
   MainWindowCommands& c = window().commands;
   // Whatever a document would allow: only the group is looked at here.
   for (QToolButton* button : {c.pencilButton, c.lineButton, c.stepDepthButton, c.linkButton}) {
      button->setEnabled(true);
   }
   c.pencilButton->click();
   EXPECT_TRUE(c.pencilButton->isChecked());
   // Chosen through its action, not by a click on the button, yet it must check the line button
   // and release the pencil just the same.
   c.polygonMode->trigger();
   EXPECT_TRUE(c.lineButton->isChecked());
   EXPECT_FALSE(c.pencilButton->isChecked());
   c.stepDepthButton->click();
   EXPECT_FALSE(c.lineButton->isChecked());
   c.linkButton->click();
   EXPECT_TRUE(c.linkButton->isChecked());
   EXPECT_FALSE(c.stepDepthButton->isChecked());
}

TEST_F(MenusTest, ScatterPlotASecondTimeActivatesTheExistingPlot)
{
   MainWindow& main = window();
   QQuelvaneView* map = newDocument();
   // A map with columns, so that the Window menu offers a plot.
   map->document()->graph()->addDataMap(pstring("Plan"));
   // Nothing here opens the Window menu, so its entries are brought up to date by hand before one
   // is triggered.
   main.updateWindowMenu();
   // Counts only sub-windows that hold a plot; the cast gives null for the map view.
   auto plots = [&] {
      int count = 0;
      for (QMdiSubWindow* sub : main.mdiArea()->subWindowList()) {
         count += qobject_cast<QPlotView*>(sub->widget()) != nullptr ? 1 : 0;
      }
      return count;
   };
   main.windowScatterAct->trigger();
   ASSERT_TRUE(waitFor([&] { return map->document()->view(QGraphDoc::VIEW_SCATTER) != nullptr; }));
   EXPECT_EQ(plots(), 1);
   QWidget* plot = map->document()->view(QGraphDoc::VIEW_SCATTER);

   // The map has to be in front again first. Otherwise the plot would still be active and the last
   // check would pass even if the second trigger did nothing.
   main.setActiveSubWindow(map);
   ASSERT_EQ(main.mdiArea()->activeSubWindow()->widget(), map);
   main.updateWindowMenu();
   main.windowScatterAct->trigger();
   deliverPosted();
   EXPECT_EQ(plots(), 1);
   EXPECT_EQ(main.mdiArea()->activeSubWindow()->widget(), plot);

   // "&Map" goes back to the document's map view.
   main.windowMapAct->trigger();
   EXPECT_EQ(main.mdiArea()->activeSubWindow()->widget(), map);
}

TEST_F(MenusTest, CloseClosesTheSubWindowOfTheMapView)
{
   MainWindow& main = window();
   newDocument();
   ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
   main.commands.fileClose->trigger();
   EXPECT_TRUE(waitFor([&] { return main.mdiArea()->subWindowList().isEmpty(); }));
   EXPECT_EQ(main.activeDocument(), nullptr);
}

// What the window shows of itself, to tell that a command changed nothing.
struct WindowState
{
   int subWindows;
   QWidget* active;
   bool modified;
   QString title;
   QWidgetList topLevels;

   // Windows are recorded by pointer, so a snapshot notices another window taking over but not a
   // change inside the same one. Only visible top-level widgets are listed, so a dialog left open
   // counts as a difference. With nothing open, active is null and modified is false.
   static WindowState of(MainWindow& main)
   {
      QMdiSubWindow* active = main.mdiArea()->activeSubWindow();
      QGraphDoc* document = main.activeDocument();
      QWidgetList shown;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
         if (widget->isVisible()) {
            shown.append(widget);
         }
      }
      return {static_cast<int>(main.mdiArea()->subWindowList().size()), active ? active->widget() : nullptr,
              document != nullptr && document->isModified(), main.windowTitle(), shown};
   }

   bool operator==(const WindowState& o) const
   {
      return subWindows == o.subWindows && active == o.active && modified == o.modified && title == o.title &&
             topLevels == o.topLevels;
   }
};

TEST_F(MenusTest, TheInertEntriesDoNothing)
{
   MainWindow& main = window();
   main.show();
   newDocument();
   const MainWindowCommands& c = main.commands;
   const WindowState before = WindowState::of(main);
   for (QAction* action : {c.filePrint, c.filePrintPreview, c.filePrintSetup, c.editCopyData,
                           main.windowArrangeAct}) {
      SCOPED_TRACE(action->text().toStdString());
      action->trigger();
      deliverPosted();
      EXPECT_TRUE(WindowState::of(main) == before);
      EXPECT_TRUE(main.isVisible());
   }
   EXPECT_EQ(prompts.count(), 0u);
}

TEST_F(MenusTest, CommandsWithoutTheirTargetDoNothing)
{
   MainWindow& main = window();
   const MainWindowCommands& c = main.commands;
   // Every command that acts on a document or a view, with none open; the
   // ones that open a dialog of their own, and Exit, are left out.
   const QList<QAction*> skipped = {c.fileNew, c.fileOpen, c.fileExit, c.toolsOptions, c.viewBackground, c.viewForeground,
                                    c.helpBugs, c.helpManual, c.helpTutorials, c.helpScripting, c.helpAbout,
                                    main.windowColourRangeAct};
   // Taken once and compared after every command, so a change that one command leaves behind also
   // fails the checks after it.
   const WindowState before = WindowState::of(main);
   for (QAction* action : main.findChildren<QAction*>()) {
      if (skipped.contains(action) || action->isSeparator() || !action->isEnabled()) {
         continue;
      }
      SCOPED_TRACE(action->text().toStdString());
      action->trigger();
      deliverPosted();
      EXPECT_TRUE(WindowState::of(main) == before);
   }
   // These are clicked as well because triggering the actions doesn't go through the buttons' own
   // click handling. A disabled button ignores click().
   for (QToolButton* button : {c.selectButton, c.dragButton, c.zoomButton, c.fillButton, c.pencilButton,
                               c.lineButton, c.isovistButton, c.axialMapButton, c.stepDepthButton, c.linkButton}) {
      button->click();
   }
   deliverPosted();
   EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
   EXPECT_EQ(prompts.count(), 0u);
}

TEST_F(MenusTest, ColourChoosersChangeTheColourOnlyWhenAccepted)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   struct Case
   {
      QAction* action;
      QRgb MainWindow::*colour;
   };
   const Case cases[] = {{main.commands.viewBackground, &MainWindow::backgroundColour},
                         {main.commands.viewForeground, &MainWindow::foregroundColour}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.action->text().toStdString());
      const QRgb before = main.*c.colour;
      // Clears what is pending, so the level read below comes from this command alone. It has to
      // happen on each pass, because the first case ends with a total redraw pending and the
      // second expects none after its cancel.
      document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
      QColor offered;
      answerNextDialog([&](QDialog* dialog) {
         offered = static_cast<QColorDialog*>(dialog)->currentColor();
         dialog->reject();
      });
      c.action->trigger();
      EXPECT_EQ(offered.rgba(), before);
      EXPECT_EQ(main.*c.colour, before);
      EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_NONE);

      answerNextDialog([](QDialog* dialog) {
         static_cast<QColorDialog*>(dialog)->setCurrentColor(QColor(0x12, 0x34, 0x56));
         dialog->accept();
      });
      c.action->trigger();
      // qRgb() sets the alpha to 0xff, so the stored value must be 0xff123456, alpha included.
      EXPECT_EQ(main.*c.colour, qRgb(0x12, 0x34, 0x56));
      // The map is drawn again in the new colour.
      EXPECT_GE(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL);
   }
}

TEST_F(MenusTest, OptionsOpenOnTheCurrentSimpleVersionFlagAndKeepItOnOk)
{
   MainWindow& main = window();
   // The order matters: ending on true leaves the flag set for the cancel check after the loop,
   // which unticks the box and expects the flag to stay true.
   for (bool flag : {false, true}) {
      main.simpleVersion = flag;
      // Starts as the opposite of the expected value, so the test fails if the dialog never opens.
      bool shown = !flag;
      answerNextDialog([&](QDialog* dialog) {
         auto* options = static_cast<CQuelvaneOptionsDlg*>(dialog);
         shown = options->c_show_simple_version->isChecked();
         options->OnOK();
      });
      main.commands.toolsOptions->trigger();
      EXPECT_EQ(shown, flag);
      EXPECT_EQ(main.simpleVersion, flag);
   }
   answerNextDialog([](QDialog* dialog) {
      static_cast<CQuelvaneOptionsDlg*>(dialog)->c_show_simple_version->setChecked(false);
      dialog->reject();
   });
   main.commands.toolsOptions->trigger();
   EXPECT_TRUE(main.simpleVersion);
}

TEST_F(MenusTest, HelpEntriesHandFourAbsoluteWebAddressesToTheDesktop)
{
   MainWindow& main = window();
   UrlRecorder recorder;
   QDesktopServices::setUrlHandler("https", &recorder, "open");
   QDesktopServices::setUrlHandler("http", &recorder, "open");
   const MainWindowCommands& c = main.commands;
   for (QAction* action : {c.helpBugs, c.helpManual, c.helpTutorials, c.helpScripting}) {
      action->trigger();
   }
   // The handlers are removed before the assertion, which may leave the test early, and before the
   // local recorder is destroyed, so Qt keeps no pointer to it.
   QDesktopServices::unsetUrlHandler("https");
   QDesktopServices::unsetUrlHandler("http");
   ASSERT_EQ(recorder.opened.size(), 4);
   for (const QUrl& url : recorder.opened) {
      EXPECT_TRUE(url.isValid() && !url.isRelative() && !url.host().isEmpty()) << url.toString().toStdString();
      // A count of one for each address means that no two entries lead to the same place.
      EXPECT_EQ(recorder.opened.count(url), 1);
   }
   // Index 1 is the manual, the second action triggered above.
   EXPECT_TRUE(recorder.opened[1].path().endsWith(".pdf"));
}

TEST_F(MenusTest, RecentreAsksTheMapViewToFitTheMap)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   main.commands.recentreView->trigger();
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_RECENTRE);
}

TEST_F(MenusTest, PlotToolBarActionsSwitchTheDocumentsScatterPlot)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   openPlot(document);
   auto* plot = qobject_cast<QPlotView*>(document->view(QGraphDoc::VIEW_SCATTER));
   ASSERT_NE(plot, nullptr);
   const MainWindowCommands& c = main.commands;
   const struct
   {
      QAction* action;
      bool (QPlotView::*state)() const;
   } cases[] = {{c.toggleColour, &QPlotView::isMonochrome},
                {c.toggleOrigin, &QPlotView::showsOrigin},
                {c.viewTrendLine, &QPlotView::showsTrendLine},
                {c.plotEquation, &QPlotView::showsEquation},
                {c.plotRSquared, &QPlotView::showsRSquared}};
   for (const auto& entry : cases) {
      SCOPED_TRACE(entry.action->iconText().toStdString());
      // The starting value is read, not assumed. The second trigger must bring it back, so each
      // case leaves the plot as it found it.
      const bool before = (plot->*entry.state)();
      entry.action->trigger();
      EXPECT_EQ((plot->*entry.state)(), !before);
      entry.action->trigger();
      EXPECT_EQ((plot->*entry.state)(), before);
   }
}

TEST_F(MenusTest, ColourRangeShowsTheScaleWindowBesideTheMainWindowThenHidesIt)
{
   MainWindow& main = window();
   // A maximised or full-screen window might not take the geometry set next, and the position
   // checks depend on it.
   main.setWindowState(Qt::WindowNoState);
   main.setGeometry(100, 50, 900, 600);
   main.show();
   QDialog scale;
   scale.resize(300, 200);
   // Puts a plain dialog of known size in the place of the window's own, so only the placement is
   // tested.
   main.commands.colourScale = &scale;
   main.windowColourRangeAct->trigger();
   EXPECT_TRUE(scale.isVisible());
   EXPECT_EQ(scale.geometry().size(), QSize(300, 200));
   // right() is left + width - 1, so the main window's is 100 + 900 - 1 = 999 and the dialog's
   // must be 991, putting its left edge at 692. Its top must be 50 + 68 = 118.
   EXPECT_EQ(scale.geometry().right(), main.geometry().right() - 8);
   EXPECT_EQ(scale.geometry().top(), main.geometry().top() + 68);
   main.windowColourRangeAct->trigger();
   EXPECT_FALSE(scale.isVisible());
   // The dialog is a local about to be destroyed, so the window must not keep a pointer to it.
   main.commands.colourScale = nullptr;
}

TEST_F(MenusTest, TheColourScaleWindowFollowsTheCurrentDocument)
{
   MainWindow& main = window();
   auto* scale = qobject_cast<CColourScaleDlg*>(main.commands.colourScale);
   ASSERT_NE(scale, nullptr) << "the main window makes its own colour-scale window";
   EXPECT_EQ(scale->document, nullptr);
   QQuelvaneView* first = newDocument();
   EXPECT_EQ(scale->document, first->document());
   // Opening a second document makes it the current one, and the scale window has to move on to it
   // instead of staying with the first.
   QQuelvaneView* second = newDocument();
   EXPECT_EQ(scale->document, second->document());

   main.windowColourRangeAct->trigger();
   EXPECT_TRUE(scale->isVisible());
   main.windowColourRangeAct->trigger();
   EXPECT_FALSE(scale->isVisible());
}

// The mode buttons and the screen commands reach the map view by the names
// of its slots; once the view offers any of them it must offer them all.
TEST_F(MenusTest, TheMapViewOffersEverySlotTheModeButtonsName)
{
   // The parentheses are part of the lookup: indexOfSlot() matches the full normalised signature,
   // not the bare name.
   const char* const names[] = {"OnEditSelect()",    "OnViewMove()",      "OnViewZoomIn()",    "OnViewZoomOut()",
                                "OnEditFill()",      "OnEditSemiFill()",  "OnEditAugmentFill()", "OnEditPencil()",
                                "OnEditLineTool()",  "OnEditPolygon()",   "OnModeIsovist()",   "OnModeHalfovist()",
                                "OnToolsAxialMap()", "OnModeJoin()",      "OnModeUnjoin()",    "OnViewZoomsel()",
                                "OnEditCopy()",      "OnEditSave()"};
   const QMetaObject& view = QQuelvaneView::staticMetaObject;
   QStringList missing;
   for (const char* name : names) {
      if (view.indexOfSlot(name) < 0) {
         missing << name;
      }
   }
   // Skips only when all 18 names are missing. With 17 missing and one present, the test goes on
   // and fails, listing the missing ones.
   if (missing.size() == static_cast<int>(std::size(names))) {
      GTEST_SKIP() << "the map view has no mode slots yet";
   }
   EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

#include "menus_test.moc"
