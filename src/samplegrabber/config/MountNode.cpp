// The mount-point node kind of the settings tree.
#include "MountNode.h"

#include <cstdio>

#include "Config.h"

namespace {
void Indent(FILE* file, int depth) {
  for (int i = 0; i < depth; ++i) fputs("   ", file);
}
}  // namespace

MountNode::MountNode(const std::string& name) : TiXmlNode(TINYXML_MOUNT) { SetValue(name); }

MountNode::MountNode(const std::string& name, const Any& tag) : TiXmlNode(TINYXML_MOUNT), m_tag(tag) {
  SetValue(name);
}

// The library's node destructor frees the children; the tag goes with the member.
MountNode::~MountNode() = default;

bool MountNode::IsMountPoint(const TiXmlNode* node) {
  if (!node || node->Type() != TINYXML_MOUNT) return false;
  return AnyCast<Config::MountTag>(&static_cast<const MountNode*>(node)->m_tag) != nullptr;
}

void MountNode::Print(FILE* file, int depth) const {
  Indent(file, depth);
  fprintf(file, "<%s", Value());
  const TiXmlNode* first = FirstChild();
  if (!first) {
    fputs(" />", file);
  } else if (first == LastChild() && first->ToText()) {
    fputs(">", file);
    first->Print(file, depth + 1);
    fprintf(file, "</%s>", Value());
  } else {
    fputs(">", file);
    for (const TiXmlNode* child = first; child; child = child->NextSibling()) {
      if (!child->ToText()) fputs("\r\n", file);
      child->Print(file, depth + 1);
    }
    fputs("\r\n", file);
    Indent(file, depth);
    fprintf(file, "</%s>", Value());
  }
}

const char* MountNode::Parse(const char* p, TiXmlParsingData*, TiXmlEncoding) { return p; }

void MountNode::StreamOut(std::string* out) const {
  *out += "<";
  *out += ValueStr();
  if (NoChildren()) {
    *out += " />";
    return;
  }
  *out += ">";
  for (const TiXmlNode* child = FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == TINYXML_MOUNT)
      static_cast<const MountNode*>(child)->StreamOut(out);
    else
      *out << *child;
  }
  *out += "</";
  *out += ValueStr();
  *out += ">";
}

TiXmlNode* MountNode::Clone() const {
  MountNode* clone = new MountNode(ValueStr(), m_tag);
  for (const TiXmlNode* child = FirstChild(); child; child = child->NextSibling())
    clone->LinkEndChild(child->Clone());
  return clone;
}

void MountNode::StreamIn(std::istream*, std::string*) {}

bool MountNode::Accept(TiXmlVisitor* visitor) const {
  // The visitor interface knows only the library's kinds, so it is shown a stand-in element
  // holding copies of the children. Mount nodes are rare in saved branches (nested mounts only).
  TiXmlElement standIn(ValueStr());
  for (const TiXmlNode* child = FirstChild(); child; child = child->NextSibling())
    standIn.LinkEndChild(child->Clone());
  return standIn.Accept(visitor);
}
