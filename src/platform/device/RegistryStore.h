// The registry tree in memory and its text file: keys with REG_DWORD and REG_SZ values.
#pragma once

#include <ce/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ce::registry {

struct Value {
  std::wstring name;  // as it was first set
  DWORD type = 0;     // REG_DWORD or REG_SZ
  DWORD number = 0;
  std::wstring text;
};

struct Key {
  std::wstring name;  // as it was created
  Key* parent = nullptr;
  // Both maps are keyed by the folded name: names compare without regard to case.
  std::map<std::wstring, std::unique_ptr<Key>> children;
  std::map<std::wstring, Value> values;

  Key* Child(const std::wstring& childName) const;
  Key* AddChild(const std::wstring& childName);
  const Value* Find(const std::wstring& valueName) const;
};

// The name as the maps key it.
std::wstring Fold(const std::wstring& name);
// The non-empty parts of a '\'-separated path.
std::vector<std::wstring> SplitPath(const wchar_t* path);

// The four predefined roots, in the order of their HKEY values.
constexpr int kRootCount = 4;
constexpr int kLocalMachine = 2;
const wchar_t* RootName(int root);

class Store {
 public:
  Store();
  Key& Root(int root) { return *roots_[root]; }

  // Replaces the tree with the file's content; a missing file gives the factory registry. Lines that
  // cannot be read are skipped.
  void Load(const std::string& path);
  // Writes the whole tree to a new file and moves it over the old one, the folder synced after the
  // move. NotWritten leaves the old file; NotSynced has the new one in place, its name perhaps not
  // yet on the medium.
  enum class Saved { Done, NotWritten, NotSynced };
  [[nodiscard]] Saved Save(const std::string& path) const;

  // The text form of the tree (what Save writes).
  std::string Serialize() const;
  void Parse(const std::string& text);

 private:
  void Clear();
  void AddFactoryKeys();
  std::unique_ptr<Key> roots_[kRootCount];
};

}  // namespace ce::registry
