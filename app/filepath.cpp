/*
 * Splits a path purely by the positions of its last separator and last dot.
 */
#include "app/filepath.h"

FilePath::FilePath(const QString& path)
{
   int separator = path.lastIndexOf('\\');
   if (separator == -1) {
      separator = path.lastIndexOf('/');
   }
   // Without a separator the index is -1, so the directory is empty.
   m_path = path.left(separator + 1);
   const int dot = path.lastIndexOf('.');
   // In "a.b/c" the dot at 1 precedes the separator at 3, so the name is "c" without extension.
   if (dot > separator) {
      m_name = path.mid(separator + 1, dot - separator - 1);
      m_ext = path.mid(dot + 1).toUpper();
   } else {
      m_name = path.mid(separator + 1);
   }
}
