// CE paths on POSIX: '\' separators, absolute paths from "\" below a configurable root.
#include <ce/files.h>

#include <cstdlib>
#include <mutex>

namespace {

// The root every CE absolute path lives below, without a trailing '/' ("" = the file system root).
// Read from TROVENA_ROOT on first use; tests set it with SetFileRoot.
std::mutex g_rootLock;
// Set once the root has come from the environment or SetFileRoot, so TROVENA_ROOT is read at most
// once.
bool g_rootRead = false;
std::string g_root;

// Trailing slashes are dropped: "/data/ce//" becomes "/data/ce", and "/" becomes "", the file
// system root.
std::string NormalRoot(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string Root() {
  std::lock_guard<std::mutex> lock(g_rootLock);
  if (!g_rootRead) {
    const char* env = getenv("TROVENA_ROOT");
    g_root = NormalRoot(env ? env : "");
    g_rootRead = true;
  }
  return g_root;
}

std::string ToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  if (length == 0) return out;
  // The first call measures the output and the second fills it. The explicit length means no
  // terminator is converted.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  out.resize(size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  if (text.empty()) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  out.resize(size_t(n));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

bool IsNullDevice(const std::string& p) {
  // Accepts "nul" or "nul:" in any case; OR-ing with 0x20 lowers ASCII letters.
  if (p.size() != 3 && !(p.size() == 4 && p[3] == ':')) return false;
  return (p[0] | 0x20) == 'n' && (p[1] | 0x20) == 'u' && (p[2] | 0x20) == 'l';
}

}  // namespace

namespace ce {

std::string ToPosixPath(const wchar_t* cePath) {
  if (!cePath) return std::string();
  std::string text = ToUtf8(cePath, wcslen(cePath));
  if (IsNullDevice(text)) return "/dev/null";
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (c == '\\') c = '/';
    // Runs of separators collapse into one, so "a\\b" becomes "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (!out.empty() && out[0] == '/') {
    std::string root = Root();
    // Only absolute paths get the root. "\" alone maps to the root itself, and "\Docs" maps to
    // root + "/Docs".
    if (!root.empty()) out = out == "/" ? root : root + out;
  }
  return out;
}

std::string ToPosixPath(const std::wstring& cePath) { return ToPosixPath(cePath.c_str()); }

std::wstring ToCePath(const std::string& posixPath) {
  std::string p = posixPath;
  std::string root = Root();
  // The root is stripped only at a component boundary: with root "/data/ce", "/data/ce/x" becomes
  // "/x" but "/data/cex" is left alone.
  if (!root.empty() && p.compare(0, root.size(), root) == 0 &&
      (p.size() == root.size() || p[root.size()] == '/')) {
    p = p.substr(root.size());
    if (p.empty()) p.push_back('/');
  }
  std::wstring out = FromUtf8(p);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

void SetFileRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_rootLock);
  g_root = NormalRoot(root);
  g_rootRead = true;
}

// An empty root means the file system root and is reported as "/".
std::string GetFileRoot() {
  std::string root = Root();
  return root.empty() ? "/" : root;
}

}  // namespace ce
