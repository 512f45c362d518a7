// Translated user texts from the language file mounted as "LNG", with missing keys added for the
// translator.
#include "Language.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Config.h"
#include "Log.h"
#include "Util.h"

namespace {
// A value no real text is expected to equal, so Translate can tell a key the file lacks from one
// whose text merely matches the default.
const char kNoText[] = "#$#$# NO TEXT #$#$#";
const char kPrefix[] = "language_";
const char kMask[] = "language_*.xml";
const char kBranch[] = "LNG";
}  // namespace

Language* Language::GetInstance() {
  static Language language;
  return &language;
}

Language::Language() : Language(Util::GetAppFolder()) {}

Language::Language(const std::string& folder) : m_folder(folder) { Choose(); }

Language::~Language() { Unload(); }

// When no language file is found, the configured code is still loaded; that load fails, path stays
// empty and Translate returns every default.
void Language::Choose() {
  const std::list<std::string> codes = GetLanguages();
  std::string code = GetConfigValue("USR/Application/Language.value", "ru");
  if (std::find(codes.begin(), codes.end(), code) == codes.end() && !codes.empty())
    code = codes.front();
  Load(code);
}

std::list<std::string> Language::GetLanguages() {
  std::list<std::string> codes;
  // Counts on each found name starting with the folder: folder "/app/" and "/app/language_en.xml"
  // give head 14, tail 4 and code "en".
  const size_t head = m_folder.size() + std::strlen(kPrefix);
  const size_t tail = std::strlen(".xml");
  for (const std::string& file : Util::FindFiles(kMask, m_folder)) {
    // Shorter names are skipped so the length in substr cannot wrap below zero.
    if (file.size() < head + tail) continue;
    codes.push_back(file.substr(head, file.size() - head - tail));
  }
  return codes;
}

bool Language::Load(const std::string& code) {
  return LoadFile(m_folder + kPrefix + code + ".xml");
}

bool Language::LoadFile(const std::string& file) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Unloading first saves any added entries of the previous file before its branch is unmounted;
  // if the mount fails, path stays empty and the result is false.
  Unload();
  Config* config = Config::GetInstance();
  if (config && config->MountFile(kBranch, file)) {
    path = file;
    modified = false;
  }
  return !path.empty();
}

void Language::Unload() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (path.empty()) return;
  if (Config* config = Config::GetInstance()) {
    if (modified) config->SaveFile(path, kBranch);
    config->Unmount(kBranch);
  }
  cache.clear();
  path.clear();
  modified = false;
}

std::wstring Language::Translate(const std::string& key, const std::wstring& defaultText) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // With nothing loaded the default is returned and not cached.
  if (path.empty()) return defaultText;
  const auto cached = cache.find(key);
  if (cached != cache.end()) return cached->second;

  // A key without '.' reads the element's value: "MainMenu/Record" becomes
  // "LNG/MainMenu/Record.value", while "A/B.x" becomes "LNG/A/B.x".
  const std::string settingPath =
      std::string(kBranch) + "/" + key + (key.find('.') == std::string::npos ? ".value" : "");
  if (GetConfigValue(settingPath, kNoText) == kNoText) _createNode(settingPath, defaultText);
  const std::string text = GetConfigValue(settingPath, Util::ApiStringToUtf8(defaultText));
  std::wstring translated = Util::Utf8ToApiString(text);
  // Cached until Unload, so later calls skip the tree lookup.
  cache[key] = translated;
  return translated;
}

void Language::_createNode(const std::string& settingPath, const std::wstring& defaultText) {
  const std::vector<std::string> pathAndAttr = Util::SplitString(settingPath, ".", 1);
  if (!CHECK(pathAndAttr.size() == 2 || pathAndAttr.size() == 1)) return;
  const std::vector<std::string> pathTokens = Util::SplitString(pathAndAttr[0], "/", 1);
  // Needs the branch and at least one element below it.
  if (!CHECK(pathTokens.size() >= 2)) return;
  Config* config = Config::GetInstance();
  if (!config) return;

  // The nodes are worked on directly, so the tree stays locked from the branch to the attributes.
  std::lock_guard<std::recursive_mutex> treeLock(config->GetLock());
  TiXmlNode* node = config->FindNode(pathTokens[0]);
  if (!CHECK(node)) return;
  for (size_t i = 1; i < pathTokens.size(); ++i) {
    TiXmlElement* child = node->FirstChildElement(pathTokens[i]);
    // Missing elements are created level by level, so the whole path exists afterwards.
    if (!child) child = node->LinkEndChild(new TiXmlElement(pathTokens[i]))->ToElement();
    node = child;
  }
  const std::string text = Util::ApiStringToUtf8(defaultText);
  if (pathAndAttr.size() == 2) {
    node->ToElement()->SetAttribute(pathAndAttr[1], text);
    // Marks the added entry for the translator.
    node->ToElement()->SetAttribute("TRANSLATE_ME", "!!!");
  } else {
    node->LinkEndChild(new TiXmlText(text));
  }
  // Makes Unload write the file before unmounting.
  modified = true;
}
