/*
 * Writes a document to a temporary file beside its target and puts it in place only when complete.
 * saveFile resolves symbolic links, checks what stands at the name, lets the caller's function
 * fill the temporary file, and then renames it over the target. A target with several hard links
 * goes to copyInPlace instead, which overwrites its bytes and reports through touched whether the
 * old content may be gone; saveFile then decides whether the temporary file is kept. Each failure
 * returned carries a reason in words.
 */
#include "document/filesave.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/pexception.h"

namespace fs = std::filesystem;

namespace {

// 1048576 bytes, used both as the stream's buffer when saving and as the block size of the copy in
// place.
constexpr size_t BUFFER_BYTES = size_t(1) << 20;

SaveOutcome failed(bool onDisk, std::string reason)
{
   SaveOutcome outcome;
   outcome.onDisk = onDisk;
   outcome.reason = std::move(reason);
   return outcome;
}

// A used-up quota and a file over the size limit count as a full disk too.
bool diskIsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string withCause(const char* what, int error)
{
   return std::string(what) + " (" + std::generic_category().message(error) + ")";
}

// The file that name leads to through any symbolic links, relative links
// taken from the folder of the link; the path itself when nothing is there.
fs::path followLinks(fs::path path, std::error_code& error)
{
   // The limit ends a circle of links, such as a to b and back to a, which would otherwise be
   // followed forever.
   for (int depth = 0; depth < 40; depth++) {
      const fs::file_status status = fs::symlink_status(path, error);
      // Tested before error, because a missing path may set error as well, and a name with no file
      // yet is a normal first save. For a link to a missing file this yields the target's path, so
      // the file is created there and the link stays.
      if (status.type() == fs::file_type::not_found) {
         error.clear();
         return path;
      }
      if (error || !fs::is_symlink(status)) {
         return path;
      }
      const fs::path target = fs::read_symlink(path, error);
      if (error) {
         return path;
      }
      // A link /a/plan that holds ../b/plan leads to /a/../b/plan.
      path = target.is_absolute() ? target : path.parent_path() / target;
   }
   error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
   return path;
}

std::string describe(const pexception& e)
{
   switch (e.error_code()) {
   case pexception::MEMORY_ALLOCATION:
      return "there is not enough memory to write the document";
   case pexception::COUNT_TOO_LARGE:
      return "the document holds a count or a text of " + std::to_string(e.size()) +
             ", too large for the file";
   default:
      return "the document cannot be written (error " + std::to_string(e.error_code()) + ")";
   }
}

// Copies the complete new bytes into the file itself, for a file that
// other names share. Room is reserved first, so a full disk is found
// before the old bytes are touched; touched says whether they were.
SaveOutcome copyInPlace(const fs::path& from, const fs::path& file, bool& touched)
{
   touched = false;
   // Opened without O_TRUNC, so the old bytes stay until new ones are written over them.
   const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
   if (fd < 0) {
      const int error = errno;
      return failed(diskIsFull(error), withCause("the file cannot be opened for writing", error));
   }
   struct Closer
   {
      int fd;
      ~Closer()
      {
         if (fd >= 0) {
            ::close(fd);
         }
      }
   } closer{fd};
   std::error_code code;
   const uint64_t oldSize = fs::file_size(file, code);
   const uint64_t newSize = fs::file_size(from, code);
   if (code) {
      return failed(false, "the new file cannot be measured (" + code.message() + ")");
   }
   // posix_fallocate returns its error instead of setting errno. Only a full disk stops the copy
   // here; after another error, such as a file system that cannot reserve, the copy goes on
   // without the reservation.
   const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(newSize));
   if (diskIsFull(reserved)) {
      // The reservation may have grown the file before it failed.
      if (::ftruncate(fd, static_cast<off_t>(oldSize)) != 0) {
         touched = true;
      }
      return failed(true, "writing the bytes failed");
   }
   const std::string kept = "writing the bytes failed; the new content is kept in " +
                            from.filename().string();
   std::ifstream in(from, std::ios::binary);
   if (!in) {
      return failed(false, "the new file cannot be read back");
   }
   // Set before the first write, since even a write that fails may have changed the old content.
   touched = true;
   std::vector<char> block(BUFFER_BYTES);
   off_t at = 0;
   // The last read usually comes up short and ends the loop, but gcount still gives its bytes: 2.5
   // MiB goes as two full blocks and one of half a MiB.
   while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      const std::streamsize n = in.gcount();
      // pwrite may take fewer bytes than offered, so done and at advance by what was really
      // written and the rest is offered again.
      for (std::streamsize done = 0; done < n;) {
         const ssize_t put = ::pwrite(fd, block.data() + done, static_cast<size_t>(n - done), at);
         if (put < 0) {
            if (errno == EINTR) {
               continue;
            }
            return failed(true, kept);
         }
         done += put;
         at += put;
      }
   }
   // The count shows up a copy that ended early, and ftruncate cuts off the old tail when the new
   // content is shorter: 4 MB written over 10 MB would otherwise keep 6 MB of old bytes.
   if (in.bad() || static_cast<uint64_t>(at) != newSize ||
       ::ftruncate(fd, static_cast<off_t>(newSize)) != 0) {
      return failed(true, kept);
   }
   // Taken from the closer first, so the descriptor is closed once only and the result of close,
   // which can report a late write error, is seen.
   closer.fd = -1;
   if (::close(fd) != 0) {
      return failed(true, kept);
   }
   SaveOutcome outcome;
   outcome.written = true;
   return outcome;
}

} // namespace

SaveOutcome saveFile(const std::string& name, const std::function<void(std::ostream&)>& write)
{
   if (name.empty()) {
      return failed(false, "no file name was given");
   }
   std::error_code error;
   const fs::path file = followLinks(fs::path(name), error);
   if (error) {
      return failed(false, "the symbolic link cannot be followed (" + error.message() + ")");
   }
   const fs::file_status status = fs::status(file, error);
   const bool exists = !error && fs::exists(status);
   if (exists && !fs::is_regular_file(status)) {
      return failed(false, "what stands at that name is not a file");
   }
   // On failure hard_link_count returns the largest value, which is above 1, so error is looked at
   // after the call to rule that out.
   const bool shared = exists && fs::hard_link_count(file, error) > 1 && !error;

   // In the same folder as the file, because a rename cannot cross from one file system to
   // another.
   fs::path temporary = file;
   temporary += ".saving";
   bool written = false;
   {
      // A large buffer: the file goes out in few big writes.
      std::vector<char> buffer(BUFFER_BYTES);
      // Declared after buffer and so destroyed before it, as the stream uses that memory until it
      // is closed. The buffer is handed over before open, since a later call may have no effect.
      std::ofstream stream;
      stream.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // Cleared so that an old error is not reported as the cause; if open leaves it at 0, EIO is
      // named instead.
      errno = 0;
      stream.open(temporary, std::ios::binary | std::ios::trunc);
      if (!stream) {
         const int cause = errno;
         const std::string what = "the temporary file " + temporary.filename().string() +
                                  " cannot be created beside it";
         return failed(diskIsFull(cause), withCause(what.c_str(), cause != 0 ? cause : EIO));
      }
      // Given before any byte is in it, so the new file is never more open
      // than the old one was.
      if (exists) {
         fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
         if (error) {
            stream.close();
            fs::remove(temporary, error);
            return failed(false, "the file's permissions cannot be kept");
         }
      }
      try {
         write(stream);
      } catch (const pexception& e) {
         stream.close();
         fs::remove(temporary, error);
         return failed(false, describe(e));
      } catch (const std::bad_alloc&) {
         stream.close();
         fs::remove(temporary, error);
         return failed(false, describe(pexception(pexception::MEMORY_ALLOCATION)));
      }
      stream.flush();
      // Noted before close, which can fail on its own; both results must be good before the file
      // may replace the old one.
      written = static_cast<bool>(stream);
      stream.close();
      written = written && !stream.fail();
   }
   if (!written) {
      fs::remove(temporary, error);
      return failed(true, "writing the bytes failed");
   }
   // A rename would give the new content to this name alone and leave the other links with the old
   // file.
   if (shared) {
      bool touched = false;
      SaveOutcome outcome = copyInPlace(temporary, file, touched);
      // Once the old bytes may have been overwritten the new ones are kept.
      if (outcome.written || !touched) {
         fs::remove(temporary, error);
      }
      return outcome;
   }
   fs::rename(temporary, file, error);
   if (error) {
      // Taken before the removal, which reuses error and would overwrite the cause.
      const std::string cause = error.message();
      fs::remove(temporary, error);
      return failed(false, "the new file cannot take the place of the old one (" + cause + ")");
   }
   SaveOutcome outcome;
   outcome.written = true;
   return outcome;
}
