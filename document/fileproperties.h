#pragma once

#include "foundation/pstring.h"

// Who made a document, when and with what, and what it shows; kept with
// the document and edited in the file-properties dialog.
class FileProperties
{
public:
   pstring author;
   pstring organization;
   pstring create_date;
   pstring create_program;
   pstring title;
   pstring location;
   pstring description;

   FileProperties() = default;
   FileProperties(const FileProperties&) = default;
   FileProperties& operator=(const FileProperties&) = default;
   virtual ~FileProperties() = default;
};
