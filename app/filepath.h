#pragma once

#include <QString>

// A path split into its directory (up to and including the last
// separator), its base name and its extension (upper case, without the
// dot). The separator is the last backslash, or the last slash when there
// is no backslash.
class FilePath
{
public:
   explicit FilePath(const QString& path);

   QString m_path;
   QString m_name;
   QString m_ext;
};
