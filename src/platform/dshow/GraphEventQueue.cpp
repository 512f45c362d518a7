// GraphEventQueue: events from the filters, EC_COMPLETE counting and window notification.
#include "GraphEventQueue.h"

#include <atomic>

namespace {
// Read once per Notify without m_lock; while it is null, events are still queued but no window
// message is posted.
std::atomic<ce::GraphNotifyPoster> g_poster{nullptr};
}  // namespace

namespace ce {

void SetGraphNotifyPoster(GraphNotifyPoster poster) { g_poster = poster; }

// The TRUE argument makes m_ready a manual-reset event, so it stays signalled while events wait.
GraphEventQueue::GraphEventQueue() : m_ready(TRUE) {}

void GraphEventQueue::Queue(const Event& event) {
  m_events.push_back(event);
  // Set on every push; only GetEvent resets it, and only once the queue is empty.
  m_ready.Set();
}

HRESULT GraphEventQueue::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  OAHWND window;
  LONG message;
  LONG_PTR instanceData;
  {
    CAutoLock lock(&m_lock);
    // Renderers are counted only while default completion is on and the queue is armed. Otherwise
    // EC_COMPLETE is queued raw, with the sending filter in param2.
    if (eventCode == EC_COMPLETE && m_defaultCompletion && m_armed) {
      // param2 identifies the sending filter, so a second EC_COMPLETE from the same one is dropped
      // and posts no window message.
      if (!m_completed.insert(param2).second) return S_OK;  // this renderer was counted already
      // Example: after ArmCompletion(2), the first renderer takes the count to 1 and returns; the
      // second takes it to 0 and queues one EC_COMPLETE.
      if (--m_renderersLeft > 0) return S_OK;
      m_armed = false;
      Queue(Event{EC_COMPLETE, param1, 0});
    } else {
      Queue(Event{eventCode, param1, param2});
    }
    // The window data is copied under the lock so that the poster can be called after the lock is
    // released.
    window = (m_flags & AM_MEDIAEVENT_NONOTIFY) ? 0 : m_window;
    message = m_message;
    instanceData = m_instanceData;
  }
  GraphNotifyPoster poster = g_poster;
  if (window != 0 && poster != nullptr) {
    // One message is posted per queued event, with wParam 0 and the instance data as lParam.
    poster(reinterpret_cast<HWND>(window), static_cast<UINT>(message), 0, static_cast<LPARAM>(instanceData));
  }
  return S_OK;
}

HRESULT GraphEventQueue::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) {
  if (eventCode == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
  for (;;) {
    {
      CAutoLock lock(&m_lock);
      if (!m_events.empty()) {
        const Event event = m_events.front();
        m_events.pop_front();
        // Resetting only when the queue empties keeps the handle signalled while events remain.
        if (m_events.empty()) m_ready.Reset();
        *eventCode = event.code;
        *param1 = event.param1;
        *param2 = event.param2;
        return S_OK;
      }
    }
    // Another GetEvent may take the event we woke for: then wait again.
    if (milliseconds == 0 || !m_ready.Wait(milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds))) {
      *eventCode = 0;
      *param1 = *param2 = 0;
      // Reached straight away when the time-out is 0; a negative time-out waits without limit.
      return E_ABORT;
    }
  }
}

void GraphEventQueue::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
  CAutoLock lock(&m_lock);
  m_window = window;
  m_message = message;
  m_instanceData = instanceData;
}

void GraphEventQueue::SetNotifyFlags(LONG flags) {
  CAutoLock lock(&m_lock);
  m_flags = flags;
}

LONG GraphEventQueue::GetNotifyFlags() {
  CAutoLock lock(&m_lock);
  return m_flags;
}

HRESULT GraphEventQueue::CancelDefaultHandling(LONG eventCode) {
  // Only EC_COMPLETE has default handling here; any other code gets S_FALSE and changes nothing.
  if (eventCode != EC_COMPLETE) return S_FALSE;
  CAutoLock lock(&m_lock);
  m_defaultCompletion = false;
  return S_OK;
}

HRESULT GraphEventQueue::RestoreDefaultHandling(LONG eventCode) {
  if (eventCode != EC_COMPLETE) return S_FALSE;
  CAutoLock lock(&m_lock);
  m_defaultCompletion = true;
  return S_OK;
}

void GraphEventQueue::ArmCompletion(int renderers) {
  CAutoLock lock(&m_lock);
  m_completed.clear();
  m_renderersLeft = renderers;
  // A count of zero or less leaves the queue disarmed, so EC_COMPLETE then passes through raw.
  m_armed = renderers > 0;
}

void GraphEventQueue::DisarmCompletion() {
  CAutoLock lock(&m_lock);
  m_armed = false;
  m_renderersLeft = 0;
  m_completed.clear();
}

}  // namespace ce
