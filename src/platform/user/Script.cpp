// Scripted input: taps, keys, waits, screenshots and quit, played one line per idle turn of the
// thread that started the script.
#include <ce/desktop.h>
#include <ce/kernel.h>
#include <ce/screen.h>
#include <ce/user.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One value per command word that ParseLine accepts; Down, Move and Up drive the pointer in
// separate steps, while Tap is a single call.
enum class Action { Down, Move, Up, Tap, Key, Wait, Shot, Quit };

// One parsed script line: x and y serve the pointer actions, key serves Key, ms serves Wait and
// file serves Shot, and the others keep their zero or empty defaults.
struct Step {
  Action action;
  int x = 0;
  int y = 0;
  UINT key = 0;
  DWORD ms = 0;
  std::string file;
};

// One thread's script. Touched only by that thread (RunScript and its idle hook).
struct Script {
  std::vector<Step> steps;
  // Index of the step RunNext runs next; it equals steps.size() once the script has ended, which
  // ScriptRunning tests.
  size_t next = 0;
  // Set by a Wait step; while it is true, RunNext compares the tick count with resumeAt before
  // running anything else.
  bool waiting = false;
  DWORD resumeAt = 0;
};

// Owns the current thread's script; the idle hook holds only a raw pointer to it, so the Script
// must stay alive for as long as that hook is installed.
thread_local std::unique_ptr<Script> t_script;

// Table names match exactly and case matters, so "Enter" falls through to the numeric path and
// fails there. Otherwise the name is read in base 0 (decimal, 0x hex or leading-0 octal): "0x0D"
// gives 13, while 0, 255 and "13x" are all rejected.
bool ParseKey(const std::string& name, UINT* key) {
  static const struct {
    const char* name;
    UINT key;
  } kNames[] = {{"left", VK_LEFT}, {"up", VK_UP},         {"right", VK_RIGHT}, {"down", VK_DOWN},
                {"enter", VK_RETURN}, {"return", VK_RETURN}, {"f1", VK_F1},     {"f2", VK_F2},
                {"app4", VK_APP4}};
  for (const auto& n : kNames) {
    if (name == n.name) {
      *key = n.key;
      return true;
    }
  }
  char* end = nullptr;
  unsigned long value = std::strtoul(name.c_str(), &end, 0);
  if (name.empty() || *end || value == 0 || value > 0xFE) return false;
  *key = static_cast<UINT>(value);
  return true;
}

// Only the first word picks the command, and each command rejects extra words after its arguments
// through the final in >> rest, so "tap 10 20 30" fails; an unknown or empty first word also
// returns false.
bool ParseLine(const std::string& line, Step* step) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  std::string rest;
  auto pointer = [&](Action action) {
    step->action = action;
    return static_cast<bool>(in >> step->x >> step->y) && !(in >> rest);
  };
  if (word == "tap") return pointer(Action::Tap);
  if (word == "down") return pointer(Action::Down);
  if (word == "move") return pointer(Action::Move);
  if (word == "up") return pointer(Action::Up);
  if (word == "key") {
    step->action = Action::Key;
    std::string name;
    return static_cast<bool>(in >> name) && ParseKey(name, &step->key) && !(in >> rest);
  }
  if (word == "wait") {
    step->action = Action::Wait;
    // The value is read as a signed long starting at -1, so a missing or negative wait is rejected
    // instead of wrapping into a huge DWORD; the comma expression stores ms only after every check
    // has passed.
    long ms = -1;
    return static_cast<bool>(in >> ms) && ms >= 0 && !(in >> rest) && (step->ms = static_cast<DWORD>(ms), true);
  }
  if (word == "shot") {
    step->action = Action::Shot;
    // The file name is the rest of the line after leading whitespace, so it may contain spaces;
    // trailing spaces and the carriage return of CRLF text are trimmed off.
    std::getline(in >> std::ws, step->file);
    while (!step->file.empty() && (step->file.back() == ' ' || step->file.back() == '\r')) step->file.pop_back();
    return !step->file.empty();
  }
  if (word == "quit") {
    step->action = Action::Quit;
    return !(in >> rest);
  }
  return false;
}

// Idle hook: it runs at most one step per call and returns the milliseconds until it wants to be
// called again, 0 for straight away and INFINITE once the script has ended.
DWORD RunNext(void* context) {
  auto* script = static_cast<Script*>(context);
  if (script->next >= script->steps.size()) return INFINITE;
  DWORD now = GetTickCount();
  if (script->waiting) {
    // The difference is taken as a signed 32-bit value so waits survive tick-count wraparound:
    // with resumeAt 5 and now 0xFFFFFFF0, 21 ms are left.
    int32_t left = static_cast<int32_t>(script->resumeAt - now);
    if (left > 0) return static_cast<DWORD>(left);
    script->waiting = false;
  }
  // next advances before the action runs, so the step counts as consumed even if its action fails;
  // a Shot that cannot write only logs the failure.
  const Step& step = script->steps[script->next++];
  switch (step.action) {
    case Action::Tap:
      ce::desktop::Tap(step.x, step.y);
      break;
    case Action::Down:
      ce::desktop::PointerDown(step.x, step.y);
      break;
    case Action::Move:
      ce::desktop::PointerMove(step.x, step.y);
      break;
    case Action::Up:
      ce::desktop::PointerUp(step.x, step.y);
      break;
    case Action::Key:
      ce::desktop::KeyPress(step.key);
      break;
    case Action::Wait:
      // Returning step.ms schedules the next call; that call either returns the time still left or
      // clears waiting and runs the following step.
      script->waiting = true;
      script->resumeAt = now + step.ms;
      return step.ms;
    case Action::Shot:
      ce::screen::Present(true);
      if (!ce::screen::WritePng(step.file)) std::fprintf(stderr, "script: cannot write %s\n", step.file.c_str());
      break;
    case Action::Quit:
      PostQuitMessage(0);
      break;
  }
  return script->next < script->steps.size() ? 0 : INFINITE;
}

}  // namespace

namespace ce::desktop {

// The whole text is parsed before the running script is touched, so a bad line leaves any earlier
// script and hook in place and reports its 1-based number. Blank lines and lines starting with #
// are skipped but still counted.
BOOL RunScript(const std::string& text, int* errorLine) {
  auto script = std::make_unique<Script>();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Step step{};
    if (!ParseLine(line.substr(first), &step)) {
      if (errorLine) *errorLine = number;
      return FALSE;
    }
    script->steps.push_back(step);
  }
  // The hook is cleared before t_script is replaced, so the old hook is never called with a
  // pointer to a Script that has already been freed.
  SetIdleHook(nullptr, nullptr);
  t_script = std::move(script);
  SetIdleHook(&RunNext, t_script.get());
  return TRUE;
}

BOOL RunScriptFile(const std::string& path) {
  // A folder opens as a file does and fails only at its first read.
  std::string text;
  int error = 0;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // A read error reports errno, or falls back to EIO when errno is 0.
    if (std::ferror(file)) error = errno ? errno : EIO;
    std::fclose(file);
  } else {
    error = errno;
  }
  if (error) {
    std::fprintf(stderr, "script: cannot read %s (%s)\n", path.c_str(), std::strerror(error));
    SetLastError(Win32ErrorFromErrno(error));
    return FALSE;
  }
  int line = 0;
  if (!RunScript(text, &line)) {
    std::fprintf(stderr, "script: %s:%d cannot be read\n", path.c_str(), line);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

// A final Wait step is already counted as consumed, so this returns FALSE while that last wait is
// still running.
BOOL ScriptRunning() { return t_script && t_script->next < t_script->steps.size() ? TRUE : FALSE; }

}  // namespace ce::desktop
