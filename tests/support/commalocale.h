#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

// For tests that must hold whatever the process locale: sets a locale whose
// decimal point is ',' for the C library and the C++ global locale, and
// restores both afterwards. When the system has no such locale installed it
// compiles one (de_DE) into a temporary folder once and points LOCPATH at
// it. active() is false only when no locale could be had at all; tests then
// skip.
class ScopedCommaLocale
{
public:
   ScopedCommaLocale()
   {
      const char* current = std::setlocale(LC_ALL, nullptr);
      m_previousC = current ? current : "C";
      m_previousCpp = std::locale();
      for (int attempt = 0; attempt < 2 && !m_active; attempt++) {
         if (attempt == 1 && !buildLocale()) {
            break;
         }
         for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                  "nl_NL.UTF-8", "de_DE"}) {
            if (tryLocale(name)) {
               m_active = true;
               break;
            }
         }
      }
   }

   ~ScopedCommaLocale()
   {
      LeakCheckPause pause;
      std::locale::global(m_previousCpp);
      std::setlocale(LC_ALL, m_previousC.c_str());
   }

   ScopedCommaLocale(const ScopedCommaLocale&) = delete;
   ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

   bool active() const { return m_active; }

private:
   // The C library keeps a little memory for each LOCPATH search that it
   // never frees; that is not a leak of the code under test.
   struct LeakCheckPause
   {
#if defined(QV_ADDRESS_SANITIZER)
      LeakCheckPause() { __lsan_disable(); }
      ~LeakCheckPause() { __lsan_enable(); }
#endif
   };

   static bool tryLocale(const char* name)
   {
      LeakCheckPause pause;
      if (!std::setlocale(LC_ALL, name)) {
         return false;
      }
      const std::lconv* conv = std::localeconv();
      if (!conv || std::string(conv->decimal_point) != ",") {
         return false;
      }
      try {
         std::locale::global(std::locale(name));
      } catch (const std::exception&) {
         return false;
      }
      // std::locale::global also sets the C locale by name; check it held.
      return std::string(std::localeconv()->decimal_point) == ",";
   }

   // Compiled into a private folder and renamed into place, so concurrent
   // test processes never see half a locale. localedef runs without a
   // shell, so no path can turn into a command.
   static bool buildLocale()
   {
      namespace fs = std::filesystem;
      std::error_code ec;
      const fs::path base = fs::path(::testing::TempDir()) / "qv-comma-locale";
      const fs::path ready = base / "ready";
      if (!fs::exists(ready / "de_DE.UTF-8" / "LC_NUMERIC", ec)) {
         const fs::path work = base / ("work-" + std::to_string(getpid()));
         fs::create_directories(work, ec);
         std::string output = (work / "de_DE.UTF-8").string();
         char program[] = "localedef";
         char inputOption[] = "-i";
         char input[] = "de_DE";
         char charmapOption[] = "-f";
         char charmap[] = "UTF-8";
         char* argv[] = {program, inputOption, input, charmapOption, charmap, output.data(), nullptr};
         pid_t child = 0;
         if (posix_spawnp(&child, "localedef", nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
         }
         fs::rename(work, ready, ec);
         if (ec) {
            fs::remove_all(work, ec);
         }
      }
      return setenv("LOCPATH", ready.c_str(), 1) == 0;
   }

   std::string m_previousC;
   std::locale m_previousCpp;
   bool m_active = false;
};
