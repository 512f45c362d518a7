// libFuzzer target: any bytes as the language file. Lookups of the program's kinds of keys add
// what is missing; a file saved at the unload always loads again.
#include <Config.h>
#include <Language.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const kKeys[] = {
    "MainMenu/Record",        "GPSSettings/Formats.border", "GPSSettings/Formats/Speed.format",
    "GPSSettings/Formats/Speed.separators", "AboutMenu/AppTitle", "Units.km", "A/B/C/D.x", "root/x",
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz-language-XXXXXX";
    return std::string(mkdtemp(pattern.data())) + "/";
  }();
  const std::string file = folder + "language_ru.xml";
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  Config config("", "USR");
  {
    Language language(folder);
    for (const char* key : kKeys) (void)language.Translate(key, L"default \u0416");
  }
  if (Read(file) != text) {
    Language again(folder);
    if (!again.LoadFile(file)) abort();
  }
  return 0;
}
