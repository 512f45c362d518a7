// The settings tree: mounting, path lookup, typed reads, attribute writes and saving.
#include "Config.h"

#include <ce/files.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include "Log.h"
#include "MountNode.h"
#include "SafeFileWriter.h"
#include "Util.h"
#include "XmlText.h"

namespace {

// The registered tree. Set and cleared by the constructor and destructor on the UI thread at
// start-up and shutdown; read from every thread.
std::atomic<Config*> instance{nullptr};

// A node borrowed from the tree, which keeps ownership.
class NodeRef {
 public:
  // Holds only the pointer: the tree frees its nodes, so a NodeRef must not be used once the node
  // is removed or the lock is released.
  explicit NodeRef(TiXmlNode* node) : m_node(node) {}
  TiXmlNode* get() const { return m_node; }
  TiXmlNode* operator->() const { return m_node; }

 private:
  TiXmlNode* m_node;
};

// GenerateDocForSaving parses this to get a document whose only element is root; the branch's
// children are cloned under it, so the saved file's outer element is root whatever the branch is
// called.
const char kSaveSkeleton[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root/>";

// An empty branch means the tree's root and is logged as "root"; any other name is converted with
// Utf8ToCp1251 for the log.
std::string BranchText(const std::string& branch) {
  if (branch.empty()) return "root";
  return Util::StringUtil::format("branch '%s'", Util::Utf8ToCp1251(branch));
}

std::string Cp(const std::string& utf8) { return Util::Utf8ToCp1251(utf8); }

// The child a path step names: an element or a mount node. A comment or a text that happens to
// bear the name is not a step.
TiXmlNode* StepTo(TiXmlNode* node, const std::string& name) {
  // The first matching child wins: if two elements share a name, a path never reaches the second
  // one.
  for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    const int type = child->Type();
    if ((type == TiXmlNode::TINYXML_ELEMENT || type == MountNode::TINYXML_MOUNT) &&
        child->ValueStr() == name)
      return child;
  }
  // Null when no child matches; FindNode then fails the lookup, and MakeBranch makes a new mount
  // node in its place.
  return nullptr;
}

// The setting path of a node in a document built for saving: the branch and the elements below
// the document's root element.
std::string SavedPath(const std::string& branch, const TiXmlNode* node) {
  std::string path;
  // Stops at the node whose parent is the document, which is the root element, so root is not part
  // of the path: node Mpeg under Encoder gives "USR/Encoder/Mpeg" for branch "USR". A null node
  // gives the branch alone.
  for (; node && node->Parent() && node->Parent()->Type() != TiXmlNode::TINYXML_DOCUMENT;
       node = node->Parent()) {
    if (node->ToElement() || node->Type() == MountNode::TINYXML_MOUNT)
      path = "/" + node->ValueStr() + path;
  }
  return branch + path;
}

// Only these three specialisations exist, so ReadTyped compiles only for int, unsigned int and
// bool. The name and text appear in the warnings about defaults.
template <typename T>
struct TypeTraits;
template <>
struct TypeTraits<int> {
  static constexpr const char* name = "int";
  static std::string Text(int value) { return Util::StringUtil::format("%d", value); }
};
template <>
struct TypeTraits<unsigned int> {
  static constexpr const char* name = "unsigned int";
  static std::string Text(unsigned int value) {
    return Util::StringUtil::format("%d", static_cast<int>(value));
  }
};
template <>
struct TypeTraits<bool> {
  static constexpr const char* name = "bool";
  static std::string Text(bool value) { return value ? "true" : "false"; }
};

}  // namespace

Config::Config(const std::string& file, const std::string& branch)
    : m_root(std::make_unique<MountNode>("")) {
  // A second tree is neither registered nor mounted, and its m_registered stays false.
  if (!CHECK(!instance)) return;
  instance = this;
  m_registered = true;
  LOGI("Opening config");
  if (!file.empty()) MountFile(branch, file);
}

Config::~Config() {
  LOGI("Closing config");
  // Clears the registration only when this tree holds it, so destroying an unregistered second
  // tree leaves the first one registered.
  if (CHECK(instance) && instance == this) instance = nullptr;
  // Taking the lock first makes the destructor wait for any operation still running on another
  // thread before the nodes are freed.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_root.reset();
}

Config* Config::GetInstance() {
  // Before construction or after destruction, this logs an assertion and returns null; the
  // GetConfigValue shortcuts then return their defaults.
  if (!CHECK(instance)) return nullptr;
  return instance;
}

bool Config::MountFile(const std::string& branch, const std::string& file) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  LOGI("Mounting config file '%s' into %s", Cp(file), BranchText(branch));
  // Only a regular file: a pipe under the name would hold the program until someone writes to it.
  FILE* inFile = Util::OpenRegularFile(file);
  if (!CHECK_MSG(inFile, "Opening file failed '%s'", Cp(file))) return false;
  // Read to the end rather than trusting a size taken up front: the file may be cut short.
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, inFile)) > 0) text.append(buffer, got);
  fclose(inFile);
  // Everything from the first zero byte onward is dropped before parsing.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return MountXml(branch, text);
}

TiXmlNode* Config::MakeBranch(const std::string& branch) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TiXmlNode* node = m_root.get();
  // The branch is split at '/' or '\'. Each step reuses an existing element or mount node and
  // otherwise creates a mount node tagged MountTag; "A/B" makes A, then B under A.
  for (const std::string& token : Util::SplitString(branch, "/\\", 1)) {
    TiXmlNode* child = StepTo(node, token);
    if (!child) child = node->LinkEndChild(new MountNode(token, Any(MountTag{})));
    node = child;
  }
  return node;
}

bool Config::MountXml(const std::string& branch, const std::string& xml) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  LOGV("Mounting XML-code into %s", BranchText(branch));
  TiXmlNode* mountPoint = MakeBranch(branch);
  TiXmlDocument doc;
  XmlText::Parse(doc, xml);
  // On a parse error the branch that MakeBranch made stays in the tree, possibly empty.
  if (!CHECK(doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR)) return false;
  // A document of nothing but a declaration or comments mounts as an empty branch.
  const TiXmlElement* outer = doc.RootElement();
  if (!outer) return true;
  // Only the outer element's children are cloned: its own name and attributes are lost. Mounting
  // into the same branch again appends rather than replaces, and StepTo then finds the earlier
  // copy first.
  for (const TiXmlNode* child = outer->FirstChild(); child; child = child->NextSibling())
    mountPoint->LinkEndChild(child->Clone());
  return true;
}

bool Config::Unmount(const std::string& branch) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  LOGV("Unmounting nodes from %s", BranchText(branch));
  TiXmlNode* node = FindNode(branch);
  // Element paths, attribute paths and the root are not mount points, so they give false.
  if (!MountNode::IsMountPoint(node)) return false;
  TiXmlNode* parent = node->Parent();
  if (!CHECK(parent)) return false;
  // TinyXML's RemoveChild deletes the node together with its subtree.
  parent->RemoveChild(node);
  // Mount points left empty by the removal go too ("A/B" made A only to hold B).
  while (parent != m_root.get() && parent->NoChildren() && MountNode::IsMountPoint(parent)) {
    TiXmlNode* above = parent->Parent();
    if (!above) break;
    above->RemoveChild(parent);
    parent = above;
  }
  return true;
}

std::unique_ptr<TiXmlDocument> Config::GenerateDocForSaving(const std::string& branch) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  NodeRef node(FindNode(branch));
  if (!CHECK(node.get())) return nullptr;
  auto doc = std::make_unique<TiXmlDocument>();
  doc->Parse(kSaveSkeleton, nullptr, TIXML_ENCODING_UTF8);
  if (!CHECK(doc->ErrorId() == TiXmlBase::TIXML_NO_ERROR)) return nullptr;
  TiXmlElement* root = doc->RootElement();
  // The result holds clones, so it stays valid after the lock is released and changing it leaves
  // the tree untouched.
  for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
    root->LinkEndChild(child->Clone());
  return doc;
}

bool Config::SaveFile(const std::string& file, const std::string& branch) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  LOGI("Saving config file from %s into '%s'%s", BranchText(branch), Cp(file), "");
  std::unique_ptr<TiXmlDocument> doc = GenerateDocForSaving(branch);
  if (!CHECK(doc.get())) return false;
  TiXmlPrinter printer;
  printer.SetIndent("   ");
  printer.SetLineBreak("\r\n");
  doc->Accept(&printer);
  // A value TinyXML cannot write as it is (bytes that are not UTF-8) would come back changed or
  // make the whole file unreadable at the next start: the old file stays.
  const TiXmlNode* differs = nullptr;
  const bool readsBack = XmlText::ReadsBack(*doc, printer.Str(), &differs);
  if (!CHECK_MSG(readsBack, "Saving file refused '%s': '%s' would not read back as it is", Cp(file),
                 Cp(SavedPath(branch, differs))))
    return false;
  // The printer keeps its own copy of the text, so the document can be freed before the slower
  // file write.
  doc.reset();
  return SafeFileWriter::Write(file, printer.Str());
}

TiXmlNode* Config::FindNode(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::vector<std::string> tokens = Util::SplitString(path, "./\\", 0);
  // Any '.' makes the last token an attribute name: "USR/Encoder/Mpeg.bitrate" steps through USR,
  // Encoder and Mpeg and checks for bitrate. The dot also separates tokens, so "A.b.c" steps
  // through A and b.
  const bool hasAttribute = path.find('.') != std::string::npos;
  std::string attribute;
  if (hasAttribute && !tokens.empty()) {
    attribute = tokens.back();
    tokens.pop_back();
  }
  TiXmlNode* node = m_root.get();
  for (const std::string& token : tokens) {
    // Empty tokens name no step and are passed over.
    if (token.empty()) continue;
    node = StepTo(node, token);
    if (!node) return nullptr;
  }
  if (!hasAttribute) return node;
  const TiXmlElement* element = node->ToElement();
  // The element itself is returned, not the attribute, so GetString looks the attribute up again
  // by name. An attribute path ending at a mount node gives null.
  if (!element || !element->Attribute(attribute.c_str())) return nullptr;
  return node;
}

bool Config::GetString(const std::string& path, std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TiXmlNode* node = FindNode(path);
  if (!node) return false;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    const TiXmlElement* element = node->ToElement();
    const char* value = element ? element->Attribute(path.substr(dot + 1).c_str()) : nullptr;
    if (!value) return false;
    text = value;
    return true;
  }
  // The first child must be text: "<Mpeg>128</Mpeg>" gives "128". An empty element, or one whose
  // first child is a comment or an element, gives false.
  const TiXmlNode* child = node->FirstChild();
  if (!child || !child->ToText()) return false;
  text = child->ValueStr();
  return true;
}

std::string Config::GetValue(const std::string& path, const std::string& defaultValue) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::string text;
  if (!GetString(path, text)) {
    // The default is part of the message, so the same missing path read with two different
    // defaults is warned about twice.
    WarnOnce(Util::StringUtil::format("Setting '%s' of type '%s' not found, default used: '%s'",
                                      Cp(GetSettingPath(path)), "string", Cp(defaultValue)));
    return defaultValue;
  }
  return text;
}

std::string Config::GetValue(const std::string& path, const char* defaultValue) {
  return GetValue(path, std::string(defaultValue ? defaultValue : ""));
}

void Config::WarnOnce(const std::string& message) {
  // Every distinct message is kept in m_warned for the tree's whole life. WarnOnce takes no lock
  // itself and relies on its callers holding m_lock.
  if (m_warned.insert(message).second) LOGW("%s", message);
}

template <typename T>
T Config::ReadTyped(const std::string& path, T defaultValue) {
  using Traits = TypeTraits<T>;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::string text;
  if (!GetString(path, text)) {
    WarnOnce(Util::StringUtil::format("Setting '%s' of type '%s' not found, default used: '%s'",
                                      Cp(GetSettingPath(path)), Traits::name,
                                      Traits::Text(defaultValue)));
    return defaultValue;
  }
  // Digits that overflow the type fail like an empty text: a wrapped value would read as a
  // different setting ("4294967296" as 0, which means "no limit" for the storage sizes).
  std::optional<T> value = Util::StringUtil::parse<T>(text);
  if (!value) {
    WarnOnce(Util::StringUtil::format(
        "Error casting setting '%s/%s' = '%s' to type '%s', default used: '%s'",
        Cp(GetNodePath(FindNode(""))), Cp(path), Cp(text), Traits::name, Traits::Text(defaultValue)));
    return defaultValue;
  }
  return *value;
}

int Config::GetValue(const std::string& path, int defaultValue) {
  return ReadTyped(path, defaultValue);
}

unsigned int Config::GetValue(const std::string& path, unsigned int defaultValue) {
  return ReadTyped(path, defaultValue);
}

bool Config::GetValue(const std::string& path, bool defaultValue) {
  return ReadTyped(path, defaultValue);
}

bool Config::WriteAttribute(const std::string& elementPath, const std::string& attribute,
                            const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TiXmlNode* found = FindNode(elementPath);
  // An existing element is updated in place, and the path's first step may then be any element.
  if (TiXmlElement* element = found ? found->ToElement() : nullptr) {
    element->SetAttribute(attribute, text);
    return true;
  }
  const std::vector<std::string> tokens = Util::SplitString(elementPath, "/\\", 1);
  // A bare branch name has no element below it to carry the attribute.
  if (tokens.size() < 2) return false;
  TiXmlNode* node = StepTo(m_root.get(), tokens[0]);
  if (!node) node = MakeBranch(tokens[0]);
  for (size_t i = 1; i < tokens.size(); ++i) {
    // FirstChildElement sees only elements, so a mount node with the step's name is not reused: a
    // new element is created beside it.
    TiXmlElement* child = node->FirstChildElement(tokens[i]);
    if (!child) child = node->LinkEndChild(new TiXmlElement(tokens[i]))->ToElement();
    node = child;
  }
  // At least two tokens guarantee that node is an element created or found by the loop above.
  node->ToElement()->SetAttribute(attribute, text);
  return true;
}

std::string Config::GetNodePath(const TiXmlNode* node) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::string path;
  // The root is left out: Mpeg under Encoder under USR gives "USR/Encoder/Mpeg", and the root or
  // null gives "".
  for (; node && node != m_root.get(); node = node->Parent())
    path = path.empty() ? node->ValueStr() : node->ValueStr() + "/" + path;
  return path;
}

std::string Config::GetSettingPath(const std::string& path) {
  // The root's own path is empty, so "USR/x" becomes "/USR/x", while an attribute-only path
  // ".attr" gets no slash.
  std::string result = GetNodePath(m_root.get());
  if (path.empty() || path[0] != '.') result += "/";
  return result + path;
}

std::string GetConfigValue(const std::string& path, const std::string& defaultValue) {
  Config* config = Config::GetInstance();
  return config ? config->GetValue(path, defaultValue) : defaultValue;
}

std::string GetConfigValue(const std::string& path, const char* defaultValue) {
  Config* config = Config::GetInstance();
  if (config) return config->GetValue(path, defaultValue);
  // With no tree, a null default gives an empty string, the same as Config::GetValue does.
  return defaultValue ? defaultValue : "";
}

int GetConfigValue(const std::string& path, int defaultValue) {
  Config* config = Config::GetInstance();
  return config ? config->GetValue(path, defaultValue) : defaultValue;
}

unsigned int GetConfigValue(const std::string& path, unsigned int defaultValue) {
  Config* config = Config::GetInstance();
  return config ? config->GetValue(path, defaultValue) : defaultValue;
}

bool GetConfigValue(const std::string& path, bool defaultValue) {
  Config* config = Config::GetInstance();
  return config ? config->GetValue(path, defaultValue) : defaultValue;
}
