// The registry tree and its file, a text form close to a .reg export:
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Power\Timeouts]
//   "BattUserIdle"=dword:0000003c
//   "Owner"="text with \" and \\ escaped"
#include "RegistryStore.h"

#include <ce/device.h>
#include <ce/files.h>
#include <ce/kernel.h>

#include <unistd.h>

#include <cstdio>
#include <cwctype>

namespace ce::registry {

namespace {

// Indexed by root number, so kRootNames[kLocalMachine] is L"HKEY_LOCAL_MACHINE"; Clear names the
// roots with these spellings, Parse matches headers against them and Serialize starts every path
// with them.
const wchar_t* const kRootNames[kRootCount] = {
    L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKEY_USERS"};

// Two passes: the first call, with no buffer, returns the byte count, and the second fills a
// string of exactly that size. Passing the length keeps any terminator out of the result, and a
// count of zero or below gives an empty string.
std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Same two-pass sizing as ToUtf8, in the other direction; a count of zero or below gives an empty
// string.
std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size);
  return out;
}

// Escapes only backslash, double quote, newline and carriage return, after the UTF-8 conversion.
// Unquote reverses exactly these, so a saved name or text reads back unchanged: a"b is written as
// "a\"b".
std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text starting at line[at] == '"'; at ends after the closing quote.
std::optional<std::wstring> Unquote(const std::string& line, size_t& at) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string text;
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return FromUtf8(text);
    }
    if (c == '\\') {
      if (++at >= line.size()) return std::nullopt;
      switch (line[at]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        default: text += line[at];
      }
    } else {
      text += c;
    }
  }
  return std::nullopt;
}

std::optional<DWORD> ParseHex(const std::string& digits) {
  // At most eight digits, so the shifted value always fits a 32-bit DWORD: "3c" gives 60, while a
  // ninth digit or any non-hex character gives nullopt.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  DWORD value = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    value = (value << 4) | DWORD(d);
  }
  return value;
}

// A repeated name, in any case, replaces the data but keeps the spelling first stored. Setting
// "Owner" and then "OWNER" leaves one value named "Owner" that holds the second data.
void SetValue(Key& key, Value value) {
  std::wstring folded = Fold(value.name);
  auto it = key.values.find(folded);
  if (it != key.values.end()) value.name = it->second.name;
  key.values[folded] = std::move(value);
}

void SerializeKey(const Key& key, const std::wstring& path, std::string& out) {
  // A header goes out for a key with values, or for a non-root key with no children, so an empty
  // key survives a reload. A key with only children is left out because its children's headers
  // recreate it through AddChild. An empty root writes nothing.
  if (!key.values.empty() || (key.children.empty() && key.parent != nullptr)) {
    out += "\n[" + ToUtf8(path) + "]\n";
    for (const auto& [folded, value] : key.values) {
      out += Quote(value.name) + "=";
      if (value.type == REG_DWORD) {
        char hex[16];
        // Eight lower-case hex digits, the form ParseHex reads back: 60 becomes dword:0000003c.
        std::snprintf(hex, sizeof hex, "dword:%08x", value.number);
        out += hex;
      } else {
        out += Quote(value.text);
      }
      out += "\n";
    }
  }
  // Children come out in folded-name order, each under its full path built from the names as
  // created.
  for (const auto& [folded, child] : key.children) SerializeKey(*child, path + L"\\" + child->name, out);
}

}  // namespace

Key* Key::Child(const std::wstring& childName) const {
  auto it = children.find(Fold(childName));
  return it == children.end() ? nullptr : it->second.get();
}

// A child that matches in any case is returned with its name and content untouched. Only a new
// child takes this spelling and this key as its parent.
Key* Key::AddChild(const std::wstring& childName) {
  auto& slot = children[Fold(childName)];
  if (!slot) {
    slot = std::make_unique<Key>();
    slot->name = childName;
    slot->parent = this;
  }
  return slot.get();
}

const Value* Key::Find(const std::wstring& valueName) const {
  auto it = values.find(Fold(valueName));
  return it == values.end() ? nullptr : &it->second;
}

std::wstring Fold(const std::wstring& name) {
  std::wstring folded = name;
  for (wchar_t& c : folded) c = wchar_t(std::towlower(wint_t(c)));
  return folded;
}

std::vector<std::wstring> SplitPath(const wchar_t* path) {
  std::vector<std::wstring> parts;
  if (!path) return parts;
  std::wstring part;
  for (const wchar_t* p = path;; ++p) {
    if (*p == L'\\' || *p == 0) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return parts;
}

// root must be from 0 to kRootCount - 1.
const wchar_t* RootName(int root) { return kRootNames[root]; }

// Clear gives four empty roots, so Root can be used before any Load.
Store::Store() { Clear(); }

// Replacing each root frees the whole old tree down the unique_ptr chain, so any Key pointer taken
// earlier dangles afterwards.
void Store::Clear() {
  for (int i = 0; i < kRootCount; ++i) {
    roots_[i] = std::make_unique<Key>();
    roots_[i]->name = kRootNames[i];
  }
}

// What a new device's registry holds: the power manager's battery time-outs, in seconds.
void Store::AddFactoryKeys() {
  Key* key = &Root(kLocalMachine);
  for (const wchar_t* part : {L"System", L"CurrentControlSet", L"Control", L"Power", L"Timeouts"})
    key = key->AddChild(part);
  SetValue(*key, Value{L"BattUserIdle", REG_DWORD, 60, {}});
  SetValue(*key, Value{L"BattSystemIdle", REG_DWORD, 180, {}});
  SetValue(*key, Value{L"BattSuspend", REG_DWORD, 300, {}});
}

void Store::Load(const std::string& path) {
  // The tree is cleared first, so Load always replaces it, even when no file is opened.
  Clear();
  // Only a regular file, opened without waiting: a pipe under the name would wait for a writer.
  FILE* file = ce::OpenRegularFile(path);
  if (!file) {
    AddFactoryKeys();
    return;
  }
  std::string text;
  char buffer[4096];
  // Read in 4096-byte chunks until fread returns zero, then parsed as a whole.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  Parse(text);
}

void Store::Parse(const std::string& text) {
  Key* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == ';') continue;

    if (line[at] == '[') {
      // Every header resets the current key first. Values after an unreadable header or an unknown
      // root are then dropped instead of landing in the previous key.
      current = nullptr;
      // The last ']' ends the path, so "[A]B]" names the key A]B.
      size_t close = line.rfind(']');
      if (close == std::string::npos || close < at) continue;
      std::vector<std::wstring> parts = SplitPath(FromUtf8(line.substr(at + 1, close - at - 1)).c_str());
      if (parts.empty()) continue;
      // Root names match in any case. The remaining parts are added one by one, so a header also
      // creates every missing key along its path.
      for (int i = 0; i < kRootCount; ++i) {
        if (Fold(parts[0]) == Fold(kRootNames[i])) current = &Root(i);
      }
      for (size_t i = 1; current && i < parts.size(); ++i) current = current->AddChild(parts[i]);
      continue;
    }

    std::optional<std::wstring> name = Unquote(line, at);
    // A value line needs a quoted name followed directly by '='; a space before '=' drops the
    // line.
    if (!current || !name || at >= line.size() || line[at] != '=') continue;
    std::string data = line.substr(at + 1);
    // Data starting with "dword:" is read only as hex; if that fails, the line is dropped rather
    // than read as text.
    if (data.rfind("dword:", 0) == 0) {
      if (auto number = ParseHex(data.substr(6))) SetValue(*current, Value{*name, REG_DWORD, *number, {}});
    } else {
      size_t quoted = 0;
      std::optional<std::wstring> textValue = Unquote(data, quoted);
      // The text must be one quoted string that ends the line; anything after the closing quote
      // drops the line.
      if (textValue && quoted == data.size()) SetValue(*current, Value{*name, REG_SZ, 0, *textValue});
    }
  }
}

std::string Store::Serialize() const {
  // The first line is a ';' comment, which Parse skips.
  std::string out = "; Trovena registry\n";
  for (int i = 0; i < kRootCount; ++i) SerializeKey(*roots_[i], kRootNames[i], out);
  return out;
}

Store::Saved Store::Save(const std::string& path) const {
  const std::string text = Serialize();
  // The new file sits beside the target, so one rename replaces the old file.
  const std::string temporary = path + ".new";
  // Made anew, whatever a crash left under the name: a pipe there would hold the change in its open.
  FILE* file = ce::OpenRegularFileForWriting(temporary, ce::WriteOpen::CreateAnew);
  if (!file) return Saved::NotWritten;
  // Each later step makes its call before "&& written", so flush, fsync and fclose all run even
  // after a failed write, and the file is always closed.
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fflush(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  written = std::fclose(file) == 0 && written;
  // On any failure the temporary file is removed and the old file is left as it was.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Saved::NotWritten;
  }
  // The rename is on the medium only with its folder; a power cut would bring back the old file.
  return ce::SyncFolderOf(path) ? Saved::Done : Saved::NotSynced;
}

}  // namespace ce::registry
