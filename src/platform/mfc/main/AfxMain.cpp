// main() of a program that starts with its application object: the arguments joined into the
// command line, then AfxWinMain.
#include <ce/kernel.h>
#include <ce/mfc/CWinApp.h>

#include <string>

int main(int argc, char** argv) {
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    if (!commandLine.empty()) commandLine += L' ';
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
    if (length <= 1) continue;
    std::wstring arg(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, arg.data(), length);
    arg.resize(static_cast<size_t>(length - 1));
    commandLine += arg;
  }
  return AfxWinMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
