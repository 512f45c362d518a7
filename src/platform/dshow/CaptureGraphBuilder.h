// CaptureGraphBuilder: the capture graph builder (CLSID_CaptureGraphBuilder).
#pragma once

#include <ce/dshow.h>

namespace ce {

// Builds on the graph given to SetFiltergraph; all work runs on the caller's thread.
class CaptureGraphBuilder : public ComObject<ICaptureGraphBuilder2> {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object);

  // E_UNEXPECTED when a graph is set already.
  STDMETHODIMP SetFiltergraph(IGraphBuilder* graph) override;
  // Makes a filter graph when none was set.
  STDMETHODIMP GetFiltergraph(IGraphBuilder** graph) override;
  STDMETHODIMP SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** multiplexer,
                                 IFileSinkFilter** sink) override;
  // With a category: the interface of the filter's first output pin of that category (connected
  // or not). Without: the filter's own interface, then its pins'. E_NOINTERFACE when none has it.
  STDMETHODIMP FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                             void** object) override;
  // Connects the source's unconnected output pin of the category and type to the intermediate
  // filter (intelligent connect), then the intermediate's output to the sink; without an
  // intermediate, the source straight to the sink.
  STDMETHODIMP RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                            IBaseFilter* sink) override;
  STDMETHODIMP ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                             REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override;
  STDMETHODIMP AllocCapFile(LPCOLESTR file, DWORDLONG size) override;
  STDMETHODIMP CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                               IAMCopyCaptureFileProgress* callback) override;
  STDMETHODIMP FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                       BOOL unconnected, int index, IPin** pin) override;

 private:
  CaptureGraphBuilder() = default;
  ~CaptureGraphBuilder() override = default;

  ComPtr<IGraphBuilder> m_graph;
};

}  // namespace ce
