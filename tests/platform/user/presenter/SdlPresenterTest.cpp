// The SDL window of the presenter on SDL's dummy video driver: it takes the screen's shape when
// the screen turns, at the scale the picture had, so that the turned picture fills it; closing it
// ends the program as a quit does. Without a display it stays headless and says so.
#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UserTestSupport.h"

namespace {

class SdlPresenterTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TROVENA_PRESENTER", "sdl", 1);
    unsetenv("TROVENA_SCRIPT");
  }
  void TearDown() override {
    ce::desktop::StopPresenter();
    unsetenv("TROVENA_PRESENTER");
    unsetenv("SDL_VIDEODRIVER");
    UserTest::TearDown();
  }
  static bool Turn(DWORD orientation) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = orientation;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_RESET, nullptr) == DISP_CHANGE_SUCCESSFUL;
  }
};

TEST_F(SdlPresenterTest, TheWindowFollowsTheScreensTurn) {
  if (std::string(ce::desktop::StartPresenter()) != "sdl") GTEST_SKIP() << "no SDL video driver here";
  SIZE portrait{};
  ASSERT_TRUE(ce::desktop::GetPresenterWindowSize(&portrait));
  ASSERT_GT(portrait.cx, 0);
  EXPECT_EQ(portrait.cx * 320, portrait.cy * 240) << "the 240 x 320 screen, scaled";
  const struct {
    const char* name;
    DWORD orientation;
    bool landscape;
  } turns[] = {{"a quarter turn", DMDO_90, true}, {"back", DMDO_0, false}, {"the other way", DMDO_270, true},
               {"half a turn from there", DMDO_90, true}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(Turn(t.orientation));
    ce::screen::Present(true);
    SIZE now{};
    ASSERT_TRUE(ce::desktop::GetPresenterWindowSize(&now));
    EXPECT_EQ(now.cx, t.landscape ? portrait.cy : portrait.cx) << "no letterbox: the window turned too";
    EXPECT_EQ(now.cy, t.landscape ? portrait.cx : portrait.cy);
  }
}

// The screen may turn before the SDL thread has drawn its first frame (the program turns it at
// start-up): the window follows from the shape it was made in. The screen turns the moment the
// presenter has started, before the SDL thread has drawn anything; every frame comes from this
// thread, so the turned one is the last handed over, before the size question. (No SDL event
// watch turns it: a watch runs under SDL's watcher lock, which a frame handed over waits for.)
TEST_F(SdlPresenterTest, AScreenTurnedBeforeTheFirstFrameIsFollowed) {
  if (std::string(ce::desktop::StartPresenter()) != "sdl") GTEST_SKIP() << "no SDL video driver here";
  ce::screen::SetOrientation(DMDO_90);
  ce::screen::Present(true);
  SIZE now{};
  // The SDL thread answers after everything sent to it before: the frames, then the question.
  ASSERT_TRUE(ce::desktop::GetPresenterWindowSize(&now));
  EXPECT_EQ(now.cx * 240, now.cy * 320) << now.cx << " x " << now.cy << ": the window kept the unturned shape";
}

// Closing the window is a quit of the UI thread, which every loop passes outwards (a routine closes
// its file first, a message box is answered as Escape): not a WM_CLOSE to whatever window is in
// front, which a box would take as its Cancel and the program would go on.
TEST_F(SdlPresenterTest, ClosingTheWindowQuitsTheUiThread) {
  if (std::string(ce::desktop::StartPresenter()) != "sdl") GTEST_SKIP() << "no SDL video driver here";
  HWND front = TopLevel(0, 0, 100, 100);
  ASSERT_NE(front, nullptr);
  SetForegroundWindow(front);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  MSG msg{};
  bool closeSent = false;
  while (!closeSent && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    closeSent = msg.message == WM_CLOSE;
    DispatchMessageW(&msg);
  }
  EXPECT_FALSE(closeSent) << "a WM_CLOSE to the window in front";
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  DestroyWindow(front);
}

// Without a display SDL takes a driver that shows nothing (offscreen): unless SDL_VIDEODRIVER asks
// for it, the presenter says so and stays headless, as it does when SDL cannot start.
TEST_F(SdlPresenterTest, NoDisplayStaysHeadlessWithANotice) {
  unsetenv("SDL_VIDEODRIVER");
  // The display variables of this process, put back at the end; XDG_RUNTIME_DIR holds the
  // default Wayland socket.
  const char* const kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : kDisplayVariables) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  const struct {
    const char* label;
    const char* display;  // DISPLAY; null: unset
  } rows[] = {{"DISPLAY naming no server", ":987"}, {"no display variable", nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.display) {
      setenv("DISPLAY", row.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    testing::internal::CaptureStderr();
    const std::string presenter = ce::desktop::StartPresenter();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(presenter, "headless");
    EXPECT_NE(said.find("; staying headless\n"), std::string::npos) << said;
    SIZE size{};
    EXPECT_FALSE(ce::desktop::GetPresenterWindowSize(&size));
    ce::desktop::StopPresenter();
  }
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

}  // namespace
