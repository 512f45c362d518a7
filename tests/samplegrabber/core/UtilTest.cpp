// Code pages, paths and files, splitting, formatting, number parsing, memory report, GUID names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "FifoRescue.h"
#include "LogCapture.h"

namespace {

using Util::StringUtil::format;
using Util::StringUtil::parse;
using Util::StringUtil::sp;

TEST(CodePageTest, CyrillicRoundTrips) {
  const std::string utf8 = "Запись №1";
  const std::wstring wide = L"Запись №1";
  const std::string cp1251 = "\xC7\xE0\xEF\xE8\xF1\xFC \xB9\x31";
  // Each direction between UTF-8, wide text and Windows-1251 is checked on the same text.
  EXPECT_EQ(Util::Utf8ToApiString(utf8), wide);
  EXPECT_EQ(Util::ApiStringToUtf8(wide), utf8);
  EXPECT_EQ(Util::Utf8ToCp1251(utf8), cp1251);
  EXPECT_EQ(Util::ApiStringToCp1251(wide), cp1251);
  EXPECT_EQ(Util::Cp1251ToApiString(cp1251), wide);
}

TEST(CodePageTest, EdgeCases) {
  EXPECT_EQ(Util::Utf8ToApiString(""), L"");
  EXPECT_EQ(Util::ApiStringToCp1251(L""), "");
  // A character that Windows-1251 cannot hold becomes '?'.
  EXPECT_EQ(Util::ApiStringToCp1251(L"a\u65E5b"), "a?b");          // not in Windows-1251
  EXPECT_EQ(Util::Utf8ToCp1251("\xE6\x97\xA5"), "?");
  // Conversion stops at the first zero character, even when the string's length goes past it.
  EXPECT_EQ(Util::Utf8ToApiString(std::string("ab\0cd", 5)), L"ab");  // ends at the first zero
  EXPECT_EQ(Util::ApiStringToUtf8(std::wstring(L"x\0y", 3)), "x");
}

TEST(PathTest, FormatLocation) {
  const struct {
    const char* function;
    const char* file;
    int line;
    const char* expected;
  } cases[] = {
      {"Log::Log", ".\\Log.cpp", 41, "Log::Log Log.cpp:41"},
      {"Config::MountFile", "/work/src/config/Config.cpp", 7, "Config::MountFile Config.cpp:7"},
      {"f", "a\\b/c.cpp", 1, "f c.cpp:1"},
      {"f", "plain.cpp", 12, "f plain.cpp:12"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.expected);
    // Only the file name after the last '/' or '\' is kept, and it follows the function name with
    // ":line".
    EXPECT_EQ(Util::FormatLocation(row.function, row.file, row.line), row.expected);
  }
}

TEST(PathTest, ExtractFolderAndAppFolder) {
  // ExtractFolder keeps everything up to the last separator of either kind, separator included. A
  // name with no separator gives an empty folder.
  EXPECT_EQ(Util::ExtractFolder("rec.exe"), "");
  EXPECT_EQ(Util::ExtractFolder("\\Storage Card\\Rec\\rec.exe"), "\\Storage Card\\Rec\\");
  EXPECT_EQ(Util::ExtractFolder("a/b\\c/d.txt"), "a/b\\c/");
  const std::string app = Util::GetAppFolder();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '\\');
  wchar_t module[MAX_PATH] = {};
  GetModuleFileName(nullptr, module, MAX_PATH);
  // The app folder must be a prefix of the module's own path.
  EXPECT_EQ(Util::ApiStringToUtf8(module).rfind(app, 0), 0u);
}

TEST(FileTest, ExistsAndSize) {
  LogCapture capture;
  const TempDir& dir = capture.dir();
  {
    std::ofstream out(dir.posix() + "/ten.bin", std::ios::binary);
    out << "0123456789";
  }
  EXPECT_TRUE(Util::FileExists(dir.ce() + "\\ten.bin"));
  EXPECT_EQ(Util::GetFileSize(dir.ce() + "\\ten.bin"), 10u);
  // Checking and sizing an existing file logs nothing.
  EXPECT_EQ(capture.text(), "");
  EXPECT_FALSE(Util::FileExists(dir.ce() + "\\none.bin"));
  EXPECT_EQ(Util::GetFileSize(dir.ce() + "\\none.bin"), Util::kUnknownFileSize);
  // Only the failed size lookup logs: it asserts with error 2 and returns kUnknownFileSize, while
  // FileExists for the same missing file logs nothing.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"ASSERT file failed: " + GetWin32ErrorText(2) +
                                                          ". Condition: file"}));
}

// Whether a file is there is learnt from its attributes, and only a regular file is opened for
// reading: neither waits for a pipe's writer.
TEST(FileTest, APipeIsNeitherOpenedToBeFoundNorRead) {
  TempDir dir;
  std::ofstream(dir.posix() + "/file.xml") << "<root/>";
  std::filesystem::create_directory(dir.posix() + "/folder");
  ASSERT_EQ(mkfifo((dir.posix() + "/pipe.xml").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool exists;
    DWORD openError;  // 0: opens
  } cases[] = {
      {"file.xml", true, 0},
      {"pipe.xml", true, ERROR_ACCESS_DENIED},
      {"folder", false, ERROR_ACCESS_DENIED},
      {"missing.xml", false, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.ce() + "\\" + c.name;
    // A new rescue object is made for each row, around both the existence check and the open.
    FifoRescue rescue(dir.posix() + "/pipe.xml");
    EXPECT_EQ(Util::FileExists(path), c.exists);
    // The last error is cleared so that a value left over from an earlier row cannot satisfy the
    // check.
    SetLastError(0);
    FILE* file = Util::OpenRegularFile(path);
    const DWORD error = GetLastError();
    EXPECT_FALSE(rescue.Done()) << "waited in an open of the pipe";
    EXPECT_EQ(file != nullptr, c.openError == 0);
    if (file) {
      char text[8] = {};
      // 7 of the 8 requested bytes show the whole file was read; the zeroed buffer supplies the
      // terminator.
      EXPECT_EQ(fread(text, 1, sizeof text, file), 7u);
      EXPECT_STREQ(text, "<root/>");
      fclose(file);
    } else {
      EXPECT_EQ(error, c.openError);
    }
  }
}

// Sizes are 64-bit: a file of 4 GiB and more (sparse here) keeps its whole length.
TEST(FileTest, SizeAbove4GiB) {
  LogCapture capture;
  const TempDir& dir = capture.dir();
  // 2^32 + 16 bytes: a 32-bit size would come out as 16.
  const ULONGLONG big = (ULONGLONG{1} << 32) + 16;
  std::ofstream(dir.posix() + "/big.bin").close();
  std::filesystem::resize_file(dir.posix() + "/big.bin", big);
  EXPECT_EQ(Util::GetFileSize(dir.ce() + "\\big.bin"), big);
}

TEST(FileTest, FindFiles) {
  LogCapture capture;
  TempDir dir;
  // An empty folder yields an empty list and no assert.
  EXPECT_TRUE(Util::FindFiles("*.cpt", dir.ce()).empty());
  EXPECT_EQ(capture.text(), "");  // nothing found is no error

  for (const char* name : {"b.cpt", "A.CPT", "запись.cpt", "c.txt"}) std::ofstream(dir.posix() + "/" + name);
  std::filesystem::create_directory(dir.posix() + "/sub.cpt");
  // The mask matches regardless of case (A.CPT) and also matches folders (sub.cpt). A folder given
  // with or without a trailing backslash gives the same single separator.
  const std::list<std::string> found = Util::FindFiles("*.cpt", dir.ce() + "\\");
  const std::list<std::string> expected = {dir.ce() + "\\A.CPT", dir.ce() + "\\b.cpt",
                                           dir.ce() + "\\sub.cpt", dir.ce() + "\\запись.cpt"};
  // The order of results is not fixed, so the lists are compared as multisets.
  EXPECT_EQ(std::multiset<std::string>(found.begin(), found.end()),
            std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(Util::FindFiles("c.txt", dir.ce()), std::list<std::string>{dir.ce() + "\\c.txt"});

  const std::string missing = dir.ce() + "\\missing";
  EXPECT_TRUE(Util::FindFiles("*.cpt", missing).empty());
  // A missing folder gives error 3 and one assert, with the path in Windows-1251.
  // ERROR_NO_MORE_FILES (18) is not treated as a failure.
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"ASSERT Error starting file search with mask: '" +
                                      Util::Utf8ToCp1251(missing) + "\\*.cpt' (" + GetWin32ErrorText(3) +
                                      "). Condition: findHandle != (HANDLE)-1 || GetLastError() == 18L"}));
}

TEST(StringTest, SplitString) {
  using Tokens = std::vector<std::string>;
  const struct {
    const char* text;
    const char* separators;
    int flags;
    Tokens expected;
  } cases[] = {
      {"a//b", "/", 0, {"a", "", "b"}},  {"a//b", "/", 1, {"a", "b"}},
      {"/a", "/", 0, {"", "a"}},         {"/a", "/", 1, {"a"}},
      {"a/", "/", 0, {"a"}},             {"a/", "/", 1, {"a"}},
      {"a,,b", ",", 1, {"a", "b"}},      {"", ",", 0, {}},
      {"x;y z", "; ", 0, {"x", "y", "z"}}, {"abc", "", 0, {"abc"}},
      {"a//", "/", 0, {"a", ""}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.text) + " flags " + std::to_string(row.flags));
    EXPECT_EQ(Util::SplitString(row.text, row.separators, row.flags), row.expected);
  }
}

TEST(StringTest, FormatIsBounded) {
  const std::string big(5000, 'x');
  // Output is cut to 4095 characters, so the closing '>' of the second case is lost.
  EXPECT_EQ(format("%s", big).size(), 4095u);
  EXPECT_EQ(format("<%s>", big), "<" + big.substr(0, 4094));
  EXPECT_EQ(format("%s=%d %u %c %5.2f", std::string("n"), static_cast<short>(-3), 7u, 'z', 1.5), "n=-3 7 z  1.50");
  // A single string with no arguments is taken as it is, so its '%' is not read as a format.
  EXPECT_EQ(format(std::string("100%")), "100%");
  EXPECT_EQ(Util::StringUtil::toString(-12), "-12");
  EXPECT_EQ(Util::StringUtil::toString(true), "true");
  EXPECT_EQ(Util::StringUtil::toString(false), "false");
}

// parse reads leading digits and stops at the first other character. Text that does not start with
// a digit, such as "-5" or " 5", gives 0. Empty text, or a value beyond the type's range, gives
// nullopt, and any number of leading zeros is accepted.
TEST(StringTest, ParseNumbers) {
  const struct {
    const char* text;
    std::optional<int> asInt;
    std::optional<unsigned> asUnsigned;
  } cases[] = {
      {"0012", 12, 12u},
      {"12abc", 12, 12u},
      {"x", 0, 0u},
      {"-5", 0, 0u},
      {" 5", 0, 0u},
      {"", std::nullopt, std::nullopt},
      {"2147483647", 2147483647, 2147483647u},
      {"2147483648", std::nullopt, 2147483648u},
      {"4294967295", std::nullopt, 4294967295u},
      {"4294967296", std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt},
      {"0000000000000000000004", 4, 4u},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse<int>(row.text), row.asInt);
    EXPECT_EQ(parse<unsigned int>(row.text), row.asUnsigned);
  }
}

TEST(StringTest, ParseBool) {
  for (const char* text : {"1", "true", "TRUE", "True"}) EXPECT_EQ(parse<bool>(text), true) << text;
  for (const char* text : {"0", "false", "FALSE", "False"}) EXPECT_EQ(parse<bool>(text), false) << text;
  // Only these exact spellings count; mixed case, trailing spaces and other digits give nullopt.
  for (const char* text : {"", "yes", "tRUE", "true ", "2"}) EXPECT_EQ(parse<bool>(text), std::nullopt) << text;
}

TEST(StringTest, SpReportsFailureAndGivesDefault) {
  LogCapture capture;
  EXPECT_EQ(sp("42", 7), 42);
  EXPECT_EQ(sp("", 7), 7);
  EXPECT_EQ(sp("4294967296", 5u), 5u);
  // "abc" parses to 0 rather than to nullopt, so sp returns 0 without an assert. Only the nullopt
  // cases fall back to the default and log.
  EXPECT_EQ(sp("abc", 5u), 0u);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"ASSERT Error converting string '' to type 'int'. Condition: false",
                                      "ASSERT Error converting string '4294967296' to type 'unsigned int'. "
                                      "Condition: false"}));
}

TEST(MemoryTest, ReportLineShape) {
  LogCapture capture;
  Util::DumpMemoryStats("start");
  Util::DumpMemoryStats("again");
  const auto lines = capture.messages();
  ASSERT_EQ(lines.size(), 2u);
  const std::string amount = "(phys|virt): [ 0-9]{5,}K of [0-9]+K - [0-9]{1,3}%(   [+-][0-9]+K)?";
  // Both lines are verbose and carry the label, a phys and a virt amount, and a usage percentage.
  // They may also carry a signed change in K.
  const std::regex shape("    Process Info: (start|again) {25} (" + amount + ") +(" + amount + ") *");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(ResourceTest, LoadResourceString) {
  ce::RegisterString(4242, L"Тест");
  EXPECT_EQ(Util::LoadResourceString(4242), L"Тест");
  // An id that was never registered gives an empty string.
  EXPECT_EQ(Util::LoadResourceString(4243), L"");
}

TEST(GuidTest, Names) {
  const struct {
    GUID guid;
    const wchar_t* name;
  } cases[] = {
      {{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, L"MEDIASUBTYPE_YUY2"},
      {{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, L"MEDIATYPE_Video"},
      {{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, L"MEDIASUBTYPE_RGB565"},
      {{0xE436EB8E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, L"MEDIASUBTYPE_None"},
      {{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}}, L"FORMAT_VideoInfo"},
      {{0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}}, L"PIN_CATEGORY_CAPTURE"},
      {{0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, L"IID_IGraphBuilder"},
      {GUID_NULL, L"GUID_NULL"},
  };
  wchar_t buffer[40];
  for (const auto& row : cases) {
    SCOPED_TRACE(Util::ApiStringToUtf8(row.name));
    EXPECT_STREQ(GuidToText(buffer, row.guid), row.name);
  }
}

// An unknown GUID is written into the caller's buffer in uppercase hex without braces: 36
// characters plus the terminator fill the 37-character buffer, and the buffer itself is returned.
TEST(GuidTest, UnknownGuidIsWrittenIntoTheBuffer) {
  const GUID unknown = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xA7, 0xFF}};
  wchar_t buffer[37];
  EXPECT_EQ(GuidToText(buffer, unknown), buffer);
  EXPECT_STREQ(buffer, L"12345678-9ABC-DEF0-0102-03040506A7FF");
}

}  // namespace
