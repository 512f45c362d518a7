// FilterGraph: the filter graph manager (CLSID_FilterGraph).
#pragma once

#include "GraphEventQueue.h"

#include <ce/dshow_base/CCritSec.h>
#include <ce/dshow.h>

#include <string>
#include <vector>

namespace ce {

// Locks: m_lock (the graph lock) guards the filter list, the state and every connection change.
// It is held while filters change state, which waits for their streaming threads; those threads
// reach the graph only through IMediaEventSink::Notify, which takes the event queue's lock and
// never the graph lock.
class FilterGraph : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaEventSink, IMediaPosition,
                                     IMediaSeeking, IBasicVideo> {
 public:
  // Rejects aggregation with CLASS_E_NOAGGREGATION and clears *object before any other failure.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object);

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  // Stops the filter if it is not stopped and cuts both ends of every link it has; VFW_E_NOT_FOUND
  // when it is not a member.
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
  // Enumerates a snapshot in order of addition.
  STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
  STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  // Requires both pins' filters in this graph and an output-to-input direction; VFW_E_NOT_IN_GRAPH
  // or VFW_E_INVALID_DIRECTION otherwise.
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  // Disconnects and reconnects a link, first with its old media type and then with any type.
  STDMETHODIMP Reconnect(IPin* pin) override;
  // Disconnects only this pin, not its peer.
  STDMETHODIMP Disconnect(IPin* pin) override;
  STDMETHODIMP SetDefaultSyncSource() override;
  // IGraphBuilder
  STDMETHODIMP Connect(IPin* out, IPin* in) override;
  // E_NOTIMPL.
  STDMETHODIMP Render(IPin* out) override;
  STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override;
  // Never creates a source filter: VFW_E_NOT_FOUND for a missing file, VFW_E_UNKNOWN_FILE_TYPE
  // otherwise.
  STDMETHODIMP AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR file) override;
  STDMETHODIMP Abort() override;
  STDMETHODIMP ShouldOperationContinue() override;

  // IDispatch (for IMediaControl, IMediaEventEx, IMediaPosition, IBasicVideo)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  // The dispatch methods return E_NOTIMPL and report no type information.
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

  // IMediaControl
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  // Ignores the timeout and returns the state last recorded by Run, Pause or Stop, without asking
  // the filters.
  STDMETHODIMP GetState(LONG milliseconds, OAFilterState* state) override;
  STDMETHODIMP RenderFile(BSTR fileName) override;
  STDMETHODIMP AddSourceFilter(BSTR fileName, IDispatch** filter) override;
  STDMETHODIMP get_FilterCollection(IDispatch** collection) override;
  STDMETHODIMP get_RegFilterCollection(IDispatch** collection) override;
  // Same as Stop.
  STDMETHODIMP StopWhenReady() override;

  // IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT* event) override;
  STDMETHODIMP GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override;
  // E_NOTIMPL; *eventCode is cleared when given.
  STDMETHODIMP WaitForCompletion(LONG milliseconds, LONG* eventCode) override;
  STDMETHODIMP CancelDefaultHandling(LONG eventCode) override;
  STDMETHODIMP RestoreDefaultHandling(LONG eventCode) override;
  // Returns S_OK without freeing anything.
  STDMETHODIMP FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;
  STDMETHODIMP SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
  // Accepts only 0 or AM_MEDIAEVENT_NONOTIFY; anything else gives E_INVALIDARG.
  STDMETHODIMP SetNotifyFlags(LONG flags) override;
  STDMETHODIMP GetNotifyFlags(LONG* flags) override;

  // IMediaEventSink
  STDMETHODIMP Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

  // IMediaPosition (forwarded to the first filter, renderers first, that has it)
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* canSeek) override;
  STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

  // IMediaSeeking (forwarded likewise)
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IBasicVideo (forwarded to the first filter that has it; E_NOINTERFACE when none does)
  STDMETHODIMP get_AvgTimePerFrame(REFTIME* time) override;
  STDMETHODIMP get_BitRate(LONG* rate) override;
  STDMETHODIMP get_BitErrorRate(LONG* rate) override;
  STDMETHODIMP get_VideoWidth(LONG* width) override;
  STDMETHODIMP get_VideoHeight(LONG* height) override;
  STDMETHODIMP put_SourceLeft(LONG value) override;
  STDMETHODIMP get_SourceLeft(LONG* value) override;
  STDMETHODIMP put_SourceWidth(LONG value) override;
  STDMETHODIMP get_SourceWidth(LONG* value) override;
  STDMETHODIMP put_SourceTop(LONG value) override;
  STDMETHODIMP get_SourceTop(LONG* value) override;
  STDMETHODIMP put_SourceHeight(LONG value) override;
  STDMETHODIMP get_SourceHeight(LONG* value) override;
  STDMETHODIMP put_DestinationLeft(LONG value) override;
  STDMETHODIMP get_DestinationLeft(LONG* value) override;
  STDMETHODIMP put_DestinationWidth(LONG value) override;
  STDMETHODIMP get_DestinationWidth(LONG* value) override;
  STDMETHODIMP put_DestinationTop(LONG value) override;
  STDMETHODIMP get_DestinationTop(LONG* value) override;
  STDMETHODIMP put_DestinationHeight(LONG value) override;
  STDMETHODIMP get_DestinationHeight(LONG* value) override;
  STDMETHODIMP SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHODIMP SetDefaultSourcePosition() override;
  STDMETHODIMP SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHODIMP SetDefaultDestinationPosition() override;
  STDMETHODIMP GetVideoSize(LONG* width, LONG* height) override;
  STDMETHODIMP GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) override;
  STDMETHODIMP GetCurrentImage(LONG* bufferSize, LONG* image) override;
  STDMETHODIMP IsUsingDefaultSource() override;
  STDMETHODIMP IsUsingDefaultDestination() override;

 private:
  // One member of the graph. filter holds the graph's reference, and name is the name actually
  // assigned, never shared with another entry unless all 9999 suffixes of a base are taken.
  struct Entry {
    ComPtr<IBaseFilter> filter;
    ComPtr<IUnknown> identity;  // the filter's IUnknown, to recognise it from its pins
    std::wstring name;
  };

  // Objects come only from Create; the destructor stops the graph and disconnects every filter.
  FilterGraph() = default;
  ~FilterGraph() override;

  // Under m_lock.
  int IndexOf(IUnknown* identity);
  int IndexOfPinOwner(IPin* pin);
  // Returns E_FAIL for a filter already present and VFW_S_DUPLICATE_NAME when it renames a
  // non-empty wanted name.
  HRESULT AddFilterLocked(IBaseFilter* filter, const std::wstring& wanted);
  // Stops the filter, cuts both ends of its links and removes it; index must be valid.
  HRESULT RemoveFilterLocked(int index);
  // Appends " 0001" to " 9999" to a name already used.
  std::wstring UniqueName(const std::wstring& wanted);
  // Filters ordered so that each comes before every filter upstream of it.
  std::vector<IBaseFilter*> DownstreamFirst();
  // Counts filters flagged as renderers; a filter without the flags counts when it has a connected
  // input pin and no output pin.
  int CountRenderers(const std::vector<IBaseFilter*>& filters);
  // Stopping goes on past failures and reports the first one; pausing or running returns at the
  // first failing filter.
  HRESULT ChangeState(const std::vector<IBaseFilter*>& filters, FILTER_STATE target);
  // depth is how many more converters may be chained and chain holds the classes in the current
  // chain; a direct connection is always tried first.
  HRESULT ConnectThrough(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain);
  // Adds the converter to the graph and, if no path through it reaches in, disconnects it and
  // removes it again.
  HRESULT TryConverter(const FilterClass& converter, IPin* out, IPin* in, int depth, std::vector<CLSID>& chain);

  // The interface T of the filters, renderers first (one reference each).
  template <class T>
  std::vector<ComPtr<T>> FiltersWith(REFIID iid);

  // Held for every filter-list, state and connection change, including while filters stop.
  CCritSec m_lock;
  std::vector<Entry> m_filters;  // in order of addition
  // The state recorded by the last successful change; it is not read back from the filters.
  FILTER_STATE m_state = State_Stopped;
  // Lets a Pause then Run keep the EC_COMPLETE count set up at the first Run after Stop.
  bool m_armedSinceStop = false;  // EC_COMPLETE counting armed at the first Run after Stop
  GraphEventQueue m_events;
};

// Pins of a filter, one reference each.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
// The pin's reported direction.
PIN_DIRECTION DirectionOf(IPin* pin);
// The filter owning a pin (one reference), or null.
ComPtr<IBaseFilter> OwnerOf(IPin* pin);

}  // namespace ce
