// A test's steps run on the thread's idle turns (the desktop's idle hook): each time the thread's
// message loops run out of messages, the next step runs; a step returns true when it is done and
// the next one waits for a later turn. So a test drives a modal loop without waiting on time; only
// the script's limit is a time, on the steady clock (not the clock a test drives).
#pragma once

#include <ce/desktop.h>
#include <ce/user.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

// What an IdleScript does besides its steps.
struct IdleScriptOptions {
  // Runs once, at the first idle turn after the last step (a loop that should have ended).
  std::function<void()> afterSteps;
  // Runs at every idle turn, after the step.
  std::function<void()> eachTurn;
  // What the hook answers: how long the loop may wait before the next turn (INFINITE: until the
  // thread goes idle again).
  DWORD wait = 0;
  // Far too long: past it the script fails and posts a quit, so that a fault cannot hang the test.
  // A time, not a count of turns: a sanitizer build or a loaded machine takes more turns, and
  // longer ones, for the same work of the other threads.
  std::chrono::milliseconds limit = std::chrono::seconds(60);
};

class IdleScript {
 public:
  using Step = std::function<bool()>;
  using Options = IdleScriptOptions;

  explicit IdleScript(std::vector<Step> steps, Options options = {})
      : m_steps(std::move(steps)),
        m_options(std::move(options)),
        m_deadline(std::chrono::steady_clock::now() + m_options.limit) {
    ce::desktop::SetIdleHook(&IdleScript::Run, this);
  }
  ~IdleScript() { ce::desktop::SetIdleHook(nullptr, nullptr); }
  IdleScript(const IdleScript&) = delete;
  IdleScript& operator=(const IdleScript&) = delete;

  // The steps done so far.
  size_t done() const { return m_next; }

 private:
  static DWORD Run(void* context) {
    auto* self = static_cast<IdleScript*>(context);
    if (self->m_next < self->m_steps.size()) {
      if (self->m_steps[self->m_next]()) ++self->m_next;
    } else if (!self->m_afterRan) {
      self->m_afterRan = true;
      if (self->m_options.afterSteps) self->m_options.afterSteps();
    }
    if (self->m_options.eachTurn) self->m_options.eachTurn();
    const auto left = self->m_deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      if (!self->m_gaveUp) ADD_FAILURE() << "the script never finished";
      self->m_gaveUp = true;
      PostQuitMessage(0);
      return self->m_options.wait;
    }
    // A loop that waits for its next message wakes at the limit, too.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return std::min<DWORD>(self->m_options.wait, static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1)));
  }

  std::vector<Step> m_steps;
  Options m_options;
  std::chrono::steady_clock::time_point m_deadline;
  size_t m_next = 0;
  bool m_afterRan = false;
  bool m_gaveUp = false;
};
