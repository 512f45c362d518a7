// The idle-turn script that drives the other tests' modal loops: its limit is a time on the steady
// clock, so that a step looking many times for the other threads' work is not cut short by a
// count of turns, and a script that never finishes fails and ends its loop, also one that waits
// for messages that never come.
#include <gtest/gtest-spi.h>

#include "IdleScript.h"
#include "UserTestSupport.h"

namespace {

using namespace std::chrono_literals;

class IdleScriptTest : public UserTest {
 protected:
  // The thread's message loop until a quit; the quit's code.
  static WPARAM RunLoop() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return msg.wParam;
  }
};

// More looks than a count of turns allowed (20000), as a step that polls a slow thread takes on
// a loaded machine or under a sanitizer.
TEST_F(IdleScriptTest, AStepMayLookManyTimesWithinTheLimit) {
  int looks = 0;
  IdleScript script({[&] { return ++looks > 30000; },
                     [] {
                       PostQuitMessage(7);
                       return true;
                     }});
  EXPECT_EQ(RunLoop(), 7u);
  EXPECT_EQ(script.done(), 2u);
}

// A step that is never done: at the limit the script fails and quits the loop, whether the loop
// looks again at once or waits for its next message.
TEST_F(IdleScriptTest, AScriptThatNeverFinishesFailsAtItsLimit) {
  const struct {
    const char* label;
    DWORD wait;
  } rows[] = {{"looking again at once", 0}, {"waiting for the next message", INFINITE}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    IdleScript::Options options;
    options.wait = row.wait;
    options.limit = 200ms;
    IdleScript script({[] { return false; }}, options);
    EXPECT_NONFATAL_FAILURE(RunLoop(), "the script never finished");
    EXPECT_EQ(script.done(), 0u);
  }
}

}  // namespace
