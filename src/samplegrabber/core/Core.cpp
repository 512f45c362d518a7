// The singleton that starts COM for the process and ends it again.
#include <ce/com.h>

#include <atomic>

#include "Log.h"

namespace {
// The registered Core. Created and destroyed on the UI thread while no other thread runs.
std::atomic<Core*> g_instance{nullptr};
}  // namespace

Core::Core() {
  m_state = 1;
  if (instance() != nullptr) {
    // Refused: this object did not initialise COM, so its destructor must not end it.
    m_state &= ~1u;
    LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", "!instance");
    return;
  }
  m_registered = true;
  g_instance.store(this);
  LOGV("Initializing COM");
  if (!CHECK_COM_MSG(CoInitializeEx(0, COINIT_MULTITHREADED), "Initializing COM failed")) m_state &= ~1u;
}

Core::~Core() {
  if (!m_registered) {
    if (instance() == nullptr)
      LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", "instance");
    return;
  }
  if (m_state & 1) {
    LOGV("Uninitializing COM");
    CoUninitialize();
  }
  g_instance.store(nullptr);
}

Core* Core::instance() { return g_instance.load(); }
