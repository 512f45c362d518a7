// The camera driver name from the device manager and the camera type setting.
#include "CameraDriver.h"

#include "Config.h"
#include "DeviceServicesFixture.h"

namespace {

using CameraDriverTest = DeviceServicesFixture;

// With no camera the call fails with error 0x80070103 and leaves the name buffer untouched. With
// one or more cameras it returns S_OK with the first camera's name and logs every camera found.
TEST_F(CameraDriverTest, NamesTheFirstCameraAndLogsEach) {
  const std::string failure =
      "ASSERT Getting camera driver name FAILED (0x80070103 No more data is available.). "
      "Condition: handle && deviceInfo.hDevice && handle != (HANDLE)-1";
  const struct {
    int cameras;
    HRESULT result;
    std::wstring name;
    std::vector<std::string> lines;
  } cases[] = {
      {0, E_FAIL, L"untouched", {failure}},
      {1, S_OK, L"CAM1:", {"+++ Camera found: 'CAM1:'"}},
      {2, S_OK, L"CAM1:", {"+++ Camera found: 'CAM1:'", "+++ Camera found: 'CAM2:'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cameras << " cameras");
    ce::SetTestCameraCount(c.cameras);
    wchar_t name[MAX_PATH] = L"untouched";
    // Only the lines written after this mark belong to the current row, since the fixture keeps
    // one log for all rows.
    const size_t mark = Messages().size();
    EXPECT_EQ(FindCameraDriver(name), c.result);
    EXPECT_EQ(std::wstring(name), c.name);
    EXPECT_EQ(MessagesSince(mark), c.lines);
    // The search is closed on every path.
    EXPECT_EQ(ce::OpenDeviceSearchCount(), 0);
  }
}

TEST_F(CameraDriverTest, NullBuffer) {
  // A null buffer returns E_POINTER after one assert and leaves no search open.
  EXPECT_EQ(FindCameraDriver(nullptr), E_POINTER);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"ASSERT Getting camera driver name FAILED: null ptr passed. Condition: name"});
  EXPECT_EQ(ce::OpenDeviceSearchCount(), 0);
}

class CameraTypeTest : public DeviceServicesFixture {
 protected:
  void SetUp() override {
    DeviceServicesFixture::SetUp();
    // The config is made after the fixture's SetUp and reset before its TearDown, the reverse
    // order of creation.
    config = std::make_unique<Config>("", "USR");
  }
  void TearDown() override {
    config.reset();
    DeviceServicesFixture::TearDown();
  }
  std::unique_ptr<Config> config;
};

// A missing setting logs a warning and gives 0. A stored 2 is out of range, so it asserts and also
// gives 0, while 0 and 1 are read silently.
TEST_F(CameraTypeTest, ReadsTheSettingWithinRange) {
  const struct {
    const char* stored;  // null: no setting
    int type;
    const char* line;  // the one line logged, or null
  } cases[] = {
      {nullptr, 0, "!!! Setting '/USR/Application/Camera.type' of type 'int' not found, default used: '0'"},
      {"0", 0, nullptr},
      {"1", 1, nullptr},
      {"2", 0, "ASSERT Assert failed. Condition: type < CameraTypesCount && type >= 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    if (c.stored) {
      ASSERT_TRUE(config->WriteAttribute("USR/Application/Camera", "type", c.stored));
    }
    const size_t mark = Messages().size();
    EXPECT_EQ(GetCameraType(), c.type);
    std::vector<std::string> lines = MessagesSince(mark);
    if (c.line) {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
}

TEST_F(CameraTypeTest, SetCreatesTheElementsWithoutSaving) {
  // SetCameraType creates the Camera element and its type attribute in memory; GetCameraType then
  // reads 1 back.
  SetCameraType(1);
  std::string text;
  ASSERT_TRUE(config->GetString("USR/Application/Camera.type", text));
  EXPECT_EQ(text, "1");
  EXPECT_EQ(GetCameraType(), 1);
  // No config.xml is written to the log's folder, so setting the type does not save the file.
  EXPECT_FALSE(std::filesystem::exists(logs->dir().posix() + "/config.xml"));
}

}  // namespace
