// GraphEventQueue: the filter graph's event queue behind IMediaEventEx.
#pragma once

#include <ce/dshow_base/CAMEvent.h>
#include <ce/dshow_base/CCritSec.h>
#include <ce/dshow.h>

#include <deque>
#include <set>

namespace ce {

// Filters queue events from any thread (Notify); the application takes them with GetEvent.
// m_lock guards every field; it is taken by streaming threads, so the graph never calls into
// filters while holding it. m_ready (manual reset) is set while the queue holds events: GetEvent
// waits on it and it is the handle GetEventHandle gives out.
//
// EC_COMPLETE: while armed (the graph runs), the graph's own EC_COMPLETE is queued only when every
// renderer counted at arming time has sent one; each renderer counts once.
class GraphEventQueue {
 public:
  GraphEventQueue();

  HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
  // E_ABORT when nothing arrives within the time-out (0: do not wait).
  HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds);
  HANDLE Handle() const { return m_ready; }
  void SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData);
  void SetNotifyFlags(LONG flags);
  LONG GetNotifyFlags();
  HRESULT CancelDefaultHandling(LONG eventCode);
  HRESULT RestoreDefaultHandling(LONG eventCode);

  // Called by the graph under its own lock, never from streaming threads.
  void ArmCompletion(int renderers);
  void DisarmCompletion();

 private:
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };
  void Queue(const Event& event);  // under m_lock

  CCritSec m_lock;
  CAMEvent m_ready;
  std::deque<Event> m_events;
  OAHWND m_window = 0;
  LONG m_message = 0;
  LONG_PTR m_instanceData = 0;
  LONG m_flags = 0;
  bool m_defaultCompletion = true;
  bool m_armed = false;
  int m_renderersLeft = 0;
  std::set<LONG_PTR> m_completed;  // renderers that sent EC_COMPLETE since arming
};

}  // namespace ce
