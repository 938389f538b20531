/*
 * Reads a plain subset of XML from a stream into a tree of nodes. parse has readTag read one tag
 * into the node and, for an opening tag, can let parseChildren read on until the matching closing
 * tag. Text between tags is skipped, so names, attributes and nesting are what remains. A closing
 * tag is first read as a child like any other, then checked against the innermost open element and
 * removed. Faulty structure is thrown as xmlerror, an unexpected character as std::string.
 */
#include "foundation/xmlreader.h"

namespace {

enum class TagEnd
{
   NoTag,    // the input ended before a '<'
   Complete, // a closing or self-closing tag
   Opening   // an opening tag whose content follows
};

// The C locale's classes, spelled out so that the process locale and bytes
// above 0x7F cannot change them.
bool isXmlSpace(int c)
{
   return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameCharacter(int c)
{
   return c > ' ' && c < 0x7F;
}

bool isPrintable(char c)
{
   return c >= ' ' && c < 0x7F;
}

// One tag, as a small state machine over single characters.
TagEnd readTag(std::istream& stream, XmlNode& node)
{
   // The tag <a b="1"/> passes through Wait, Name, Attributes, Quote, Value, Attributes and End.
   enum State { Wait, Name, Attributes, Quote, Value, End };
   State state = Wait;
   std::string token;
   std::string attribute;
   while (true) {
      int got = stream ? stream.get() : std::char_traits<char>::eof();
      if (got == std::char_traits<char>::eof() || !stream) {
         // Running out of input is normal before a '<', but an error inside a tag.
         if (state == Wait) {
            return TagEnd::NoTag;
         }
         throw xmlerror("Unexpected end of element " + node.name);
      }
      char c = static_cast<char>(got);
      switch (state) {
      case Wait:
         if (c == '<') {
            token.clear();
            state = Name;
         }
         break;
      case Name:
         if (isXmlSpace(c)) {
            node.name = token;
            token.clear();
            state = Attributes;
         } else if (c == '/') {
            // A '/' before any name character marks a closing tag, whose name follows in the same
            // state; after a name it makes the element self-closing.
            if (token.empty()) {
               node.closing = true;
            } else {
               node.name = token;
               token.clear();
               state = End;
            }
         } else if (c == '>') {
            if (token.empty()) {
               throw xmlerror("No element name");
            }
            node.name = token;
            return node.closing ? TagEnd::Complete : TagEnd::Opening;
         } else if (isNameCharacter(c)) {
            token += c;
         } else {
            XmlNode::raiseCharError(c, "parsing element name");
         }
         break;
      case Attributes:
         if (isXmlSpace(c)) {
            // Space after a name parks it in attribute, so that b = "1" is read like b="1".
            if (attribute.empty()) {
               attribute = token;
               token.clear();
            }
         } else if (c == '=') {
            if (attribute.empty()) {
               attribute = token;
               if (attribute.empty()) {
                  throw xmlerror("No attribute name");
               }
            }
            token.clear();
            state = Quote;
         } else if (c == '/') {
            state = End;
         } else if (c == '>') {
            return node.closing ? TagEnd::Complete : TagEnd::Opening;
         } else if (isNameCharacter(c)) {
            token += c;
         } else {
            XmlNode::raiseCharError(c, "reading attribute name");
         }
         break;
      case Quote:
         if (c == '"') {
            state = Value;
         } else if (!isXmlSpace(c)) {
            XmlNode::raiseCharError(c, "expecting opening '\"'");
         }
         break;
      case Value:
         if (c == '"') {
            node.attributes[attribute] = token;
            token.clear();
            // A name left here would be taken for that of the next attribute.
            attribute.clear();
            state = Attributes;
         } else {
            // Kept as written: '>' and '/' are plain text inside quotes, and an entity such as
            // &amp; is not decoded.
            token += c;
         }
         break;
      case End:
         if (c == '>') {
            return TagEnd::Complete;
         }
         if (!isXmlSpace(c)) {
            XmlNode::raiseCharError(c, "closing element tag");
         }
         break;
      }
   }
}

} // namespace

// False means either that no tag was found or that an opening tag was read with withChildren off;
// in the second case name and attributes are filled in and the content is still in the stream.
bool XmlNode::parse(std::istream& stream, bool withChildren)
{
   switch (readTag(stream, *this)) {
   case TagEnd::NoTag:
      return false;
   case TagEnd::Complete:
      return true;
   case TagEnd::Opening:
      break;
   }
   return withChildren ? parseChildren(stream) : false;
}

// The open elements are kept on an explicit stack, so the depth of the input
// never becomes the depth of the call stack. An element's address stays
// valid while it is open: only the innermost open element gains children.
bool XmlNode::parseChildren(std::istream& stream)
{
   std::vector<XmlNode*> open{this};
   while (true) {
      XmlNode& parent = *open.back();
      if (!stream.good()) {
         throw xmlerror("Unexpected end of element " + parent.name);
      }
      parent.children.emplace_back();
      XmlNode& child = parent.children.back();
      TagEnd end = readTag(stream, child);
      // The stream was good before the call but held no further '<'.
      if (end == TagEnd::NoTag) {
         throw xmlerror("Unexplained error");
      }
      // A self-closing child takes neither branch and stays in the tree as a leaf.
      if (child.closing) {
         if (child.name != parent.name) {
            throw xmlerror("Element <" + parent.name + "> closed with </" + child.name + ">");
         }
         // Destroys child, so its name has to be compared before this.
         parent.children.pop_back();
         open.pop_back();
         if (open.empty()) {
            return true;
         }
      } else if (end == TagEnd::Opening) {
         // The starting element is on the stack too and counts towards the limit.
         if (open.size() >= maxDepth) {
            throw xmlerror("Elements nested too deeply");
         }
         open.push_back(&child);
      }
   }
}

void XmlNode::raiseCharError(char c, const std::string& context)
{
   if (isPrintable(c)) {
      throw std::string("Found '") + c + "' while " + context;
   }
   // Going through signed char gives the same number whether plain char is signed or not: byte
   // 0xE9 is reported as -23.
   throw "Found character " + std::to_string(static_cast<int>(static_cast<signed char>(c))) +
       " while " + context;
}
