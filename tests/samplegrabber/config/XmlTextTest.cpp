// The nesting count that guards the parser, checked against the parser itself: what hides in
// attribute values, comments, CDATA, markup and the bytes a UTF-8 lead byte steps over.
#include <gtest/gtest.h>

#include <string>

#include "XmlText.h"

namespace {

// Elements nested at the deepest point of a parsed document.
size_t TreeDepth(const TiXmlNode& node) {
  // Only elements add depth; text, comments, declarations and the document itself add nothing, so
  // "<a><!--c--></a>" gives 1.
  size_t deepest = 0;
  for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
    deepest = std::max(deepest, TreeDepth(*child));
  // For "<a><b/></a>", b returns 1, a returns 2, and the document passes 2 on unchanged.
  return deepest + (node.ToElement() ? 1 : 0);
}

// Builds the deep rows, e.g. Repeat("<a>", 3) is "<a><a><a>".
std::string Repeat(const std::string& part, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Each row names the depth ParseDepth must report; 256 levels report 256, while 300 report 257, so
// the count stops one level past the limit.
TEST(XmlTextTest, DepthIsWhatTheParserReaches) {
  const struct {
    const char* name;
    std::string xml;
    size_t depth;
  } rows[] = {
      {"one empty element", "<a/>", 1},
      {"three levels", "<a><b><c/></b></a>", 3},
      {"two top-level elements", "<a/><b><c/></b>", 2},
      {"byte order mark and blanks", "\xEF\xBB\xBF  <a> <b/> </a>", 2},
      {"declaration and comment", "<?xml version='1.0'?><!-- <x><x><x> --><a/>", 1},
      {"CDATA", "<a><![CDATA[<b><b><b>]]></a>", 1},
      {"elements in attribute values", "<a v=\"<b><b>\" w='<c>'><d/></a>", 2},
      {"end tags in an attribute value", "<a v=\"</a></a>\"><b><c/></b></a>", 3},
      {"end tag in a comment", "<a><!-- </a> --><b/></a>", 2},
      {"end tag in other markup", "<a><!x </a>><b/></a>", 2},
      {"unquoted attribute", "<a b=1><c/></a>", 2},
      {"lead byte steps over the closing quote", "<a v=\"\xF2\"/></a>\"><b/></a>", 2},
      {"lead byte steps over an end tag's '<'", "<a>\xE2</a><b><c/></b></a>", 3},
      {"character reference reaches over an end tag", "<a v=\"&#x\"></a>x41;\"><b/></a>", 2},
      {"text before the first element", "x<a><b/></a>", 0},
      {"mismatched end tag stops the parser", "<a></b><c><d><e/></d></c></a>", 1},
      {"doubled attribute stops the parser", "<a b='1' b='2'><c/></a>", 1},
      {"unclosed elements", "<a><a><a>", 3},
      {"at the limit", Repeat("<a>", 256) + Repeat("</a>", 256), 256},
      {"past the limit counts one more", Repeat("<a>", 300) + Repeat("</a>", 300), 257},
      {"deep nesting in a comment", "<a><!--" + Repeat("<a>", 300) + "--></a>", 1},
      {"deep nesting in attribute values", "<a v=\"" + Repeat("<a>", 300) + "\"/>", 1},
      {"text cut at its NUL", std::string("<a>") + '\0' + Repeat("<a>", 300), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(XmlText::ParseDepth(row.xml), row.depth);
    // Where the parser takes the document whole, its tree is exactly that deep.
    TiXmlDocument doc;
    XmlText::Parse(doc, row.xml);
    if (!doc.Error()) {
      EXPECT_EQ(TreeDepth(doc), row.depth);
    }
  }
}

// ReadsBack parses printed text and compares it with the tree; on a match it clears the out
// pointer, otherwise it points it at the node that differs.
TEST(XmlTextTest, ReadBackFindsWhereAPrintedDocumentChanges) {
  TiXmlDocument doc;
  XmlText::Parse(doc, "<root><A v=\"1\"><B w=\"x\">text</B><!--c--></A></root>");
  ASSERT_FALSE(doc.Error());
  TiXmlPrinter printer;
  doc.Accept(&printer);
  // Preset to a non-null node so the check below proves ReadsBack clears it.
  const TiXmlNode* differs = &doc;
  EXPECT_TRUE(XmlText::ReadsBack(doc, printer.Str(), &differs));
  EXPECT_EQ(differs, nullptr);

  TiXmlElement* b = doc.RootElement()->FirstChildElement("A")->FirstChildElement("B");
  // This value does not come back unchanged after printing and parsing again, so ReadsBack must
  // blame b.
  b->SetAttribute("w", "\xCB\x10" "50");
  TiXmlPrinter changed;
  doc.Accept(&changed);
  EXPECT_FALSE(XmlText::ReadsBack(doc, changed.Str(), &differs));
  EXPECT_EQ(differs, b);
  // Text that does not parse fails with no node blamed.
  EXPECT_FALSE(XmlText::ReadsBack(doc, "<root>", &differs));
  EXPECT_EQ(differs, nullptr);
}

}  // namespace
