/*
 * Converts file paths between wide characters and UTF-8, opens input files from either form, and
 * gives a Communicator its input streams and names. A wide path is turned into UTF-8 before it is
 * opened, while a UTF-8 path is opened as it stands and turned into wide characters only to derive
 * the names. The names come from the path alone, so they are set even when the file could not be
 * opened. Setting an input again replaces the stream held before, which ends the life of pointers
 * handed out by inputStream or secondInputStream.
 */
#include "foundation/communicator.h"

#include <new>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp)
{
   // Surrogates and values above U+10FFFF have no UTF-8 form, so they are replaced before the
   // length is chosen. The length follows from the size of the value: U+00E9 needs two bytes, 0xC0
   // | 3 = C3 and 0x80 | 0x29 = A9.
   if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = replacementCharacter;
   }
   if (cp < 0x80) {
      out += static_cast<char>(cp);
   } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
   } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
   } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
   }
}

void appendWide(std::wstring& out, char32_t cp)
{
   // A 16-bit wchar_t needs a surrogate pair above U+FFFF: U+1F600 less 0x10000 is 0xF600, whose
   // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
   if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {
         cp -= 0x10000;
         out += static_cast<wchar_t>(0xD800 + (cp >> 10));
         out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
         return;
      }
   }
   out += static_cast<wchar_t>(cp);
}

std::wstring widePath(const wchar_t* path)
{
   // Building a std::wstring from a null pointer is undefined, so null becomes an empty path, for
   // which openInputFile returns a failed stream.
   return path ? std::wstring(path) : std::wstring();
}

uint64_t streamSize(std::ifstream& stream)
{
   if (!stream.is_open()) {
      return 0;
   }
   // An earlier read to the end leaves state bits set that would make tellg answer -1, so they are
   // cleared before measuring.
   stream.clear();
   stream.seekg(0, std::ios::beg);
   std::streampos start = stream.tellg();
   stream.seekg(0, std::ios::end);
   std::streampos end = stream.tellg();
   stream.seekg(0, std::ios::beg);
   if (start == std::streampos(-1) || end == std::streampos(-1) || end < start) {
      stream.clear();
      stream.seekg(0, std::ios::beg);
      return 0;
   }
   return static_cast<uint64_t>(end - start);
}

} // namespace

std::string widePathToUtf8(const std::wstring& path)
{
   std::string out;
   out.reserve(path.size());
   for (size_t i = 0; i < path.size(); i++) {
      char32_t cp = static_cast<char32_t>(path[i]);
      if constexpr (sizeof(wchar_t) == 2) {
         cp &= 0xFFFF;
         // Only a high surrogate followed by a low one is joined, and the extra i++ skips the
         // second half. An unpaired surrogate goes on as it is and appendUtf8 replaces it.
         if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < path.size()) {
            char32_t low = static_cast<char32_t>(path[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
               cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
               i++;
            }
         }
      }
      appendUtf8(out, cp);
   }
   return out;
}

std::wstring utf8PathToWide(const std::string& path)
{
   std::wstring out;
   size_t i = 0;
   const size_t n = path.size();
   while (i < n) {
      unsigned char lead = static_cast<unsigned char>(path[i]);
      size_t extra;
      char32_t cp;
      // The least value that justifies the sequence's length. It exposes overlong forms: C0 AF
      // decodes to 0x2F, which is below 0x80, so it is rejected instead of passing as a '/'.
      char32_t smallest;
      if (lead < 0x80) {
         extra = 0, cp = lead, smallest = 0;
      } else if ((lead & 0xE0) == 0xC0) {
         extra = 1, cp = lead & 0x1F, smallest = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
         extra = 2, cp = lead & 0x0F, smallest = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
         extra = 3, cp = lead & 0x07, smallest = 0x10000;
      } else {
         appendWide(out, replacementCharacter);
         i++;
         continue;
      }
      size_t j = 1;
      for (; j <= extra && i + j < n; j++) {
         unsigned char next = static_cast<unsigned char>(path[i + j]);
         if ((next & 0xC0) != 0x80) {
            break;
         }
         cp = (cp << 6) | (next & 0x3F);
      }
      // j stays at or below extra when the loop stopped early, either at the end of the string or
      // at a byte that is not a continuation byte.
      if (j <= extra || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
         // A broken sequence costs its lead byte only; what follows is
         // decoded afresh.
         appendWide(out, replacementCharacter);
         i++;
         continue;
      }
      appendWide(out, cp);
      i += extra + 1;
   }
   return out;
}

std::unique_ptr<std::ifstream> openInputFile(const std::string& utf8Path)
{
   try {
      auto stream = std::make_unique<std::ifstream>();
      // The underlying open takes a NUL-terminated name, so a path with a NUL inside would open
      // the file named by its first part. Such a path gets a failed stream instead.
      if (!utf8Path.empty() && utf8Path.find('\0') == std::string::npos) {
         stream->open(utf8Path, std::ios::in);
      } else {
         stream->setstate(std::ios::failbit);
      }
      return stream;
   } catch (const std::bad_alloc&) {
      return nullptr;
   }
}

std::unique_ptr<std::ifstream> openInputFile(const std::wstring& path)
{
   try {
      // The conversion allocates too, so it stands inside the try block and running out of memory
      // gives null here as well.
      return openInputFile(widePathToUtf8(path));
   } catch (const std::bad_alloc&) {
      return nullptr;
   }
}

FilePathW::FilePathW(const std::wstring& path)
{
   size_t slash = path.rfind(L'\\');
   if (slash == std::wstring::npos) {
      slash = path.rfind(L'/');
   }
   size_t nameStart = 0;
   if (slash != std::wstring::npos) {
      // The separator stays with the directory: "C:\maps\plan.v2.dxf" splits into "C:\maps\",
      // "plan.v2" and "dxf".
      m_directory = path.substr(0, slash + 1);
      nameStart = slash + 1;
   }
   size_t dot = path.rfind(L'.');
   // A dot that is the first character of the name still counts, so ".profile" has an empty name
   // and the extension "profile".
   if (dot == std::wstring::npos || dot < nameStart) {
      // A dot inside a directory name is not the file's extension.
      m_name = path.substr(nameStart);
      return;
   }
   m_name = path.substr(nameStart, dot - nameStart);
   m_extension = path.substr(dot + 1);
}

void Communicator::keepInputNames(const std::wstring& path)
{
   const FilePathW split(path);
   m_inputFileName = split.m_name;
   // The dot is put back only before a non-empty extension, so "plan." has the title "plan".
   m_inputFileTitle = split.m_extension.empty() ? split.m_name : split.m_name + L"." + split.m_extension;
}

void Communicator::setInputFile(const wchar_t* path)
{
   std::wstring wide = widePath(path);
   m_inputStream = openInputFile(wide);
   keepInputNames(wide);
}

void Communicator::setInputFile(const std::string& utf8Path)
{
   m_inputStream = openInputFile(utf8Path);
   keepInputNames(utf8PathToWide(utf8Path));
}

pstring Communicator::getInputName() const
{
   // A non-empty file list takes precedence over the name of a single input file, even if one was
   // set.
   if (m_inputFileList.size() != 0) {
      return pstring("File set");
   }
   return pstring(m_inputFileName.c_str());
}

void Communicator::setSecondInputFile(const wchar_t* path)
{
   m_secondInputStream = openInputFile(widePath(path));
}

void Communicator::setSecondInputFile(const std::string& utf8Path)
{
   m_secondInputStream = openInputFile(utf8Path);
}

uint64_t Communicator::getInputFileSize()
{
   return m_inputStream ? streamSize(*m_inputStream) : 0;
}
