// The saved form of a branch, saves that fail without harm, and files that cannot be mounted.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "ConfigTestSupport.h"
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

}  // namespace
