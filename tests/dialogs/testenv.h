#pragma once

#include <memory>

#include <QDir>
#include <QTemporaryDir>

// Gives the process a home folder of its own, before the application object
// exists, so that nothing of the user's settings is read or written. The
// folder goes when the returned object does; null when it cannot be made.
inline std::unique_ptr<QTemporaryDir> privateHome()
{
   auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quelvanor-dialogs-XXXXXX");
   if (!home->isValid()) {
      return nullptr;
   }
   qputenv("HOME", home->path().toLocal8Bit());
   qputenv("XDG_CONFIG_HOME", (home->path() + "/.config").toLocal8Bit());
   qputenv("XDG_RUNTIME_DIR", home->path().toLocal8Bit());
   return home;
}
