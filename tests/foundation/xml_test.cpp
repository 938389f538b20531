/*
 * Feeds short XML texts and one trace file to XmlNode::parse and checks the returned flag, the
 * filled node and whatever is thrown. Tests of a single text go through outcome(), which folds the
 * return value and two exception types into one string, so a table row can state how a parse ends.
 * Tests that take several elements from one stream call parse directly, because each call goes on
 * where the last one stopped.
 */
#include "foundation/xmlreader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The build has to define QV_TEST_DATA as a string without a closing slash, since the file name is
// appended with its own.
const std::string dataDir = QV_TEST_DATA;

// What a parse ended in: "true", "false", "xmlerror: ..." or "string: ...".
std::string outcome(const std::string& text, bool withChildren, XmlNode& node)
{
   // The stream is local, so text that parse leaves unread is lost here; the node belongs to the
   // caller and can be examined afterwards.
   std::istringstream in(text);
   try {
      // Faults come as two unrelated types: xmlerror for broken structure and a plain std::string
      // for an unexpected character. The prefix added below keeps them apart in the expected text.
      return node.parse(in, withChildren) ? "true" : "false";
   } catch (const xmlerror& e) {
      return "xmlerror: " + e.message;
   } catch (const std::string& e) {
      return "string: " + e;
   }
}

std::string outcome(const std::string& text, bool withChildren = true)
{
   XmlNode node;
   return outcome(text, withChildren, node);
}

TEST(XmlReader, ReportsEachFaultWithItsMessageAndType)
{
   struct Case
   {
      std::string text;
      std::string expected;
   };
   // Input that ends between tags gives "Unexplained error", while input that ends inside a tag
   // names the element, but only once its name is complete: "<tra" reports an empty name and
   // "<trace x=\"1" reports trace. Characters are printed as signed numbers, so byte 0xe9 (233)
   // appears as 233 - 256 = -23. Text without any tag is no fault and gives false.
   const Case cases[] = {
       {"<trace><event x=\"1\"/>", "xmlerror: Unexplained error"},
       {"<trace>", "xmlerror: Unexplained error"},
       {"<trace>  some text  ", "xmlerror: Unexplained error"},
       {"<trace x=\"1", "xmlerror: Unexpected end of element trace"},
       {"<tra", "xmlerror: Unexpected end of element "},
       {"<trace><ev", "xmlerror: Unexpected end of element "},
       {"<trace><event x", "xmlerror: Unexpected end of element event"},
       {"<a></b>", "xmlerror: Element <a> closed with </b>"},
       {"<a><b></a>", "xmlerror: Element <b> closed with </a>"},
       {"<>", "xmlerror: No element name"},
       {"</>", "xmlerror: No element name"},
       {"<a =\"1\">", "xmlerror: No attribute name"},
       {"<a x='1'/>", "string: Found ''' while expecting opening '\"'"},
       {"<a x=1/>", "string: Found '1' while expecting opening '\"'"},
       {"<a\x01>", "string: Found character 1 while parsing element name"},
       {"<caf\xe9>", "string: Found character -23 while parsing element name"},
       {"<a x\x7f=\"1\">", "string: Found character 127 while reading attribute name"},
       {"<a/ b>", "string: Found 'b' while closing element tag"},
       {"", "false"},
       {"only text, no tag", "false"},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(outcome(c.text), c.expected) << c.text;
   }
}

TEST(XmlReader, SelfClosingElementKeepsItsAttributes)
{
   XmlNode node;
   // Spaces around '=' and a tab between attributes are accepted.
   EXPECT_EQ(outcome("<event x=\"1.5\" y = \"-2\"\tt=\"30\"/>", true, node), "true");
   EXPECT_EQ(node.name, "event");
   EXPECT_FALSE(node.closing);
   EXPECT_TRUE(node.children.empty());
   EXPECT_EQ(node.attributes, (std::map<std::string, std::string>{
                                  {"x", "1.5"}, {"y", "-2"}, {"t", "30"}}));
}

TEST(XmlReader, AttributeValuesAreTakenAsWritten)
{
   XmlNode node;
   // The first v holds '>', '<' and a line break, so a parser that ended the tag at the first '>'
   // would fail here.
   EXPECT_EQ(outcome("<a v=\"x > y < z\nnext\" v2=\"\" v=\"last\" first second=\"s\"/>", true, node),
             "true");
   EXPECT_EQ(node.attributes["v"], "last") << "a repeated attribute keeps its last value";
   EXPECT_EQ(node.attributes["v2"], "");
   EXPECT_EQ(node.attributes["first"], "s") << "the value goes to the first word before '='";
   // count() is used because operator[] would insert the missing key.
   EXPECT_EQ(node.attributes.count("second"), 0u);
}

TEST(XmlReader, ChildrenComeInOrderAndTextIsDropped)
{
   XmlNode node;
   // The closing tag may have a space before its bracket, and parsing stops there, so "tail" is
   // never an error.
   EXPECT_EQ(outcome("<trace id=\"7\">text<event x=\"1\"/> more <event x=\"2\"></event>"
                     "<Event x=\"3\" /></trace >tail",
                     true, node),
             "true");
   EXPECT_EQ(node.name, "trace");
   ASSERT_EQ(node.children.size(), 3u);
   EXPECT_EQ(node.children[0].attributes["x"], "1");
   EXPECT_EQ(node.children[1].attributes["x"], "2");
   EXPECT_TRUE(node.children[1].children.empty()) << "closing tags are not kept";
   EXPECT_EQ(node.children[2].name, "Event") << "case is kept";
}

TEST(XmlReader, OpeningTagWithoutChildrenLeavesItsContentUnread)
{
   std::istringstream in("<?xml version=\"1.0\"?><traceset><trace/></traceset>");
   XmlNode prolog;
   // An opening tag read without children returns false, as the end of the input does; the filled
   // name tells the two apart.
   EXPECT_FALSE(prolog.parse(in, false));
   EXPECT_EQ(prolog.name, "?xml");
   EXPECT_EQ(prolog.attributes["version"], "1.0");
   XmlNode set;
   EXPECT_FALSE(set.parse(in, false));
   EXPECT_EQ(set.name, "traceset");
   XmlNode trace;
   EXPECT_TRUE(trace.parse(in, true));
   EXPECT_EQ(trace.name, "trace");
   XmlNode end;
   // With the content consumed, the closing tag of traceset arrives as a node of its own with
   // closing set.
   EXPECT_TRUE(end.parse(in, true));
   EXPECT_TRUE(end.closing);
   EXPECT_EQ(end.name, "traceset");
   XmlNode none;
   EXPECT_FALSE(none.parse(in, true));
}

TEST(XmlReader, SpaceAfterTheBracketGivesAnEmptyName)
{
   XmlNode node;
   // Unlike "<>", this is no error, and the word is kept neither as the name nor as an attribute.
   EXPECT_EQ(outcome("< word/>", true, node), "true");
   EXPECT_EQ(node.name, "");
   EXPECT_TRUE(node.attributes.empty());
}

// nested(2) gives "<n><n></n></n>".
std::string nested(size_t depth)
{
   std::string text;
   for (size_t i = 0; i < depth; i++) {
      text += "<n>";
   }
   for (size_t i = 0; i < depth; i++) {
      text += "</n>";
   }
   return text;
}

TEST(XmlReader, NestingIsBoundedWithoutDeepRecursion)
{
   XmlNode deepest;
   EXPECT_EQ(outcome(nested(XmlNode::maxDepth), true, deepest), "true");
   // The outermost element counts as level one, so exactly maxDepth levels are accepted and one
   // more is refused.
   size_t depth = 1;
   for (const XmlNode* n = &deepest; !n->children.empty(); n = &n->children[0]) {
      depth++;
   }
   EXPECT_EQ(depth, XmlNode::maxDepth);
   EXPECT_EQ(outcome(nested(XmlNode::maxDepth + 1)), "xmlerror: Elements nested too deeply");
   // A parser that called itself once per level could run out of stack on this input before it
   // reported anything.
   EXPECT_EQ(outcome(nested(200000)), "xmlerror: Elements nested too deeply");
}

TEST(XmlReader, ReadsATraceFile)
{
   std::ifstream in(dataDir + "/traces.xml");
   ASSERT_TRUE(in);
   XmlNode header;
   // Passes over the prolog and similar tags until traceset is opened. A fresh node for each try
   // keeps attributes of an earlier tag out of the next one.
   while (!header.parse(in, false) && in && header.name != "traceset") {
      header = XmlNode();
   }
   ASSERT_EQ(header.name, "traceset");
   std::vector<XmlNode> traces;
   // Each trace is read whole. The closing traceset tag also returns true, so it is left out by
   // its flag, and the next call finds no tag and ends the loop.
   while (in.good()) {
      XmlNode node;
      if (!node.parse(in, true)) {
         break;
      }
      if (!node.closing) {
         traces.push_back(node);
      }
   }
   ASSERT_EQ(traces.size(), 2u);
   ASSERT_EQ(traces[0].children.size(), 3u);
   EXPECT_EQ(traces[0].children[2].attributes["t"], "2.5");
   ASSERT_EQ(traces[1].children.size(), 1u);
   EXPECT_EQ(traces[1].children[0].attributes["x"], "-4");
}

} // namespace
