// FilterGraph: IMediaPosition, IMediaSeeking and IBasicVideo answered by the filters that have them.
#include "FilterGraph.h"

namespace ce {

// Builds, under the graph lock, the list of filters that return both success and a non-null
// pointer for iid from QueryInterface. The filters are taken in the order DownstreamFirst yields
// them. A filter that reports success but hands back null is skipped.
template <class T>
std::vector<ComPtr<T>> FilterGraph::FiltersWith(REFIID iid) {
  std::vector<ComPtr<T>> found;
  // The lock lasts only until the list is returned, so the forwarding macro calls into filters
  // with m_lock released.
  CAutoLock lock(&m_lock);
  for (IBaseFilter* filter : DownstreamFirst()) {
    ComPtr<T> target;
    // Success alone is not enough: the pointer is checked too, so a filter answering S_OK with
    // null never gets a call.
    if (SUCCEEDED(filter->QueryInterface(iid, reinterpret_cast<void**>(target.Receive()))) && target) {
      found.push_back(target);
    }
  }
  return found;
}

// Tries the filters in turn (without the graph lock held) until one succeeds.
#define CE_GRAPH_FORWARD(T, iid, none, call)                  \
  HRESULT result = none;                                      \
  for (const ComPtr<T>& forwardTo : FiltersWith<T>(iid)) {    \
    HRESULT hr = forwardTo->call;                             \
    if (SUCCEEDED(hr)) return hr;                             \
    result = hr;                                              \
  }                                                           \
  return result

// When no filter exposes IMediaPosition the caller gets E_NOTIMPL. Otherwise the first success is
// returned, or the last failure if none succeeds. Example: filters A, B and C fail with E_FAIL,
// VFW_E_WRONG_STATE and E_UNEXPECTED, so the result is E_UNEXPECTED; if B returned S_OK instead, C
// would never be asked.
#define CE_POSITION(call) CE_GRAPH_FORWARD(IMediaPosition, IID_IMediaPosition, E_NOTIMPL, call)
// Same search as CE_POSITION, with E_NOTIMPL when no filter exposes IMediaSeeking.
#define CE_SEEKING(call) CE_GRAPH_FORWARD(IMediaSeeking, IID_IMediaSeeking, E_NOTIMPL, call)
// Unlike position and seeking, this returns E_NOINTERFACE when no filter exposes IBasicVideo.
#define CE_VIDEO(call) CE_GRAPH_FORWARD(IBasicVideo, IID_IBasicVideo, E_NOINTERFACE, call)

// The duration comes from the first filter that answers successfully; later filters are not
// consulted.
STDMETHODIMP FilterGraph::get_Duration(REFTIME* length) { CE_POSITION(get_Duration(length)); }
// A setter reaches only the first filter that accepts it. Filters after it in the list keep their
// old position.
STDMETHODIMP FilterGraph::put_CurrentPosition(REFTIME time) { CE_POSITION(put_CurrentPosition(time)); }
STDMETHODIMP FilterGraph::get_CurrentPosition(REFTIME* time) { CE_POSITION(get_CurrentPosition(time)); }
STDMETHODIMP FilterGraph::get_StopTime(REFTIME* time) { CE_POSITION(get_StopTime(time)); }
STDMETHODIMP FilterGraph::put_StopTime(REFTIME time) { CE_POSITION(put_StopTime(time)); }
STDMETHODIMP FilterGraph::get_PrerollTime(REFTIME* time) { CE_POSITION(get_PrerollTime(time)); }
STDMETHODIMP FilterGraph::put_PrerollTime(REFTIME time) { CE_POSITION(put_PrerollTime(time)); }
// As with the position setter, only the first accepting filter gets the new rate.
STDMETHODIMP FilterGraph::put_Rate(double rate) { CE_POSITION(put_Rate(rate)); }
STDMETHODIMP FilterGraph::get_Rate(double* rate) { CE_POSITION(get_Rate(rate)); }
STDMETHODIMP FilterGraph::CanSeekForward(LONG* canSeek) { CE_POSITION(CanSeekForward(canSeek)); }
STDMETHODIMP FilterGraph::CanSeekBackward(LONG* canSeek) { CE_POSITION(CanSeekBackward(canSeek)); }

// The capability bits are those of one filter, the first that succeeds; they are not combined over
// the filters.
STDMETHODIMP FilterGraph::GetCapabilities(DWORD* capabilities) { CE_SEEKING(GetCapabilities(capabilities)); }
STDMETHODIMP FilterGraph::CheckCapabilities(DWORD* capabilities) { CE_SEEKING(CheckCapabilities(capabilities)); }
// SUCCEEDED treats S_FALSE as success, so the first filter answering S_FALSE ends the search and
// its S_FALSE is returned.
STDMETHODIMP FilterGraph::IsFormatSupported(const GUID* format) { CE_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP FilterGraph::QueryPreferredFormat(GUID* format) { CE_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP FilterGraph::GetTimeFormat(GUID* format) { CE_SEEKING(GetTimeFormat(format)); }
// An S_FALSE answer stops the search here too, so a later filter that would return S_OK is never
// asked.
STDMETHODIMP FilterGraph::IsUsingTimeFormat(const GUID* format) { CE_SEEKING(IsUsingTimeFormat(format)); }
// Only the first filter that accepts the format switches to it.
STDMETHODIMP FilterGraph::SetTimeFormat(const GUID* format) { CE_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP FilterGraph::GetDuration(LONGLONG* duration) { CE_SEEKING(GetDuration(duration)); }
STDMETHODIMP FilterGraph::GetStopPosition(LONGLONG* stop) { CE_SEEKING(GetStopPosition(stop)); }
STDMETHODIMP FilterGraph::GetCurrentPosition(LONGLONG* current) { CE_SEEKING(GetCurrentPosition(current)); }
STDMETHODIMP FilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                            const GUID* sourceFormat) {
  // The conversion is done by the first filter that accepts both formats.
  CE_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  // The position and stop pointers are passed straight through, so the values written back are
  // those of the one filter that took the seek.
  CE_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) { CE_SEEKING(GetPositions(current, stop)); }
STDMETHODIMP FilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  CE_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP FilterGraph::SetRate(double rate) { CE_SEEKING(SetRate(rate)); }
STDMETHODIMP FilterGraph::GetRate(double* rate) { CE_SEEKING(GetRate(rate)); }
STDMETHODIMP FilterGraph::GetPreroll(LONGLONG* preroll) { CE_SEEKING(GetPreroll(preroll)); }

// Each video query or setting goes to the first filter whose IBasicVideo call succeeds.
STDMETHODIMP FilterGraph::get_AvgTimePerFrame(REFTIME* time) { CE_VIDEO(get_AvgTimePerFrame(time)); }
STDMETHODIMP FilterGraph::get_BitRate(LONG* rate) { CE_VIDEO(get_BitRate(rate)); }
STDMETHODIMP FilterGraph::get_BitErrorRate(LONG* rate) { CE_VIDEO(get_BitErrorRate(rate)); }
STDMETHODIMP FilterGraph::get_VideoWidth(LONG* width) { CE_VIDEO(get_VideoWidth(width)); }
STDMETHODIMP FilterGraph::get_VideoHeight(LONG* height) { CE_VIDEO(get_VideoHeight(height)); }
STDMETHODIMP FilterGraph::put_SourceLeft(LONG value) { CE_VIDEO(put_SourceLeft(value)); }
STDMETHODIMP FilterGraph::get_SourceLeft(LONG* value) { CE_VIDEO(get_SourceLeft(value)); }
STDMETHODIMP FilterGraph::put_SourceWidth(LONG value) { CE_VIDEO(put_SourceWidth(value)); }
STDMETHODIMP FilterGraph::get_SourceWidth(LONG* value) { CE_VIDEO(get_SourceWidth(value)); }
STDMETHODIMP FilterGraph::put_SourceTop(LONG value) { CE_VIDEO(put_SourceTop(value)); }
STDMETHODIMP FilterGraph::get_SourceTop(LONG* value) { CE_VIDEO(get_SourceTop(value)); }
STDMETHODIMP FilterGraph::put_SourceHeight(LONG value) { CE_VIDEO(put_SourceHeight(value)); }
STDMETHODIMP FilterGraph::get_SourceHeight(LONG* value) { CE_VIDEO(get_SourceHeight(value)); }
STDMETHODIMP FilterGraph::put_DestinationLeft(LONG value) { CE_VIDEO(put_DestinationLeft(value)); }
STDMETHODIMP FilterGraph::get_DestinationLeft(LONG* value) { CE_VIDEO(get_DestinationLeft(value)); }
STDMETHODIMP FilterGraph::put_DestinationWidth(LONG value) { CE_VIDEO(put_DestinationWidth(value)); }
STDMETHODIMP FilterGraph::get_DestinationWidth(LONG* value) { CE_VIDEO(get_DestinationWidth(value)); }
STDMETHODIMP FilterGraph::put_DestinationTop(LONG value) { CE_VIDEO(put_DestinationTop(value)); }
STDMETHODIMP FilterGraph::get_DestinationTop(LONG* value) { CE_VIDEO(get_DestinationTop(value)); }
STDMETHODIMP FilterGraph::put_DestinationHeight(LONG value) { CE_VIDEO(put_DestinationHeight(value)); }
STDMETHODIMP FilterGraph::get_DestinationHeight(LONG* value) { CE_VIDEO(get_DestinationHeight(value)); }
STDMETHODIMP FilterGraph::SetSourcePosition(LONG left, LONG top, LONG width, LONG height) {
  // Only the first accepting filter gets the rectangle; filters after it keep theirs.
  CE_VIDEO(SetSourcePosition(left, top, width, height));
}
STDMETHODIMP FilterGraph::GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  CE_VIDEO(GetSourcePosition(left, top, width, height));
}
STDMETHODIMP FilterGraph::SetDefaultSourcePosition() { CE_VIDEO(SetDefaultSourcePosition()); }
STDMETHODIMP FilterGraph::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
  CE_VIDEO(SetDestinationPosition(left, top, width, height));
}
STDMETHODIMP FilterGraph::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  CE_VIDEO(GetDestinationPosition(left, top, width, height));
}
STDMETHODIMP FilterGraph::SetDefaultDestinationPosition() { CE_VIDEO(SetDefaultDestinationPosition()); }
STDMETHODIMP FilterGraph::GetVideoSize(LONG* width, LONG* height) { CE_VIDEO(GetVideoSize(width, height)); }
STDMETHODIMP FilterGraph::GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) {
  // The palette entries and the retrieved count come from a single filter.
  CE_VIDEO(GetVideoPaletteEntries(start, count, retrieved, palette));
}
// The bufferSize and image pointers go to each filter in turn until one succeeds.
STDMETHODIMP FilterGraph::GetCurrentImage(LONG* bufferSize, LONG* image) { CE_VIDEO(GetCurrentImage(bufferSize, image)); }
// As with the IMediaSeeking queries, an S_FALSE answer counts as success and is what the caller
// sees.
STDMETHODIMP FilterGraph::IsUsingDefaultSource() { CE_VIDEO(IsUsingDefaultSource()); }
STDMETHODIMP FilterGraph::IsUsingDefaultDestination() { CE_VIDEO(IsUsingDefaultDestination()); }

}  // namespace ce
