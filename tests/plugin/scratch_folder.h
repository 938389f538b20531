#pragma once

// Standard library only: the black-box host includes this beside the
// interface's header.
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A path in a scratch folder of this test program's own (named by prefix
// and process), removed when the program ends.
inline std::string scratchFile(const std::string& prefix, const std::string& name)
{
   struct Folder
   {
      std::filesystem::path path;
      ~Folder()
      {
         std::error_code ignored;
         std::filesystem::remove_all(path, ignored);
      }
   };
   static Folder folder{std::filesystem::temp_directory_path() /
                        (prefix + std::to_string(static_cast<long>(getpid())))};
   std::filesystem::create_directories(folder.path);
   return (folder.path / name).string();
}
