#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// Wide and UTF-8 file paths. This platform's file system takes byte paths,
// which are UTF-8; wide paths hold one code point (or UTF-16 unit) per
// wchar_t. Malformed input becomes U+FFFD rather than being dropped, so a
// bad name never turns into another existing file's name.
std::string widePathToUtf8(const std::wstring& path);
std::wstring utf8PathToWide(const std::string& path);

// Opens a file for reading from a wide or a UTF-8 path. The stream exists
// even when the file could not be opened: it is then failed and reads
// nothing. Null only when the stream object itself could not be made.
std::unique_ptr<std::ifstream> openInputFile(const std::wstring& path);
std::unique_ptr<std::ifstream> openInputFile(const std::string& utf8Path);

// A path split into directory (with its trailing separator), name and
// extension (after the last dot of the name, case kept). Paths split at
// '\'; a path without any '\' splits at '/'.
class FilePathW
{
public:
   std::wstring m_directory;
   std::wstring m_name;
   std::wstring m_extension;

   FilePathW() = default;
   explicit FilePathW(const std::wstring& path);
};

// The channel between a long operation and whoever started it: progress
// messages out, a cancel request in, and the input files of an import.
class Communicator
{
public:
   // The codes of postMessage; their numbers are what a subclass receives.
   enum MessageCode : int {
      // The number of steps of the whole operation, once at its start.
      NUM_STEPS = 0,
      // The current step, counted from 1, as it begins.
      CURRENT_STEP = 1,
      // The records (points, lines, shapes, bytes) of the current step.
      NUM_RECORDS = 2,
      // The records done so far, at most once per 500 ms poll.
      CURRENT_RECORD = 3
   };

   // Thrown by a long operation that finds the cancelled flag set at a poll.
   // Deliberately not a pexception: handlers of damaged data must not
   // swallow a cancellation.
   class CancelledException
   {
   };

   Communicator() = default;
   Communicator(const Communicator&) = delete;
   Communicator& operator=(const Communicator&) = delete;
   virtual ~Communicator() = default;

   virtual void postMessage(int message, int value) = 0;

   // Set by the controlling thread, read by the job's thread at each poll;
   // never cleared.
   void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
   bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

   // True only for communicators that the exported progress handle owns.
   bool deleteOnClose() const { return m_deleteOnClose; }

   // Opens the input file (first stream) and keeps its base name, without
   // directory and extension, as the input file name.
   void setInputFile(const wchar_t* path);
   void setInputFile(const std::string& utf8Path);
   // Opens the second input stream; the input file name is not touched.
   void setSecondInputFile(const wchar_t* path);
   void setSecondInputFile(const std::string& utf8Path);

   // The byte size of the first input stream, which is left at its start;
   // 0 without a stream or when its file could not be opened.
   uint64_t getInputFileSize();

   // The full paths of a multi-file import, in the order they were added;
   // a plain list, never sorted or searched.
   pqvector<std::wstring>& inputFileList() { return m_inputFileList; }
   const pqvector<std::wstring>& inputFileList() const { return m_inputFileList; }

   const std::wstring& inputFileName() const { return m_inputFileName; }
   // The input file's name with its extension, as messages name it.
   const std::wstring& inputFileTitle() const { return m_inputFileTitle; }
   // The name an import gives its new drawing file set or data map: "File
   // set" for a multi-file import, else the input file name.
   pstring getInputName() const;
   std::ifstream* inputStream() { return m_inputStream.get(); }
   std::ifstream* secondInputStream() { return m_secondInputStream.get(); }

protected:
   std::atomic<bool> m_cancelled{false};
   bool m_deleteOnClose = false;

private:
   void keepInputNames(const std::wstring& path);

   std::wstring m_inputFileName;
   std::wstring m_inputFileTitle;
   std::unique_ptr<std::ifstream> m_inputStream;
   std::unique_ptr<std::ifstream> m_secondInputStream;
   pqvector<std::wstring> m_inputFileList;
};
