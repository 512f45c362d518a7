// What the settings tree hands TinyXML to parse, and the check that a document to be saved reads
// back as it is. TinyXML is called as it is: its parser recurses once per nested element and
// steps over the bytes a UTF-8 lead byte announces, even past the end of the text.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

namespace XmlText {

// Documents nested deeper than this are refused before they are parsed.
constexpr size_t kMaxDepth = 256;

// The deepest element nesting TinyXML's parser reaches on the text (up to its first NUL), counted
// no further than limit + 1. Follows the parser's own reading: what hides in attribute values,
// comments, CDATA and markup does not count, and parsing stops at the first error.
[[nodiscard]] size_t ParseDepth(const std::string& text, size_t limit = kMaxDepth);

// Parses the text up to its first NUL as UTF-8 into doc, from a copy padded with NUL bytes so that
// no step of the parser reads past it. A text nested deeper than kMaxDepth is not parsed: doc
// holds a parse error.
void Parse(TiXmlDocument& doc, const std::string& text);

// Whether the printed text parses into the same document: the same nodes in the same order, the
// same names, attributes and texts. When not, the node of doc where they part (null when the
// printed text does not parse at all).
[[nodiscard]] bool ReadsBack(const TiXmlDocument& doc, const std::string& printed,
                             const TiXmlNode** differs);

}  // namespace XmlText
