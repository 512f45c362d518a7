// Safe parsing for the settings tree: nesting refused before TinyXML recurses into it, a padded copy
// for its parser, and the read-back check of a document before it is saved.
#include "XmlText.h"

#include <set>
#include <vector>

#include "MountNode.h"

namespace {

constexpr TiXmlEncoding kUtf8 = TIXML_ENCODING_UTF8;
// More than the bytes any step of the parser goes past the character it looks at.
constexpr size_t kPadding = 8;

// TinyXML's own reading helpers, so that the nesting count reads the text exactly as it does.
struct Reader : TiXmlBase {
  using TiXmlBase::IsAlpha;
  using TiXmlBase::ReadName;
  using TiXmlBase::SkipWhiteSpace;
  using TiXmlBase::StringEqual;
};

const char* Skip(const char* p) { return p && *p ? Reader::SkipWhiteSpace(p, kUtf8) : nullptr; }
bool At(const char* p, const char* tag, bool ignoreCase = false) {
  return p && *p && Reader::StringEqual(p, tag, ignoreCase, kUtf8);
}

// A node that is not an element, read by the library's own node; p at its '<'. As the parser does
// after "<?xml", "<!--", "<![CDATA[", "<!" or another '<' that does not start an element.
const char* ReadLeaf(const char* p) {
  if (At(p, "<?xml", true)) return TiXmlDeclaration().Parse(p, nullptr, kUtf8);
  if (At(p, "<!--")) return TiXmlComment().Parse(p, nullptr, kUtf8);
  if (At(p, "<![CDATA[")) {
    TiXmlText cdata("");
    cdata.SetCDATA(true);
    return cdata.Parse(p, nullptr, kUtf8);
  }
  return TiXmlUnknown().Parse(p, nullptr, kUtf8);
}

bool StartsElement(const char* p) {
  if (At(p, "<?xml", true) || At(p, "<!")) return false;
  return Reader::IsAlpha(static_cast<unsigned char>(p[1]), kUtf8) || p[1] == '_';
}

// An element's start tag from its '<': the name and attributes. Past the tag, or null where the
// parser fails; empty tells "<name ... />".
const char* ReadStartTag(const char* p, std::string& name, bool& empty) {
  p = Skip(p + 1);
  if (p) p = Reader::ReadName(p, &name, kUtf8);
  if (!p || !*p) return nullptr;
  std::set<std::string> seen;
  while (true) {
    p = Skip(p);
    if (!p) return nullptr;
    if (*p == '/') {
      empty = true;
      return p[1] == '>' ? p + 2 : nullptr;
    }
    if (*p == '>') {
      empty = false;
      return p + 1;
    }
    TiXmlAttribute attribute;
    p = attribute.Parse(p, nullptr, kUtf8);
    if (!p || !*p || !seen.insert(attribute.NameTStr()).second) return nullptr;
  }
}

// The elements from the one starting at p, read the way TiXmlElement::Parse and ReadValue read them
// but without recursion: open holds the end tags of the elements being read.
const char* ReadElement(const char* p, size_t limit, size_t& deepest) {
  std::vector<std::string> open;
  bool atStartTag = true;
  while (true) {
    if (atStartTag) {
      if (open.size() >= limit) {
        deepest = limit + 1;
        return nullptr;
      }
      if (open.size() + 1 > deepest) deepest = open.size() + 1;
      std::string name;
      bool empty = false;
      p = ReadStartTag(p, name, empty);
      if (!p) return nullptr;
      if (empty && open.empty()) return p;
      if (!empty) open.push_back("</" + name);
      p = Skip(p);
      atStartTag = false;
    }
    // The content of the innermost open element.
    while (p && *p) {
      if (*p != '<') {
        p = TiXmlText("").Parse(p, nullptr, kUtf8);
      } else if (At(p, "</")) {
        break;
      } else if (StartsElement(p)) {
        atStartTag = true;
        break;
      } else {
        p = ReadLeaf(p);
      }
      p = Skip(p);
    }
    if (atStartTag) continue;
    if (!p || !*p || !At(p, open.back().c_str())) return nullptr;
    p = Skip(p + open.back().size());
    if (!p || *p != '>') return nullptr;
    ++p;
    open.pop_back();
    if (open.empty()) return p;
    p = Skip(p);
  }
}

std::string Padded(const std::string& text) {
  std::string padded(text.c_str());
  padded.append(kPadding, '\0');
  return padded;
}

// The kind a node reads back as: a mount node prints as an element.
int KindOf(const TiXmlNode& node) {
  return node.Type() == MountNode::TINYXML_MOUNT ? TiXmlNode::TINYXML_ELEMENT : node.Type();
}

bool SameAttributes(const TiXmlElement* a, const TiXmlElement* b) {
  const TiXmlAttribute* x = a ? a->FirstAttribute() : nullptr;
  const TiXmlAttribute* y = b ? b->FirstAttribute() : nullptr;
  for (; x && y; x = x->Next(), y = y->Next()) {
    if (x->NameTStr() != y->NameTStr() || x->ValueStr() != y->ValueStr()) return false;
  }
  return !x && !y;
}

// Whether b is what a reads back as, children included; differs is where they part.
bool SameNode(const TiXmlNode& a, const TiXmlNode& b, const TiXmlNode** differs) {
  bool same = KindOf(a) == KindOf(b);
  if (same && a.Type() != TiXmlNode::TINYXML_DOCUMENT) same = a.ValueStr() == b.ValueStr();
  if (same && a.ToText()) same = a.ToText()->CDATA() == b.ToText()->CDATA();
  if (same && a.ToDeclaration()) {
    const TiXmlDeclaration& x = *a.ToDeclaration();
    const TiXmlDeclaration& y = *b.ToDeclaration();
    same = std::string(x.Version()) == y.Version() && std::string(x.Encoding()) == y.Encoding() &&
           std::string(x.Standalone()) == y.Standalone();
  }
  if (same && KindOf(a) == TiXmlNode::TINYXML_ELEMENT) same = SameAttributes(a.ToElement(), b.ToElement());
  if (!same) {
    *differs = &a;
    return false;
  }
  const TiXmlNode* x = a.FirstChild();
  const TiXmlNode* y = b.FirstChild();
  for (; x && y; x = x->NextSibling(), y = y->NextSibling()) {
    if (!SameNode(*x, *y, differs)) return false;
  }
  if (x || y) {
    *differs = x ? x : &a;
    return false;
  }
  return true;
}

}  // namespace

namespace XmlText {

size_t ParseDepth(const std::string& text, size_t limit) {
  const std::string padded = Padded(text);
  size_t deepest = 0;
  // The document's level: nodes one after another until one fails or text that is not markup.
  for (const char* p = Skip(padded.c_str()); p && *p == '<'; p = Skip(p)) {
    p = StartsElement(p) ? ReadElement(p, limit, deepest) : ReadLeaf(p);
  }
  return deepest;
}

void Parse(TiXmlDocument& doc, const std::string& text) {
  if (ParseDepth(text) > kMaxDepth) {
    doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, kUtf8);
    return;
  }
  doc.Parse(Padded(text).c_str(), nullptr, kUtf8);
}

bool ReadsBack(const TiXmlDocument& doc, const std::string& printed, const TiXmlNode** differs) {
  *differs = nullptr;
  TiXmlDocument again;
  Parse(again, printed);
  if (again.Error()) return false;
  return SameNode(doc, again, differs);
}

}  // namespace XmlText
