// CE paths on POSIX: separators, the root, the null device, and the way back for module names.
#include <ce/files.h>
#include <gtest/gtest.h>

namespace {

// Each test here calls SetFileRoot, which changes a setting shared by the whole process. The
// fixture saves the root before the test and restores it afterwards, so a root chosen here does
// not carry into later tests.
class PathMapping : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ce::GetFileRoot(); }
  void TearDown() override { ce::SetFileRoot(saved_); }
  std::string saved_;
};

// The root is used only for absolute CE paths. A root with or without a trailing slash gives one
// separator. The path "\\" maps to the root itself, with no slash after it. Relative paths ignore
// the root. "nul" in any case maps to /dev/null.
TEST_F(PathMapping, ToPosixTable) {
  struct Case {
    const char* name;
    const char* root;
    const wchar_t* ce;
    const char* posix;
  } cases[] = {
      {"absolute, default root", "/", L"\\Storage Card\\TrovenaVideo\\", "/Storage Card/TrovenaVideo/"},
      {"absolute below a root", "/tmp/dev/", L"\\Storage Card\\a.cpt", "/tmp/dev/Storage Card/a.cpt"},
      {"the root itself", "/tmp/dev", L"\\", "/tmp/dev"},
      {"repeated separators collapse", "/", L"\\\\a\\\\\\b//c", "/a/b/c"},
      {"relative stays relative", "/tmp/dev", L"log.txt", "log.txt"},
      {"relative with folders", "/tmp/dev", L"sub\\x.xml", "sub/x.xml"},
      {"null device", "/tmp/dev", L"nul", "/dev/null"},
      {"null device any case", "/", L"NUL", "/dev/null"},
      {"utf-8 names", "/", L"\\\x0417\x0430\\f", "/\xD0\x97\xD0\xB0/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ce::SetFileRoot(c.root);
    EXPECT_EQ(ce::ToPosixPath(c.ce), c.posix);
  }
}

TEST_F(PathMapping, ToCeRemovesTheRoot) {
  ce::SetFileRoot("/tmp/dev");
  // Only a path under the root loses it: "/tmp/dev" is stripped, leaving "/Storage Card/rec.exe"
  // with its separators turned into backslashes.
  EXPECT_EQ(ce::ToCePath("/tmp/dev/Storage Card/rec.exe"), L"\\Storage Card\\rec.exe");
  EXPECT_EQ(ce::ToCePath("/tmp/devices/x"), L"\\tmp\\devices\\x") << "a sibling of the root is not below it";
  EXPECT_EQ(ce::ToCePath("rel/x"), L"rel\\x");
  ce::SetFileRoot("");
  EXPECT_EQ(ce::GetFileRoot(), "/");
  EXPECT_EQ(ce::ToCePath("/usr/bin/app"), L"\\usr\\bin\\app");
}

}  // namespace
