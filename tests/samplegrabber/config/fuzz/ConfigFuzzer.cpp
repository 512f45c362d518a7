// libFuzzer target: any bytes as config.xml. Wherever the parser builds a tree, the nesting count
// that guards it is at least that deep; a mounted branch with a setting written either saves into
// a file that mounts again with that setting, or is refused and the old file stays.
#include <Config.h>
#include <XmlText.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t TreeDepth(const TiXmlNode& node) {
  size_t deepest = 0;
  for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
    const size_t depth = TreeDepth(*child);
    if (depth > deepest) deepest = depth;
  }
  return deepest + (node.ToElement() ? 1 : 0);
}

const char* const kPaths[] = {
    "USR/Application/Output.maxFileSize", "USR/Application/Output", "USR/Application/Camera.type",
    "USR/GPS.enable",                     "USR/GPS/Font.size",      "USR/Encoder/Mpeg.maxFps",
    "USR/Application/Language.value",     "USR//Application\\Output.location",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory where there is a tmpfs: every save syncs its file.
  static const std::string saved = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                   "/fuzz-config-" + std::to_string(getpid()) + ".xml";
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    TiXmlDocument doc;
    XmlText::Parse(doc, text);
    if (!doc.Error() && TreeDepth(doc) > XmlText::ParseDepth(text)) abort();
  }
  Config config("", "USR");
  if (!config.MountXml("USR", text)) return 0;
  for (const char* path : kPaths) {
    (void)config.GetValue(path, 7);
    (void)config.GetValue(path, 7u);
    (void)config.GetValue(path, true);
    (void)config.GetValue(path, "text");
  }
  config.WriteAttribute("USR/Application/Output", "maxFileSize", "1");
  std::remove(saved.c_str());
  if (config.SaveFile(saved, "USR")) {
    std::string value;
    if (!config.MountFile("COPY", saved)) abort();
    if (!config.GetString("COPY/Application/Output.maxFileSize", value) || value != "1") abort();
  }
  return 0;
}
