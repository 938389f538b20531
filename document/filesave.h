#pragma once

#include <functional>
#include <ostream>
#include <string>

// How a save ended. A save that failed says why: onDisk when writing the
// bytes failed (the disk is full, or failing), otherwise the reason in
// words, fit to follow "Unable to save graph: ".
struct SaveOutcome
{
   bool written = false;
   bool onDisk = false;
   std::string reason;
};

// Saves what write puts into a stream as the file called name, so that a
// failure never costs the old file and the save keeps what the user set up
// around it:
// - the bytes go into "<file>.saving" beside the file and take its place by
//   a rename only once they are all written, flushed and closed;
// - the new file gets the old one's permission bits;
// - through a symbolic link the linked file is saved (its temporary file
//   beside it) and the link stays;
// - a file with several hard links stays one file: the complete new bytes
//   are copied into it in place, room for them reserved first. Only a fault
//   of the disk during that copy can leave it half written, and the new
//   bytes then stay in "<file>.saving".
// write may throw; pexception and exhausted memory become the reason.
SaveOutcome saveFile(const std::string& name, const std::function<void(std::ostream&)>& write);
