// Translated user texts: one "language_<code>.xml" from the program folder, mounted as branch "LNG".
// Keys the file lacks are added with their default text and TRANSLATE_ME="!!!" and saved on Unload.
#pragma once

#include <list>
#include <map>
#include <mutex>
#include <string>

class Language {
 public:
  // The process-wide instance, created on the first call (normally while the main dialog is built).
  static Language* GetInstance();

  // Chooses "USR/Application/Language.value" (default "ru"), else the first file found, and loads it.
  Language();
  // The same with the language files looked up in another folder (ending in '\' or '/').
  explicit Language(const std::string& folder);
  ~Language();
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  // Codes of every "language_*.xml" in the folder, in the order the search returns them.
  std::list<std::string> GetLanguages();
  bool Load(const std::string& code);
  // Unloads, then mounts the UTF-8 path as "LNG". True when a file is loaded.
  bool LoadFile(const std::string& path);
  // Saves the file when entries were added, unmounts "LNG" and empties the cache.
  void Unload();

  // The text of a key such as "MainMenu/Record" (or "A/B.x" for attribute x), else the default.
  std::wstring Translate(const std::string& key, const std::wstring& defaultText);

 private:
  void Choose();
  void _createNode(const std::string& path, const std::wstring& defaultText);

  // Held by Translate, LoadFile and Unload for their whole run; taken before the tree's lock.
  std::recursive_mutex m_lock;
  std::string m_folder;
  bool modified = false;                       // guarded by m_lock
  std::string path;                            // guarded by m_lock; empty when nothing is loaded
  std::map<std::string, std::wstring> cache;   // guarded by m_lock
};
