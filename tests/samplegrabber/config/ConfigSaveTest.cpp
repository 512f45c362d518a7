// The saved form of a branch, saves that fail without harm, and files that cannot be mounted.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <vector>

#include "ConfigTestSupport.h"
#include "FifoRescue.h"
#include "Language.h"
#include "MountNode.h"

namespace {

using ConfigSaveTest = ConfigFixture;

TEST_F(ConfigSaveTest, SavedFormMatchesTheGoldenFileAndReadsBack) {
  ASSERT_TRUE(config->MountXml(
      "USR",
      "<?xml version=\"1.0\"?><Settings><!-- user settings --><Application>"
      "<Output maxFileSize=\"16384\" maxTotalSize=\"200\">capture %04d.cpt</Output><Camera />"
      "</Application></Settings>"));
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM1:"));
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Language", "value", "ru"));
  ASSERT_TRUE(config->WriteAttribute("USR/GPS/Settings", "port", "COM2:"));
  ASSERT_TRUE(config->WriteAttribute("USR/GPS/Settings", "note", "say \"hi\" & <bye>"));
  ASSERT_TRUE(config->WriteAttribute("USR/GPS/Navigation", "path", "\\Storage Card\\Nav\\nav.exe"));
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Output", "maxFileSize", "0"));
  // A branch mounted inside USR is saved like an element.
  ASSERT_TRUE(config->MountXml("USR/Extra", "<r><X a=\"1\" /></r>"));

  const std::string file = dir + "/config.xml";
  const size_t mark = LogMark();
  ASSERT_TRUE(config->SaveFile(file, "USR"));
  EXPECT_EQ(ReadFile(file), ReadFile(DataFile("saved_golden.xml")));
  EXPECT_NE(LogSince(mark).find("+++ Saving config file from branch 'USR' into '" + file + "'"),
            std::string::npos);
  // Nothing is left beside it.
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  // The saved file mounts back to the same settings.
  ASSERT_TRUE(config->MountFile("COPY", file));
  EXPECT_EQ(config->GetValue("COPY/GPS/Settings.note", ""), "say \"hi\" & <bye>");
  EXPECT_EQ(config->GetValue("COPY/Application/Output", ""), "capture %04d.cpt");
  EXPECT_EQ(config->GetValue("COPY/Extra/X.a", 0), 1);
}

TEST_F(ConfigSaveTest, EmptyTreeSavesTheCreatedElements) {
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM1:"));
  const std::string file = dir + "/config.xml";
  ASSERT_TRUE(config->SaveFile(file, "USR"));
  EXPECT_EQ(ReadFile(file),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<root>\r\n"
            "   <Application>\r\n"
            "      <Camera type=\"CAM1:\" />\r\n"
            "   </Application>\r\n"
            "</root>\r\n");
}

TEST_F(ConfigSaveTest, FailedSaveKeepsTheOldFile) {
  const std::string file = dir + "/config.xml";
  const std::string old = "<root><Application><Camera type=\"OLD\" /></Application></root>";
  WriteFile(file, old);
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "NEW"));

  // The temporary file cannot be made: something else has its name.
  std::filesystem::create_directory(file + ".tmp");
  size_t mark = LogMark();
  EXPECT_FALSE(config->SaveFile(file, "USR"));
  EXPECT_EQ(ReadFile(file), old);
  EXPECT_NE(LogSince(mark).find("Saving file failed '" + file + "'. Condition: outFile"),
            std::string::npos)
      << LogSince(mark);
  // The tree keeps the change; the next save succeeds.
  EXPECT_EQ(config->GetValue("USR/Application/Camera.type", ""), "NEW");
  std::filesystem::remove(file + ".tmp");
  ASSERT_TRUE(config->SaveFile(file, "USR"));
  EXPECT_NE(ReadFile(file).find("type=\"NEW\""), std::string::npos);

  // The medium fills up part way through the write (a file size limit stands in for a full card).
  const std::string saved = ReadFile(file);
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "note", std::string(4096, 'x')));
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const struct rlimit small = {1024, limit.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool fullSave = config->SaveFile(file, "USR");
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(fullSave);
  EXPECT_EQ(ReadFile(file), saved);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  // A folder that does not exist.
  EXPECT_FALSE(config->SaveFile(dir + "/missing/config.xml", "USR"));

  // A branch that does not exist writes nothing.
  mark = LogMark();
  EXPECT_FALSE(config->SaveFile(dir + "/other.xml", "NONE"));
  const std::string text = LogSince(mark);
  const size_t node = text.find("Assert failed. Condition: node.get()");
  ASSERT_NE(node, std::string::npos) << text;
  EXPECT_NE(text.find("Assert failed. Condition: doc.get()", node), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/other.xml"));
}

// A saved file has its name on the medium when the save returns: its folder is synced once the
// new file has the name, for the settings and for a language file alike. A folder that cannot be
// synced fails the save.
TEST_F(ConfigSaveTest, SaveSyncsTheFolderAfterTheRename) {
  const auto saveSettings = [this](const std::string& file) {
    return config->WriteAttribute("USR/Application/Camera", "type", "NEW") && config->SaveFile(file, "USR");
  };
  const auto saveLanguage = [this](const std::string&) {
    Language language(dir + "/");
    // A missing key is added, and the file saved when the language goes.
    (void)language.Translate("MainMenu/Record", L"Record");
    language.Unload();
    return true;
  };
  struct Case {
    const char* label;
    const char* file;
    std::function<bool(const std::string& file)> save;  // changes the file's branch and saves it
    int syncError;        // errno of the folder sync; 0: it succeeds
    const char* written;  // what the file holds when its folder is synced
  } cases[] = {
      {"settings", "config.xml", saveSettings, 0, "type=\"NEW\""},
      {"settings, the sync failing", "config.xml", saveSettings, EIO, "type=\"NEW\""},
      {"a language file", "language_ru.xml", saveLanguage, 0, "value=\"Record\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir + "/" + c.file;
    WriteFile(file, "<root><Application><Camera type=\"OLD\" /></Application></root>");
    std::vector<std::string> atSync;  // the file's text at each sync
    ce::SetFolderSyncForTests([&](const std::string& folder, int fd) {
      EXPECT_TRUE(std::filesystem::equivalent(folder, dir));
      atSync.push_back(ReadFile(file));
      if (c.syncError == 0) return fsync(fd);
      errno = c.syncError;
      return -1;
    });
    const size_t mark = LogMark();
    const bool saved = c.save(file);
    ce::SetFolderSyncForTests(nullptr);
    EXPECT_EQ(saved, c.syncError == 0);
    ASSERT_EQ(atSync.size(), 1u);
    EXPECT_NE(atSync[0].find(c.written), std::string::npos) << atSync[0];
    EXPECT_EQ(LogSince(mark).find("Syncing folder failed '" + file + "'") != std::string::npos, c.syncError != 0);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  }
}

TEST_F(ConfigSaveTest, SaveReplacesThroughALinkAndKeepsTheMode) {
  const std::string real = dir + "/real.xml";
  const std::string link = dir + "/config.xml";
  WriteFile(real, "<root />");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(config->WriteAttribute("USR/A", "b", "1"));
  ASSERT_TRUE(config->SaveFile(link, "USR"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(ReadFile(real).find("<A b=\"1\" />"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ConfigSaveTest, UnreadableFilesMountAsEmptyBranches) {
  struct Row {
    const char* file;
    bool mounted;          // MountFile's result
    bool branch;           // a USR branch exists afterwards
    const char* message;   // in the log
  } rows[] = {
      {"missing.xml", false, false, "Condition: inFile"},
      {"empty.xml", false, true, "Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"},
      {"truncated.xml", false, true, "Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"},
      {"malformed.xml", false, true, "Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"},
      {"nul_first.xml", false, true, "Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"},
      {"declaration_only.xml", true, true, "Mounting XML-code into branch 'USR'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    config.reset();
    const size_t mark = LogMark();
    const std::string path = DataFile(row.file);
    config = std::make_unique<Config>(path, "USR");
    const std::string text = LogSince(mark);
    EXPECT_NE(text.find("+++ Mounting config file '" + path + "' into branch 'USR'"),
              std::string::npos);
    EXPECT_NE(text.find(row.message), std::string::npos) << text;
    if (!row.branch) {
      EXPECT_NE(text.find("Opening file failed '" + path + "'. Condition: inFile"),
                std::string::npos);
    }
    TiXmlNode* branch = config->FindNode("USR");
    EXPECT_EQ(branch != nullptr, row.branch);
    if (branch) {
      EXPECT_TRUE(branch->NoChildren());
    }
    EXPECT_EQ(config->MountFile("USR", path), row.mounted);

    // Reads take their defaults; the first write and save still work.
    EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 0u), 0u);
    ASSERT_TRUE(config->WriteAttribute("USR/Application/Output", "maxFileSize", "1"));
    EXPECT_TRUE(config->SaveFile(dir + "/config.xml", "USR"));
  }
}

// A FIFO as config.xml is neither read nor saved into while no program holds its other end: the
// start refuses it at once and keeps the defaults, and a save fails at once, leaving it there.
TEST_F(ConfigSaveTest, AFifoAsTheSettingsFileIsRefusedWithoutWaiting) {
  const std::string file = dir + "/config.xml";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  FifoRescue rescue(file);
  config.reset();
  const size_t mark = LogMark();
  config = std::make_unique<Config>(file, "USR");
  EXPECT_EQ(config->FindNode("USR"), nullptr);
  EXPECT_EQ(config->GetValue("USR/Application/Output.maxFileSize", 7u), 7u);
  ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM1:"));
  EXPECT_FALSE(config->SaveFile(file, "USR"));
  EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
  const std::string logged = LogSince(mark);
  EXPECT_NE(logged.find("Opening file failed '" + file + "'. Condition: inFile"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Saving file failed '" + file + "'"), std::string::npos) << logged;
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

// A FIFO under the temporary name of a save (config.xml's, a language file's) is no file of the
// program's: the save neither waits in its open (OK on a settings page would freeze the interface)
// nor writes into it, but puts its own temporary there and goes on.
TEST_F(ConfigSaveTest, AFifoUnderTheTemporaryNameIsReplacedWithoutWaiting) {
  for (const char* name : {"config.xml", "language_ru.xml"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    ASSERT_EQ(mkfifo((file + ".tmp").c_str(), 0600), 0);
    ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", "CAM1:"));
    {
      FifoRescue rescue(file + ".tmp");
      EXPECT_TRUE(config->SaveFile(file, "USR"));
      EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_NE(ReadFile(file).find("<Camera type=\"CAM1:\" />"), std::string::npos) << ReadFile(file);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".tmp")));
  }
}

// A text that ends in (or has a NUL after) a UTF-8 lead byte is read no further than its end: the
// parser steps over the bytes a lead byte announces, and used to read on past the terminator.
TEST_F(ConfigSaveTest, TextEndingInALeadByteIsReadNoFurther) {
  config.reset();
  const std::string path = DataFile("lead_byte_before_nul.xml");
  size_t mark = LogMark();
  config = std::make_unique<Config>(path, "USR");
  EXPECT_NE(LogSince(mark).find("Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"),
            std::string::npos);
  // What follows the file's NUL is not part of its text.
  EXPECT_EQ(config->FindNode("USR/Encoder/Mpeg"), nullptr);
  ASSERT_NE(config->FindNode("USR"), nullptr);
  EXPECT_TRUE(config->FindNode("USR")->NoChildren());

  const struct {
    const char* name;
    std::string xml;
  } rows[] = {
      {"two-byte lead at the end", "<r a=\"\xC3"},
      {"three-byte lead and one more at the end", "<r a=\"\xE2\x82"},
      {"four-byte lead at the end of a text", "<r>\xF0"},
      {"lead byte, NUL, then the rest", std::string("<r a=\"\xF4") + '\0' + "x\"/>"},
      {"lead byte, NUL, then the rest of a text", std::string("<r>x\xE0") + '\0' + "x</r>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    mark = LogMark();
    EXPECT_FALSE(config->MountXml("T", row.xml));
    EXPECT_NE(LogSince(mark).find("Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR"),
              std::string::npos);
  }
}

// A value TinyXML cannot write as it is (here a lead byte before a control character) would read
// back as another text: the save is refused and the old file stays.
TEST_F(ConfigSaveTest, DocumentThatWouldNotReadBackKeepsTheOldFile) {
  const std::string file = dir + "/config.xml";
  const std::string old = ReadFile(DataFile("control_after_lead_byte.xml"));
  WriteFile(file, old);
  config.reset();
  config = std::make_unique<Config>(file, "USR");
  std::string fps;
  ASSERT_TRUE(config->GetString("USR/Encoder/Mpeg.maxFps", fps));
  EXPECT_EQ(fps, "\xCB\x10" "50");
  ASSERT_TRUE(config->WriteAttribute("USR/Encoder/Mpeg", "bitrate", "1024"));

  size_t mark = LogMark();
  EXPECT_FALSE(config->SaveFile(file, "USR"));
  EXPECT_EQ(ReadFile(file), old);
  EXPECT_NE(LogSince(mark).find("Saving file refused '" + file +
                                "': 'USR/Encoder/Mpeg' would not read back as it is"),
            std::string::npos)
      << LogSince(mark);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  EXPECT_EQ(config->GetValue("USR/Encoder/Mpeg.bitrate", 0), 1024);

  // Written over with a plain value, the branch saves and reads back.
  ASSERT_TRUE(config->WriteAttribute("USR/Encoder/Mpeg", "maxFps", "50"));
  ASSERT_TRUE(config->SaveFile(file, "USR"));
  ASSERT_TRUE(config->MountFile("COPY", file));
  EXPECT_EQ(config->GetValue("COPY/Encoder/Mpeg.maxFps", 0), 50);
  EXPECT_EQ(config->GetValue("COPY/Encoder/Mpeg.bitrate", 0), 1024);
}

// The parser recurses once per level: a document nested deeper than the limit is refused before it
// is parsed, as a malformed one is.
TEST_F(ConfigSaveTest, DeeplyNestedDocumentsAreRefusedBeforeParsing) {
  const struct {
    size_t levels;
    bool mounts;
  } rows[] = {{256, true}, {257, false}, {37600, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.levels);
    std::string xml = "<root>";
    for (size_t i = 1; i < row.levels; ++i) xml += "<a>";
    for (size_t i = 1; i < row.levels; ++i) xml += "</a>";
    xml += "</root>";
    const std::string file = dir + "/config.xml";
    WriteFile(file, xml);
    config.reset();
    const size_t mark = LogMark();
    config = std::make_unique<Config>(file, "USR");
    const bool failed = LogSince(mark).find("Condition: doc.ErrorId() == TiXmlBase::TIXML_NO_ERROR") !=
                        std::string::npos;
    EXPECT_EQ(failed, !row.mounts);
    ASSERT_NE(config->FindNode("USR"), nullptr);
    EXPECT_EQ(config->FindNode("USR/a") != nullptr, row.mounts);
  }
}

}  // namespace
