// FilterGraph state changes (IMediaControl): renderers first, pause before run, synchronous stop.
#include "FilterGraph.h"

#include <functional>

namespace ce {

// Post-order depth-first walk. For Source→Decoder→Renderer added in that order, visit(0) reaches 1
// and then 2, giving Renderer, Decoder, Source. Unconnected filters keep their order of addition,
// and peers owned by filters outside the graph are skipped.
std::vector<IBaseFilter*> FilterGraph::DownstreamFirst() {
  std::vector<IBaseFilter*> order;
  std::vector<bool> placed(m_filters.size(), false);
  std::vector<bool> visiting(m_filters.size(), false);
  // Depth first along output connections: a filter is placed after everything downstream of it.
  std::function<void(size_t)> visit = [&](size_t i) {
    // visiting marks the current path, so a connection cycle ends the walk instead of recursing
    // forever.
    if (placed[i] || visiting[i]) return;
    visiting[i] = true;
    for (const ComPtr<IPin>& pin : PinsOf(m_filters[i].filter.Get())) {
      if (DirectionOf(pin.Get()) != PINDIR_OUTPUT) continue;
      ComPtr<IPin> peer;
      if (FAILED(pin->ConnectedTo(peer.Receive())) || !peer) continue;
      int next = IndexOfPinOwner(peer.Get());
      if (next >= 0) visit(static_cast<size_t>(next));
    }
    visiting[i] = false;
    placed[i] = true;
    order.push_back(m_filters[i].filter.Get());
  };
  for (size_t i = 0; i < m_filters.size(); ++i) visit(i);
  return order;
}

int FilterGraph::CountRenderers(const std::vector<IBaseFilter*>& filters) {
  int renderers = 0;
  for (IBaseFilter* filter : filters) {
    ComPtr<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(flags.Receive()))) &&
        flags) {
      if (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) ++renderers;
      continue;
    }
    // Without the flags: a filter with a connected input and no output pin renders.
    bool connectedInput = false;
    bool output = false;
    // Any pin that is not an output counts as an input here.
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
      if (DirectionOf(pin.Get()) == PINDIR_OUTPUT) {
        output = true;
      } else {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) connectedInput = true;
      }
    }
    if (connectedInput && !output) ++renderers;
  }
  return renderers;
}

// Run is given a start time of 0.
HRESULT FilterGraph::ChangeState(const std::vector<IBaseFilter*>& filters, FILTER_STATE target) {
  HRESULT result = S_OK;
  for (IBaseFilter* filter : filters) {
    HRESULT hr = S_OK;
    switch (target) {
      case State_Stopped: hr = filter->Stop(); break;
      case State_Paused: hr = filter->Pause(); break;
      case State_Running: hr = filter->Run(0); break;
    }
    if (FAILED(hr)) {
      if (target != State_Stopped) return hr;
      if (SUCCEEDED(result)) result = hr;  // stopping goes on with the others
    }
  }
  return result;
}

// From Stopped, every filter is paused first, so none runs before all are paused; if pausing
// fails, all are stopped again. The order is computed once, before any filter changes state.
STDMETHODIMP FilterGraph::Run() {
  CAutoLock lock(&m_lock);
  if (m_state == State_Running) return S_OK;
  const std::vector<IBaseFilter*> order = DownstreamFirst();
  HRESULT hr = S_OK;
  if (m_state == State_Stopped) {
    hr = ChangeState(order, State_Paused);
    if (FAILED(hr)) {
      ChangeState(order, State_Stopped);
      m_state = State_Stopped;
      return hr;
    }
    m_state = State_Paused;
  }
  // With two renderers, ArmCompletion(2) is called once per Stop-to-Run cycle; a later Pause and
  // Run does not re-arm it.
  if (!m_armedSinceStop) {
    m_events.ArmCompletion(CountRenderers(order));
    m_armedSinceStop = true;
  }
  hr = ChangeState(order, State_Running);
  if (FAILED(hr)) {
    // A graph that cannot run is left stopped.
    ChangeState(order, State_Stopped);
    m_state = State_Stopped;
    m_events.DisarmCompletion();
    m_armedSinceStop = false;
    return hr;
  }
  m_state = State_Running;
  return S_OK;
}

// If a filter fails while the graph is Stopped, every filter is stopped again. When the graph is
// Running, m_state stays Running even if some filters have already paused.
STDMETHODIMP FilterGraph::Pause() {
  CAutoLock lock(&m_lock);
  if (m_state == State_Paused) return S_OK;
  const std::vector<IBaseFilter*> order = DownstreamFirst();
  HRESULT hr = ChangeState(order, State_Paused);
  if (FAILED(hr)) {
    if (m_state == State_Stopped) ChangeState(order, State_Stopped);
    return hr;
  }
  m_state = State_Paused;
  return S_OK;
}

// m_state becomes Stopped and completion counting is disarmed even when some filter fails to stop.
STDMETHODIMP FilterGraph::Stop() {
  CAutoLock lock(&m_lock);
  // Every filter is told, whatever the graph's state: a filter added while running stops too.
  // Filter Stop returns only after its streaming threads have left.
  HRESULT hr = ChangeState(DownstreamFirst(), State_Stopped);
  m_state = State_Stopped;
  m_events.DisarmCompletion();
  m_armedSinceStop = false;
  return hr;
}

STDMETHODIMP FilterGraph::GetState(LONG, OAFilterState* state) {
  if (state == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  *state = m_state;
  return S_OK;
}

STDMETHODIMP FilterGraph::RenderFile(BSTR) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::AddSourceFilter(BSTR, IDispatch** filter) {
  if (filter != nullptr) *filter = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP FilterGraph::get_FilterCollection(IDispatch** collection) {
  if (collection != nullptr) *collection = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP FilterGraph::get_RegFilterCollection(IDispatch** collection) {
  if (collection != nullptr) *collection = nullptr;
  return E_NOTIMPL;
}

// Stops at once.
STDMETHODIMP FilterGraph::StopWhenReady() { return Stop(); }

// ---- Events --------------------------------------------------------------------------------

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT* event) {
  if (event == nullptr) return E_POINTER;
  *event = reinterpret_cast<OAEVENT>(m_events.Handle());
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) {
  return m_events.GetEvent(eventCode, param1, param2, milliseconds);
}

STDMETHODIMP FilterGraph::WaitForCompletion(LONG, LONG* eventCode) {
  if (eventCode != nullptr) *eventCode = 0;
  return E_NOTIMPL;
}

STDMETHODIMP FilterGraph::CancelDefaultHandling(LONG eventCode) { return m_events.CancelDefaultHandling(eventCode); }

STDMETHODIMP FilterGraph::RestoreDefaultHandling(LONG eventCode) {
  return m_events.RestoreDefaultHandling(eventCode);
}

STDMETHODIMP FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
  m_events.SetNotifyWindow(window, message, instanceData);
  return S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyFlags(LONG flags) {
  // Only 0 and AM_MEDIAEVENT_NONOTIFY reach the queue.
  if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  m_events.SetNotifyFlags(flags);
  return S_OK;
}

STDMETHODIMP FilterGraph::GetNotifyFlags(LONG* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = m_events.GetNotifyFlags();
  return S_OK;
}

// Does not take m_lock, so streaming threads can post events while Stop holds the graph lock and
// waits for them.
STDMETHODIMP FilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  return m_events.Notify(eventCode, param1, param2);
}

}  // namespace ce
