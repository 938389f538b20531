#pragma once

#include <deque>
#include <vector>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box and file dialog of the program goes through the current
// Prompts object, so that a test can answer them without a person. The
// default one shows Qt's own boxes and dialogs.
class Prompts
{
public:
   virtual ~Prompts() = default;

   // Modal boxes; each returns the button pressed (NoButton or Escape's
   // button when the box was closed otherwise).
   virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) = 0;
   virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
   virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) = 0;

   // File dialogs; an empty result (or list) means the user cancelled.
   virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter) = 0;
   virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter,
                                        QString* selectedFilter) = 0;
   virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter) = 0;
};

// The Prompts object in use: the one installed last, else the default.
Prompts& prompts();
// Installs `replacement` (not owned); null goes back to the default. Used on
// the GUI thread only.
void setPrompts(Prompts* replacement);

// Shorthands for the common forms.
QMessageBox::StandardButton promptWarning(QWidget* parent, const QString& title,
                                          const QString& text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::StandardButton defaultButton =
                                             QMessageBox::NoButton);
QMessageBox::StandardButton promptQuestion(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);

// Shows the real boxes and dialogs.
class QtPrompts : public Prompts
{
public:
   QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton) override;
   QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
   QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
   QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selectedFilter) override;
   QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter, QString* selectedFilter) override;
   QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selectedFilter) override;
};

// For tests: records everything asked and answers from scripts. A box with
// no scripted answer gets its default button (or, without one, the first of
// its buttons, lowest value first); a file dialog with no scripted answer is
// cancelled. Installs itself while it lives.
class ScriptedPrompts : public Prompts
{
public:
   enum class Kind { Warning, Question, Information, OpenFile, OpenFiles, SaveFile };
   struct Shown
   {
      Kind kind;
      QString title;
      QString text;     // the box text, or the file dialog's caption
      QString filter;   // file dialogs only
      int buttons = 0;  // boxes only
      int defaultButton = 0;
      QString proposal;  // save dialogs: the name they start with
      // The window the real box or dialog would have belonged to.
      QWidget* owner = nullptr;
   };

   ScriptedPrompts();
   ~ScriptedPrompts() override;
   ScriptedPrompts(const ScriptedPrompts&) = delete;
   ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

   std::vector<Shown> shown;
   std::deque<QMessageBox::StandardButton> buttonAnswers;
   std::deque<QStringList> fileAnswers;
   // For the file dialogs: the filter to report as chosen, when not empty.
   QString chosenFilter;

   // The texts of the boxes shown (not the file dialogs), in order.
   std::vector<QString> boxTexts() const;
   // The last box shown (not a file dialog), or null.
   const Shown* lastBox() const;
   // How many boxes and dialogs were shown.
   size_t count() const { return shown.size(); }

   QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton) override;
   QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
   QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
   QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selectedFilter) override;
   QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter, QString* selectedFilter) override;
   QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selectedFilter) override;

private:
   QMessageBox::StandardButton box(Kind kind, QWidget* parent, const QString& title,
                                   const QString& text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton);
   QStringList files(Kind kind, QWidget* parent, const QString& caption, const QString& filter,
                     QString* selectedFilter);

   Prompts* m_previous = nullptr;
};
