// The tree's own node kind: a named branch that documents are mounted into.
#pragma once

#include <tinyxml.h>

#include <iosfwd>
#include <string>

#include "Any.h"

class MountNode : public TiXmlNode {
 public:
  // The kind number after the library's six (document 0 ... declaration 5).
  static constexpr NodeType TINYXML_MOUNT = static_cast<NodeType>(6);

  // A node without a tag (the tree's root); mounting puts a Config::MountTag into the slot.
  explicit MountNode(const std::string& name);
  MountNode(const std::string& name, const Any& tag);
  ~MountNode() override;

  // A mount point is a node of this kind whose tag slot holds a Config::MountTag.
  static bool IsMountPoint(const TiXmlNode* node);

  const Any& Tag() const { return m_tag; }

  // Printed like an element without attributes, three blanks per level, CR LF line ends.
  void Print(FILE* file, int depth) const override;
  // Mount nodes are never read from text.
  const char* Parse(const char* p, TiXmlParsingData* data, TiXmlEncoding encoding) override;
  // The compact form: "<name />" or "<name>" + children + "</name>".
  void StreamOut(std::string* out) const;
  TiXmlNode* Clone() const override;
  void StreamIn(std::istream* in, std::string* tag) override;
  // Visitors (the printer) see an element of the same name without attributes.
  bool Accept(TiXmlVisitor* visitor) const override;

 private:
  Any m_tag;
};
