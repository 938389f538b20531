/*
 * Uses one byte per character in both directions, so Latin-1 text without embedded nulls comes
 * back unchanged.
 */
#include "dialogs/latin1.h"

#include <QByteArray>

pstring toModelText(const QString& text)
{
   const QByteArray bytes = text.toLatin1();
   return pstring(bytes.constData());
}

QString fromModelText(const pstring& text)
{
   return QString::fromLatin1(text.c_str(), static_cast<int>(text.length()));
}
