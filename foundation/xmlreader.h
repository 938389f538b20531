#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

// A minimal reader of XML-like element trees: elements, double-quoted
// attributes, self-closing elements and closing tags. Text between tags is
// skipped; there are no comments, CDATA, entities or escapes.
//
// Errors of structure are thrown as xmlerror; a character that cannot stand
// where it was found is thrown as a plain std::string. Callers catch both.

struct xmlerror
{
   std::string message;
   explicit xmlerror(std::string text) : message(std::move(text)) {}
};

class XmlNode
{
public:
   // Deeper nesting raises "Elements nested too deeply".
   static constexpr size_t maxDepth = 10000;

   std::string name;
   bool closing = false;
   std::map<std::string, std::string> attributes;
   std::vector<XmlNode> children;

   // Reads one tag into this (normally fresh) node. True for a closing tag,
   // a self-closing element, or with withChildren an opening tag whose
   // content up to its matching closing tag was read into children. False
   // when the input ends before any '<', or without withChildren for an
   // opening tag (its content is left in the stream).
   bool parse(std::istream& stream, bool withChildren);

   // Reads the content of an open element up to its closing tag; true when
   // that tag was read, every other outcome raises an error.
   bool parseChildren(std::istream& stream);

   [[noreturn]] static void raiseCharError(char c, const std::string& context);
};
