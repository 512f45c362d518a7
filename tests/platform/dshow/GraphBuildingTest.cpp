// Graph building: membership and names, state order, intelligent connect, the capture graph
// builder, events and notification.
#include "GraphFixture.h"

namespace dshowtest {
namespace {

// Collects the names of the graph's filters in the order the graph enumerates them;
// QueryFilterInfo returns the graph pointer AddRef'd, so it is released at once and only the name
// is kept.
std::vector<std::wstring> FilterNames(IGraphBuilder* graph) {
  std::vector<std::wstring> names;
  ce::ComPtr<IEnumFilters> filters;
  graph->EnumFilters(filters.Receive());
  IBaseFilter* filter = nullptr;
  ULONG fetched = 0;
  // Next returns S_OK only while it fetched the one filter asked for, and S_FALSE at the end stops
  // the loop; each fetched filter comes AddRef'd and is released once its name is copied.
  while (filters->Next(1, &filter, &fetched) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    if (info.pGraph != nullptr) info.pGraph->Release();
    names.push_back(info.achName);
    filter->Release();
  }
  return names;
}

TEST_F(GraphTest, FiltersKeepTheirOrderAndUniqueNamesAndLeaveUnconnected) {
  BuildChain(StreamScript{{Yuy2()}});
  TestRenderer* other = nullptr;
  auto otherFilter = Make(&other);
  // A second filter under a taken name is still added, with VFW_S_DUPLICATE_NAME, and the graph
  // stores it as "Renderer 0001", as the list below shows.
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(otherFilter.Get(), L"Renderer"));
  // The same filter object cannot join twice, whatever name it is offered under.
  EXPECT_EQ(E_FAIL, graph->AddFilter(otherFilter.Get(), L"Again"));
  // Names come back in the order of adding: BuildChain adds Source, Transform, Renderer, and the
  // duplicate comes last.
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Transform", L"Renderer", L"Renderer 0001"}), FilterNames(graph.Get()));
  ce::ComPtr<IBaseFilter> found;
  ASSERT_EQ(S_OK, graph->FindFilterByName(L"Renderer 0001", found.Receive()));
  EXPECT_EQ(otherFilter.Get(), found.Get());

  // Disconnect cuts one side only.
  ASSERT_EQ(S_OK, graph->Disconnect(renderer->Pin()));
  // Only the renderer side lost its peer; the transform output still reports the link, so it is
  // disconnected on its own next.
  EXPECT_FALSE(IsConnected(renderer->Pin()));
  EXPECT_TRUE(IsConnected(transform->GetPin(1)));
  ASSERT_EQ(S_OK, graph->Disconnect(transform->GetPin(1)));

  // A removed filter leaves with both ends of its links cut.
  ASSERT_EQ(S_OK, graph->RemoveFilter(transformFilter.Get()));
  // RemoveFilter cut the source-to-transform link from both ends as well.
  EXPECT_FALSE(IsConnected(source->Stream(0)));
  EXPECT_FALSE(IsConnected(transform->GetPin(0)));
  FILTER_INFO info{};
  transformFilter->QueryFilterInfo(&info);
  // The removed filter no longer refers to a graph, so there is no graph pointer to release here.
  EXPECT_EQ(nullptr, info.pGraph);
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(transformFilter.Get()));
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Renderer", L"Renderer 0001"}), FilterNames(graph.Get()));
  // Connect refuses a pin whose filter has left, even though the other pin's filter is still in
  // the graph.
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, graph->Connect(source->Stream(0), transform->GetPin(0)));
}

TEST_F(GraphTest, StateChangesGoFromTheRenderersUpstream) {
  StateLog& log = stateLog;
  BuildChain(StreamScript{{Yuy2()}}, &log);
  // Drops whatever the filters logged before this point, so each row compares only the entries its
  // own call produced.
  log.Take();
  const struct {
    const char* label;
    HRESULT (IMediaControl::*op)();
    std::vector<std::string> expected;
  } rows[] = {
      {"run from stopped pauses everything first",
       &IMediaControl::Run,
       {"Renderer.Pause", "Transform.Pause", "Source.Pause", "Renderer.Run", "Transform.Run", "Source.Run"}},
      {"pause from running", &IMediaControl::Pause, {"Renderer.Pause", "Transform.Pause", "Source.Pause"}},
      {"run from paused", &IMediaControl::Run, {"Renderer.Run", "Transform.Run", "Source.Run"}},
      {"stop", &IMediaControl::Stop, {"Renderer.Stop", "Transform.Stop", "Source.Stop"}},
  };
  // Rows depend on each other: each starts from the state the previous row left, which is why the
  // first Run starts from stopped and shows the Pause pass before the Run pass.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_EQ(S_OK, (control.Get()->*row.op)());
    EXPECT_EQ(row.expected, log.Take());
  }
}

class ConnectTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The decoy is tried first and fails: its output is refused downstream.
    ce::RegisterFilterClass(CLSID_TestYuy2ToRgb24, L"Test YUY2 to RGB24", MERIT_PREFERRED,
                            &ce::CreateComInstance<&TestConverter::CreateRgb24>);
    // MERIT_PREFERRED outranks MERIT_NORMAL, so this lower-merit YV12 converter is tried second
    // and is the one that fits the YV12-only renderer.
    ce::RegisterFilterClass(CLSID_TestYuy2ToYv12, L"Test YUY2 to YV12", MERIT_NORMAL,
                            &ce::CreateComInstance<&TestConverter::CreateYv12>);
  }
  void TearDown() override {
    // The base teardown releases the graph, with any converter Connect put into it, before the
    // converter classes are unregistered.
    GraphTest::TearDown();
    ce::UnregisterFilterClass(CLSID_TestYuy2ToRgb24);
    ce::UnregisterFilterClass(CLSID_TestYuy2ToYv12);
  }

  // A YUY2 source and a renderer taking YV12 only.
  void AddSourceAndYv12Renderer(StreamScript script) {
    // The two filters are added but left unconnected; the renderer's type list holds YV12 alone,
    // so a YUY2 source cannot connect to it directly.
    sourceFilter = Make(&source);
    source->AddStream(L"Out", std::move(script));
    rendererFilter = Make(&renderer, std::vector<GUID>{MEDIASUBTYPE_YV12});
    Add(sourceFilter.Get(), L"Source");
    Add(rendererFilter.Get(), L"Renderer");
  }
};

TEST_F(ConnectTest, IntelligentConnectInsertsARegisteredConverter) {
  AddSourceAndYv12Renderer(StreamScript{{Yuy2()}, 3});
  ASSERT_EQ(S_OK, graph->Connect(source->Stream(0), renderer->Pin()));
  // Connect added the converter under its registered name, after the two filters added by hand.
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Renderer", L"Test YUY2 to YV12"}), FilterNames(graph.Get()));
  EXPECT_EQ(L"Test YUY2 to YV12", PeerFilterName(source->Stream(0)));
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(S_OK, renderer->Pin()->ConnectionMediaType(&type));
  EXPECT_EQ(MEDIASUBTYPE_YV12, type.subtype);
  // Frees the format block ConnectionMediaType allocated into the copy.
  FreeMediaType(type);

  ASSERT_EQ(S_OK, control->Run());
  EXPECT_EQ(EC_COMPLETE, NextEvent().code);
  const auto samples = renderer->Samples();
  ASSERT_EQ(3u, samples.size());
  // Byte 0 of each frame carries its index, so 0, 1, 2 here shows the frames arrived in order
  // through the converter.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i, samples[i].data[0]);
  // YV12 uses 12 bits per pixel, so a 32 by 16 frame is 32 * 16 * 3 / 2 = 768 bytes.
  EXPECT_EQ(static_cast<size_t>(32 * 16 * 3 / 2), samples[0].data.size());
}

TEST_F(ConnectTest, ConnectWithoutAFittingConverterFailsAndLeavesNothingBehind) {
  // Only the RGB24 decoy is left, and the YV12 renderer refuses its output, so no chain can be
  // built.
  ce::UnregisterFilterClass(CLSID_TestYuy2ToYv12);
  AddSourceAndYv12Renderer(StreamScript{{Yuy2()}});
  EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph->Connect(source->Stream(0), renderer->Pin()));
  // The failed attempt leaves no converter in the graph.
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Renderer"}), FilterNames(graph.Get()));
  EXPECT_FALSE(IsConnected(source->Stream(0)));
  EXPECT_FALSE(IsConnected(renderer->Pin()));
  // Connect takes the output pin first; an input pin in that place fails with
  // VFW_E_INVALID_DIRECTION.
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, graph->Connect(renderer->Pin(), source->Stream(0)));
}

TEST_F(ConnectTest, RenderStreamTakesTheCapturePinThroughTheIntermediate) {
  sourceFilter = Make(&source);
  source->AddStream(L"Preview", StreamScript{{Yuy2()}});
  StreamScript capture{{Yuy2()}, 2};
  capture.capture = true;
  // Stream 1 is the capture pin, with two frames; stream 0 is the preview pin.
  source->AddStream(L"Capture", capture);
  // The intermediate takes YV12 only, so a converter goes in front of it.
  transformFilter = Make(&transform, std::vector<GUID>{MEDIASUBTYPE_YV12});
  rendererFilter = Make(&renderer);
  Add(sourceFilter.Get(), L"Source");
  Add(transformFilter.Get(), L"Grabber");
  Add(rendererFilter.Get(), L"Output");

  ce::ComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(builder.Receive())));
  // The builder has no graph yet, so RenderStream fails with E_UNEXPECTED.
  EXPECT_EQ(E_UNEXPECTED, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter.Get(),
                                                transformFilter.Get(), rendererFilter.Get()));
  ASSERT_EQ(S_OK, builder->SetFiltergraph(graph.Get()));
  // The graph can be set once; a second SetFiltergraph also gives E_UNEXPECTED.
  EXPECT_EQ(E_UNEXPECTED, builder->SetFiltergraph(graph.Get()));

  // The stream configuration of the unconnected capture pin.
  ce::ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, 0, sourceFilter.Get(), IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(config.Receive())));
  int count = 0, size = 0;
  config->GetNumberOfCapabilities(&count, &size);
  EXPECT_EQ(128, size);
  ce::ComPtr<IAMStreamConfig> none;
  // The preview pin offers no IAMStreamConfig.
  EXPECT_EQ(E_NOINTERFACE, builder->FindInterface(&PIN_CATEGORY_PREVIEW, 0, sourceFilter.Get(), IID_IAMStreamConfig,
                                                  reinterpret_cast<void**>(none.Receive())));
  // Asking for the preview category fails with E_FAIL here.
  EXPECT_EQ(E_FAIL, builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, sourceFilter.Get(),
                                          transformFilter.Get(), rendererFilter.Get()));

  // Routes the capture pin through a converter into the Grabber, then the Grabber into Output.
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter.Get(),
                                        transformFilter.Get(), rendererFilter.Get()));
  EXPECT_FALSE(IsConnected(source->Stream(0)));
  EXPECT_EQ(L"Test YUY2 to YV12", PeerFilterName(source->Stream(1)));
  EXPECT_EQ(L"Test YUY2 to YV12", PeerFilterName(transform->GetPin(0)));
  EXPECT_EQ(L"Output", PeerFilterName(transform->GetPin(1)));
  // The capture pin is taken now.
  EXPECT_EQ(E_FAIL, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter.Get(),
                                          transformFilter.Get(), rendererFilter.Get()));

  ASSERT_EQ(S_OK, control->Run());
  EXPECT_EQ(EC_COMPLETE, NextEvent().code);
  // Byte 1 set to 1 marks frames the in-place Grabber processed.
  for (const auto& sample : renderer->Samples()) EXPECT_EQ(1, sample.data[1]);
  EXPECT_EQ(2u, renderer->SampleCount());
}

struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// RecordPost is a plain function pointer with no context, so the posts it sees are kept in this
// global.
std::vector<Posted> g_posted;

// Returns TRUE so the graph takes each post as delivered.
BOOL RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_posted.push_back({window, message, wParam, lParam});
  return TRUE;
}

TEST_F(GraphTest, EventsQueueAndEachOnePostsTheNotifyMessage) {
  for (const IID* iid : {&IID_IMediaControl, &IID_IMediaEvent, &IID_IMediaEventEx, &IID_IMediaEventSink,
                         &IID_IMediaPosition, &IID_IMediaSeeking, &IID_IBasicVideo, &IID_IFilterGraph}) {
    ce::ComPtr<IUnknown> part;
    EXPECT_EQ(S_OK, graph->QueryInterface(*iid, reinterpret_cast<void**>(part.Receive())));
  }
  auto video = graph.As<IBasicVideo>(IID_IBasicVideo);
  LONG width = -1, height = -1;
  // The graph forwards video size to its filters, and none has one, so the call fails with
  // E_NOINTERFACE.
  EXPECT_EQ(E_NOINTERFACE, video->GetVideoSize(&width, &height));  // no filter has a video size

  TestRenderer* sender = nullptr;
  auto senderFilter = Make(&sender);
  Add(senderFilter.Get(), L"Sender");
  g_posted.clear();
  // Posts go to RecordPost instead of a real window; the poster is reset at the end so later tests
  // do not record.
  ce::SetGraphNotifyPoster(&RecordPost);
  const OAHWND window = 0x1234;
  // 0x0400 + 13 is the 1037 checked below, and 7 is the instance data that each post carries as
  // lParam.
  ASSERT_EQ(S_OK, events->SetNotifyWindow(window, 0x0400 + 13, 7));
  sender->NotifyEvent(EC_USER + 1, 5, 6);
  sender->NotifyEvent(EC_USERABORT, 0, 0);
  // One post per event: the two events posted twice.
  ASSERT_EQ(2u, g_posted.size());
  for (const Posted& posted : g_posted) {
    EXPECT_EQ(reinterpret_cast<HWND>(window), posted.window);
    EXPECT_EQ(1037u, posted.message);
    // The post carries no event data; the event itself is read from the queue below.
    EXPECT_EQ(0u, posted.wParam);
    EXPECT_EQ(7, posted.lParam);
  }
  LONG code = 0;
  LONG_PTR param1 = 0, param2 = 0;
  // A zero timeout returns at once; events come out in the order they were sent, with their
  // parameters.
  ASSERT_EQ(S_OK, events->GetEvent(&code, &param1, &param2, 0));
  EXPECT_EQ(EC_USER + 1, code);
  EXPECT_EQ(5, param1);
  EXPECT_EQ(6, param2);
  EXPECT_EQ(S_OK, events->FreeEventParams(code, param1, param2));
  ASSERT_EQ(S_OK, events->GetEvent(&code, &param1, &param2, 0));
  EXPECT_EQ(EC_USERABORT, code);
  // With the queue empty and no wait, GetEvent returns E_ABORT.
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &param1, &param2, 0));

  // No window: events still queue, nothing is posted.
  ASSERT_EQ(S_OK, events->SetNotifyWindow(0, 0, 0));
  sender->NotifyEvent(EC_USER, 0, 0);
  // Still two posts: the event after the window was cleared queued without posting.
  EXPECT_EQ(2u, g_posted.size());
  EXPECT_EQ(EC_USER, NextEvent(0).code);
  // Restores the default poster.
  ce::SetGraphNotifyPoster(nullptr);
}

}  // namespace
}  // namespace dshowtest
