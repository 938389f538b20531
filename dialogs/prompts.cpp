/*
 * Sends box and file dialog requests to one replaceable object, held in a pointer private to this
 * source and looked up again at each call. QtPrompts hands a request on to Qt's static functions,
 * with the parent first passed through dialogOwner(). ScriptedPrompts takes over the pointer while
 * it lives and opens no window: box() and files() record the request, then take the next answer
 * from the front of a queue. Since a call returns at once, answers must be queued before the code
 * that asks is run.
 */
#include "dialogs/prompts.h"

#include <QFileDialog>

#include "dialogs/dialoghost.h"

namespace {

// Not owned, and null stands for the default object. There is no lock around it.
Prompts* installed = nullptr;

// The kinds left out are the file dialogs. boxTexts() and lastBox() both filter by this test, so a
// new kind of box has to be added here or they pass over it.
bool isBox(ScriptedPrompts::Kind kind)
{
   return kind == ScriptedPrompts::Kind::Warning || kind == ScriptedPrompts::Kind::Question ||
          kind == ScriptedPrompts::Kind::Information;
}

QtPrompts& defaultPrompts()
{
   // Built at the first request and kept until the program ends, so the reference handed out stays
   // good after a scripted object has come and gone.
   static QtPrompts qtPrompts;
   return qtPrompts;
}

}

Prompts& prompts()
{
   // Callers should ask anew for each request rather than keep the reference, which may name a
   // replacement that is later destroyed.
   return installed != nullptr ? *installed : defaultPrompts();
}

void setPrompts(Prompts* replacement)
{
   installed = replacement;
}

QMessageBox::StandardButton promptWarning(QWidget* parent, const QString& title,
                                          const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
   return prompts().warning(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton promptQuestion(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
   return prompts().question(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtPrompts::warning(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
   return QMessageBox::warning(dialogOwner(parent), title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtPrompts::question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
   return QMessageBox::question(dialogOwner(parent), title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtPrompts::information(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
   return QMessageBox::information(dialogOwner(parent), title, text, buttons, defaultButton);
}

QString QtPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter)
{
   return QFileDialog::getOpenFileName(dialogOwner(parent), caption, dir, filter, selectedFilter);
}

QStringList QtPrompts::getOpenFileNames(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter,
                                        QString* selectedFilter)
{
   return QFileDialog::getOpenFileNames(dialogOwner(parent), caption, dir, filter, selectedFilter);
}

QString QtPrompts::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter)
{
   return QFileDialog::getSaveFileName(dialogOwner(parent), caption, dir, filter, selectedFilter);
}

// The initializer runs before the body, so m_previous gets the object that was installed before
// this one and not this one itself.
ScriptedPrompts::ScriptedPrompts() : m_previous(installed)
{
   setPrompts(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
   // Nested objects must be destroyed in the reverse order of their construction. With A built
   // before B, destroying B puts A back and destroying A puts back what came before; in the other
   // order B's destructor would install the dead A.
   setPrompts(m_previous);
}

std::vector<QString> ScriptedPrompts::boxTexts() const
{
   std::vector<QString> texts;
   for (const Shown& item : shown) {
      if (isBox(item.kind)) {
         texts.push_back(item.text);
      }
   }
   return texts;
}

// The pointer leads into the `shown` vector, so it can dangle as soon as another box or file
// dialog is recorded. Copy what is needed before going on.
const ScriptedPrompts::Shown* ScriptedPrompts::lastBox() const
{
   for (auto item = shown.rbegin(); item != shown.rend(); ++item) {
      if (isBox(item->kind)) {
         return &*item;
      }
   }
   return nullptr;
}

// The answer is the next scripted one, else the default button, else the lowest button offered. A
// scripted answer is returned as it stands, without a check that the box offered that button.
QMessageBox::StandardButton ScriptedPrompts::box(Kind kind, QWidget* parent,
                                                 const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
   // Recorded before an answer is picked, so unscripted requests show up too. The values are
   // matched to the fields of Shown by position; a field added or moved there must be followed
   // here and in files().
   shown.push_back({kind, title, text, QString(), int(buttons), int(defaultButton), QString(),
                    dialogOwner(parent)});
   if (!buttonAnswers.empty()) {
      QMessageBox::StandardButton answer = buttonAnswers.front();
      buttonAnswers.pop_front();
      return answer;
   }
   if (defaultButton != QMessageBox::NoButton) {
      return defaultButton;
   }
   // Each standard button is a single bit, so doubling visits them in rising order. For Yes | No
   // without a default, the bit of Yes (0x4000) is met before that of No (0x10000), and Yes is
   // returned.
   for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
      if (buttons & bit) {
         return QMessageBox::StandardButton(bit);
      }
   }
   // Reached only when `buttons` holds no standard button at all.
   return QMessageBox::NoButton;
}

// Shared by the three file dialogs. The caption goes into the `text` field of the record, and the
// title stays empty.
QStringList ScriptedPrompts::files(Kind kind, QWidget* parent, const QString& caption,
                                   const QString& filter, QString* selectedFilter)
{
   shown.push_back({kind, QString(), caption, filter, 0, 0, QString(), dialogOwner(parent)});
   // Done before the answer is looked up, so the filter is reported even for a dialog that turns
   // out cancelled. With an empty chosenFilter the caller's value is left as it was.
   if (selectedFilter != nullptr && !chosenFilter.isEmpty()) {
      *selectedFilter = chosenFilter;
   }
   // An empty list in the queue also means a cancelled dialog, but it uses up its turn; that is
   // how to cancel one dialog and still answer a later one.
   if (fileAnswers.empty()) {
      return {};
   }
   QStringList answer = fileAnswers.front();
   fileAnswers.pop_front();
   return answer;
}

QMessageBox::StandardButton ScriptedPrompts::warning(QWidget* parent, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
   return box(Kind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedPrompts::question(QWidget* parent, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
   return box(Kind::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedPrompts::information(QWidget* parent, const QString& title,
                                                         const QString& text,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
   return box(Kind::Information, parent, title, text, buttons, defaultButton);
}

QString ScriptedPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString&,
                                         const QString& filter, QString* selectedFilter)
{
   QStringList answer = files(Kind::OpenFile, parent, caption, filter, selectedFilter);
   // Only the first name of the scripted list counts. The list is taken off the queue whole, so
   // further names in it are not kept for the next dialog.
   return answer.isEmpty() ? QString() : answer.front();
}

QStringList ScriptedPrompts::getOpenFileNames(QWidget* parent, const QString& caption, const QString&,
                                              const QString& filter, QString* selectedFilter)
{
   return files(Kind::OpenFiles, parent, caption, filter, selectedFilter);
}

QString ScriptedPrompts::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, QString* selectedFilter)
{
   QStringList answer = files(Kind::SaveFile, parent, caption, filter, selectedFilter);
   // files() has just appended this request, so the last record is the right one. Nothing may be
   // recorded between the two calls.
   shown.back().proposal = dir;
   return answer.isEmpty() ? QString() : answer.front();
}
