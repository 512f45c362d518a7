// Language choice, lookups, missing keys added for the translator, and saving on unload.
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "ConfigTestSupport.h"
#include "FifoRescue.h"
#include "Language.h"

namespace {

class LanguageTest : public ConfigFixture {
 protected:
  std::string Folder() const { return dir + "/"; }
  std::string LanguageFile(const std::string& code) const {
    return dir + "/language_" + code + ".xml";
  }
  void WriteLanguage(const std::string& code, const std::string& name) {
    WriteFile(LanguageFile(code), "<root><Lang><Name value=\"" + name + "\" /></Lang></root>");
  }
};

TEST_F(LanguageTest, MissingKeyIsAddedOnceAndSavedOnUnload) {
  WriteFile(LanguageFile("ru"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<translation>\n"
            "  <MainMenu><Play value=\"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\" /></MainMenu>\n"
            "  <Units km=\"km\" mi=\"mi\" />\n"
            "</translation>\n");
  Language language(Folder());

  EXPECT_EQ(language.Translate("MainMenu/Play", L"Play"), L"\u0418\u0433\u0440\u0430");
  EXPECT_EQ(language.Translate("Units.mi", L"miles"), L"mi");

  size_t mark = LogMark();
  EXPECT_EQ(language.Translate("MainMenu/Record", L"Record"), L"Record");
  EXPECT_EQ(Count(LogSince(mark), "Setting '/LNG/MainMenu/Record.value' of type 'string' not found"),
            1u);
  const TiXmlElement* record = config->FindNode("LNG/MainMenu/Record")->ToElement();
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->Attribute("value"), "Record");
  EXPECT_STREQ(record->Attribute("TRANSLATE_ME"), "!!!");

  // The next lookup comes from the cache: no tree read, no warning.
  mark = LogMark();
  EXPECT_EQ(language.Translate("MainMenu/Record", L"Other"), L"Record");
  EXPECT_EQ(LogSince(mark), "");

  // An attribute key lands after the element's other attributes; a wide default is stored UTF-8.
  EXPECT_EQ(language.Translate("Units.nm", L"\u043C\u0438\u043B\u044C"), L"\u043C\u0438\u043B\u044C");

  language.Unload();
  EXPECT_EQ(config->FindNode("LNG"), nullptr);
  EXPECT_EQ(language.Translate("MainMenu/Play", L"Play"), L"Play");
  EXPECT_EQ(ReadFile(LanguageFile("ru")),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "   <MainMenu>\r\n"
            "      <Play value=\"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\" />\r\n"
            "      <Record value=\"Record\" TRANSLATE_ME=\"!!!\" />\r\n"
            "   </MainMenu>\r\n"
            "   <Units km=\"km\" mi=\"mi\" nm=\"\xD0\xBC\xD0\xB8\xD0\xBB\xD1\x8C\" "
            "TRANSLATE_ME=\"!!!\" />\r\n"
            "</root>\r\n");

  // Loaded again, the added entry is a text like any other.
  ASSERT_TRUE(language.Load("ru"));
  EXPECT_EQ(language.Translate("MainMenu/Record", L"Other"), L"Record");
}

TEST_F(LanguageTest, UnloadWithoutAdditionsLeavesTheFileAlone) {
  const std::string original = "<root>\n  <MainMenu><Play value=\"Play\" /></MainMenu>\n</root>\n";
  WriteFile(LanguageFile("ru"), original);
  Language language(Folder());
  EXPECT_EQ(language.Translate("MainMenu/Play", L"x"), L"Play");
  language.Unload();
  EXPECT_EQ(ReadFile(LanguageFile("ru")), original);
  EXPECT_EQ(config->FindNode("LNG"), nullptr);
}

TEST_F(LanguageTest, ChoosesTheSetLanguageElseRuElseTheFirstFound) {
  struct Row {
    std::vector<const char*> files;
    const char* setting;  // null: not set
    const wchar_t* name;  // Lang/Name of the file loaded
  } rows[] = {
      {{"de", "ru"}, nullptr, L"ru"},
      {{"de", "ru"}, "de", L"de"},
      {{"de", "ru"}, "fr", L"de"},
      {{"en"}, nullptr, L"en"},
      {{"de", "ru"}, "RU", L"de"},  // codes compare case-sensitively
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting ? row.setting : "(not set)");
    config.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename() != "log.txt") std::filesystem::remove(entry.path());
    for (const char* code : row.files) WriteLanguage(code, code);
    config = std::make_unique<Config>("", "USR");
    if (row.setting) {
      ASSERT_TRUE(config->WriteAttribute("USR/Application/Language", "value", row.setting));
    }
    Language language(Folder());
    EXPECT_EQ(language.Translate("Lang/Name", L"none"), row.name);
  }
}

TEST_F(LanguageTest, WithoutAFileEveryLookupGivesItsDefault) {
  const size_t mark = LogMark();
  {
    Language language(Folder());
    EXPECT_TRUE(language.GetLanguages().empty());
    EXPECT_EQ(language.Translate("MainMenu/Record", L"Record"), L"Record");
  }
  EXPECT_NE(LogSince(mark).find("Opening file failed '" + LanguageFile("ru") + "'"),
            std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);  // only the log
}

// A FIFO under the language file's name is refused at once, not waited in for a writer: every
// lookup gives its default, and nothing is written to it at the unload.
TEST_F(LanguageTest, AFifoAsTheLanguageFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(LanguageFile("ru").c_str(), 0600), 0);
  FifoRescue rescue(LanguageFile("ru"));
  const size_t mark = LogMark();
  {
    Language language(Folder());
    EXPECT_EQ(language.GetLanguages(), std::list<std::string>{"ru"});
    EXPECT_EQ(language.Translate("MainMenu/Record", L"Record"), L"Record");
  }
  EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
  EXPECT_NE(LogSince(mark).find("Opening file failed '" + LanguageFile("ru") + "'"), std::string::npos)
      << LogSince(mark);
  EXPECT_EQ(config->FindNode("LNG"), nullptr);
}

TEST_F(LanguageTest, BrokenFileIsNeitherUsedNorOverwritten) {
  for (const char* fixture : {"malformed.xml", "truncated.xml", "empty.xml"}) {
    SCOPED_TRACE(fixture);
    const std::string original = ReadFile(DataFile(fixture));
    WriteFile(LanguageFile("ru"), original);
    const size_t mark = LogMark();
    {
      Language language(Folder());
      EXPECT_EQ(language.Translate("Application/Output", L"Output"), L"Output");
    }
    EXPECT_NE(LogSince(mark).find("doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"), std::string::npos);
    EXPECT_EQ(ReadFile(LanguageFile("ru")), original);
    config->Unmount("LNG");
  }
}

// A text node (or comment) that bears a key's element name hides nothing: the translation is found
// and no entry is added over it, so the file is not rewritten.
TEST_F(LanguageTest, TextNamedLikeAKeyElementHidesNothing) {
  const std::string original = ReadFile(DataFile("language_text_named_like_element.xml"));
  WriteFile(LanguageFile("ru"), original);
  {
    Language language(Folder());
    EXPECT_EQ(language.Translate("GPSSettings/Formats.border", L"10"), L"4");
    const TiXmlNode* formats = config->FindNode("LNG/GPSSettings/Formats");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->ToElement()->Attribute("TRANSLATE_ME"), nullptr);
  }
  EXPECT_EQ(ReadFile(LanguageFile("ru")), original);
}

// A language file nested deeper than the parser may recurse: refused as malformed, defaults shown,
// the file left alone.
TEST_F(LanguageTest, DeeplyNestedFileIsRefused) {
  std::string xml = "<root>";
  for (int i = 0; i < 37600; ++i) xml += "<a>";
  for (int i = 0; i < 37600; ++i) xml += "</a>";
  xml += "</root>";
  WriteFile(LanguageFile("ru"), xml);
  const size_t mark = LogMark();
  {
    Language language(Folder());
    EXPECT_EQ(language.Translate("MainMenu/Record", L"Record"), L"Record");
  }
  EXPECT_NE(LogSince(mark).find("doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"), std::string::npos);
  EXPECT_EQ(ReadFile(LanguageFile("ru")), xml);
}

TEST_F(LanguageTest, MalformedKeysGiveTheirDefaults) {
  WriteFile(LanguageFile("ru"), "<root />");
  Language language(Folder());
  size_t mark = LogMark();
  EXPECT_EQ(language.Translate("A.b.c", L"dots"), L"dots");
  EXPECT_NE(LogSince(mark).find(
                "Condition: pathAndAttr.size() == 2 || pathAndAttr.size() == 1"),
            std::string::npos);
  mark = LogMark();
  EXPECT_EQ(language.Translate("", L"empty"), L"empty");
  EXPECT_NE(LogSince(mark).find("Condition: pathTokens.size() >= 2"), std::string::npos);
  // Cached like any other result.
  mark = LogMark();
  EXPECT_EQ(language.Translate("A.b.c", L"other"), L"dots");
  EXPECT_EQ(LogSince(mark), "");
}

// Lookups, reads and writes from several threads at once. The locks nest translations, tree,
// logger; a thread sanitizer run reports any other order.
TEST_F(LanguageTest, ConcurrentLookupsAndSettingsKeepTheLockOrder) {
  WriteFile(LanguageFile("ru"), "<root />");
  Language language(Folder());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string key = "Keys/K" + std::to_string(i % 10);
        EXPECT_EQ(language.Translate(key, L"text"), L"text");
        (void)GetConfigValue("USR/Thread" + std::to_string(t) + ".n", 0);
        config->WriteAttribute("USR/Thread" + std::to_string(t), "n", std::to_string(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(config->GetValue("USR/Thread" + std::to_string(t) + ".n", 0), 49);
  language.Unload();
  const std::string saved = ReadFile(LanguageFile("ru"));
  EXPECT_EQ(Count(saved, "TRANSLATE_ME=\"!!!\""), 10u);
}

}  // namespace
