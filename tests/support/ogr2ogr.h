#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace gdalpeer {

// A fresh folder named prefix-XXXXXX under base, removed with everything in
// it at the end; the path is empty when it could not be made.
struct TempFolder
{
   std::filesystem::path path;
   TempFolder(const std::filesystem::path& base, const std::string& prefix)
   {
      std::string pattern = (base / (prefix + "-XXXXXX")).string();
      if (mkdtemp(pattern.data()) != nullptr) {
         path = pattern;
      }
   }
   ~TempFolder()
   {
      std::error_code ec;
      if (!path.empty()) {
         std::filesystem::remove_all(path, ec);
      }
   }
   TempFolder(const TempFolder&) = delete;
   TempFolder& operator=(const TempFolder&) = delete;
};

// Runs a GDAL program with fixed arguments inside the folder, without a
// shell, its standard output (and with quiet its errors too) thrown away;
// the exit status, or -1 when it could not be started.
inline int runGdalProgram(const char* program, const std::filesystem::path& folder,
                          std::vector<std::string> args, bool quiet = false)
{
   args.insert(args.begin(), program);
   std::vector<char*> argv;
   for (std::string& a : args) {
      argv.push_back(a.data());
   }
   argv.push_back(nullptr);
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
   posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
   if (quiet) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
   }
   pid_t child = 0;
   int started = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   if (started != 0) {
      return -1;
   }
   int status = 0;
   if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      return -1;
   }
   return WEXITSTATUS(status);
}

inline int runOgr2ogr(const std::filesystem::path& folder, std::vector<std::string> args,
                      bool quiet = false)
{
   return runGdalProgram("ogr2ogr", folder, std::move(args), quiet);
}

} // namespace gdalpeer
