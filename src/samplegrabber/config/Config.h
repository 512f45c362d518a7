// The settings tree: XML documents mounted as named branches ("USR", "SYS", "LNG"), typed reads with
// caller defaults, attribute writes and saving a branch back to its file.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

class MountNode;

class Config {
 public:
  // Carried in the tag slot of every mount node made by mounting. The root carries none, so it is
  // never a mount point and can never be unmounted.
  struct MountTag {};

  // Registers the tree unless one exists already; mounts the file (when not empty) as the branch.
  Config(const std::string& file, const std::string& branch);
  // Clears the registration and frees the tree; nothing is saved.
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // The registered tree, or null (logged as an assertion).
  static Config* GetInstance();

  // Reads the UTF-8 path whole and mounts it as the branch ("A/B" nests mount nodes).
  bool MountFile(const std::string& branch, const std::string& file);
  // Mounts the children of the document's outer element after the branch's existing children.
  bool MountXml(const std::string& branch, const std::string& xml);
  // Removes a mount point and the mount points above it that it leaves empty.
  bool Unmount(const std::string& branch);
  // Writes the branch as a document with the element root. The old file is replaced only by a
  // completely written new one.
  bool SaveFile(const std::string& file, const std::string& branch);
  // A new document holding clones of the branch's children under root; the caller owns it.
  [[nodiscard]] std::unique_ptr<TiXmlDocument> GenerateDocForSaving(const std::string& branch);

  // The node at a setting path ("USR/Encoder/Mpeg.bitrate"), or null. Valid only while the lock
  // is held.
  [[nodiscard]] TiXmlNode* FindNode(const std::string& path);
  // The raw text of a setting: the attribute value, or the element's first child text.
  [[nodiscard]] bool GetString(const std::string& path, std::string& text);

  // Typed reads. A missing or unconvertible value gives the default and logs a warning, each
  // distinct warning once for the tree's life: a setting read per frame does not fill the log.
  [[nodiscard]] std::string GetValue(const std::string& path, const std::string& defaultValue);
  [[nodiscard]] std::string GetValue(const std::string& path, const char* defaultValue);
  [[nodiscard]] int GetValue(const std::string& path, int defaultValue);
  [[nodiscard]] unsigned int GetValue(const std::string& path, unsigned int defaultValue);
  [[nodiscard]] bool GetValue(const std::string& path, bool defaultValue);

  // Sets the attribute on the element at the path, creating the branch and missing elements.
  // Booleans are written "true"/"false", numbers "%d". False when the path names no element.
  bool WriteAttribute(const std::string& elementPath, const std::string& attribute,
                      const std::string& text);

  // Names of the node's ancestors below the root and of the node, joined by '/'.
  std::string GetNodePath(const TiXmlNode* node);
  // The path as messages show it: with a leading '/'.
  std::string GetSettingPath(const std::string& path);

  // The tree's one recursive lock. Every operation above takes it; callers that work on nodes
  // across several steps hold it too. Lock order: translations, then this, then the logger.
  std::recursive_mutex& GetLock() { return m_lock; }

 private:
  // The mount point of a branch, made (with its missing mount nodes) when absent.
  TiXmlNode* MakeBranch(const std::string& branch);
  template <typename T>
  T ReadTyped(const std::string& path, T defaultValue);
  // Logs the warning unless the same one was logged before. Lock held.
  void WarnOnce(const std::string& message);

  std::recursive_mutex m_lock;
  std::unique_ptr<MountNode> m_root;          // guarded by m_lock
  std::unordered_set<std::string> m_warned;   // guarded by m_lock
  bool m_registered = false;
};

// Shortcuts for Config::GetInstance()->GetValue(); the default when there is no tree.
[[nodiscard]] std::string GetConfigValue(const std::string& path, const std::string& defaultValue);
[[nodiscard]] std::string GetConfigValue(const std::string& path, const char* defaultValue);
[[nodiscard]] int GetConfigValue(const std::string& path, int defaultValue);
[[nodiscard]] unsigned int GetConfigValue(const std::string& path, unsigned int defaultValue);
[[nodiscard]] bool GetConfigValue(const std::string& path, bool defaultValue);
