// The routine kind chosen from the clip text, and builds that fail: the first failing call's
// HRESULT and check message, WM_STOPROUTINE from OpenClip, and CloseClip on a partial state.
#include <thread>

#include "RoutineTestSupport.h"

namespace routine_test {
namespace {

using PlayMovieFailureTest = RoutineTest;

TEST_F(PlayMovieFailureTest, KindFromTheClipTextAndTheFirstFailingStep) {
  struct Row {
    const char* label;
    std::string clip;
    bool useCamera, ownFile;
    const char* failedCall;  // how the check message begins
  };
  const std::string missing = storage.ce() + "\\none.cpt";
  // The reader refuses a list without a usable file: the build stops at its SetFileName.
  const char* const readerFails = "fileReader->SetFileName(Util::Utf8ToApiString(inputFileName).c_str(), NULL) failed: ";
  const Row rows[] = {
      {"lower-case cam is a file name", "cam", false, true, readerFails},
      {"CAM and a blank", "CAM ", false, true, readerFails},
      {"capitals .AVI go to the reader", storage.ce() + "\\clip.AVI", false, true, readerFails},
      {"another video file", storage.ce() + "\\clip.avi", false, false,
       "graphBuilder->AddSourceFilter(Util::Utf8ToApiString(inputFileName).c_str(), TEXT(\"Source\"), &sourceFilter) "
       "failed: "},
      {"a folder named .wmv holds capture files", storage.ce() + "\\x.wmv\\a.cpt\t" + missing, false, true,
       readerFails},
      {"a folder named .avi holds capture files", storage.ce() + "\\x.avi\\a.cpt", false, true, readerFails},
      {"a list whose last name ends in .wmv", missing + "\t" + storage.ce() + "\\b.wmv", false, true, readerFails},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const size_t before = LogCount(row.failedCall);
    EXPECT_TRUE(FAILED(OpenClip(row.clip)));
    EXPECT_EQ(row.useCamera, useCamera);
    EXPECT_EQ(row.ownFile, ownFile);
    EXPECT_EQ(row.ownFile, fileReader != nullptr);
    EXPECT_EQ(!row.ownFile, capture != nullptr && sampleGrabber != nullptr);
    EXPECT_EQ(before + 1, LogCount(row.failedCall)) << log.text();
    EXPECT_EQ(1, TakeStops()) << "a failed build ends the routine";
    EXPECT_FALSE(IsWindowVisible(mainWindow));
    EXPECT_EQ(nullptr, mediaControl) << "the graph is not run";

    CloseClip();
    EXPECT_FALSE(graphBuilder || capture || sampleGrabber || fileReader);
    EXPECT_FALSE(useCamera || ownFile);
    EXPECT_EQ(1, TakeStops());
  }
  EXPECT_EQ(1u, LogCount(". Condition: SUCCEEDED( __hares = ( graphBuilder->AddSourceFilter("
                         "Util::Utf8ToApiString(inputFileName).c_str(), L\"Source\", &sourceFilter) ) )"));
  EXPECT_EQ(6u, LogCount(". Condition: SUCCEEDED( __hares = ( fileReader->SetFileName("
                         "Util::Utf8ToApiString(inputFileName).c_str(), 0) ) )"));
  EXPECT_EQ(0u, LogCount("graphBuilder->Connect(outPins[0], inPins[0]) failed: ")) << "nothing after the reader";
}

TEST_F(PlayMovieFailureTest, FirstFailingHresultIsReturned) {
  // A thread without COM cannot create the graph: nothing else is tried.
  HRESULT hr = S_OK;
  std::thread([&] { hr = PlayMovie("CAM"); }).join();
  EXPECT_EQ(CO_E_NOTINITIALIZED, hr);
  EXPECT_EQ(nullptr, graphBuilder);
  EXPECT_TRUE(useCamera);
  EXPECT_EQ(1u, LogCount("CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, "
                         "(void**)&graphBuilder) failed: 0x800401F0"));
  EXPECT_EQ(1u, LogCount(". Condition: SUCCEEDED( __hares = ( CoCreateInstance(CLSID_FilterGraph, 0, "
                         "CLSCTX_INPROC_SERVER, IID_IGraphBuilder, (void**)&graphBuilder) ) )"));
  EXPECT_EQ(0u, LogCount("Creating capture graph builder"));
  CloseClip();

  // No camera: the build ends before the grabber is connected, and says why.
  ce::SetTestCameraCount(0);
  EXPECT_EQ(VFW_E_NO_CAPTURE_HARDWARE, PlayMovie("CAM"));
  EXPECT_EQ(0u, LogCount("Connecting source to output through grabber"));
  EXPECT_EQ(0u, LogCount("Playback started"));
  CloseClip();
}

// The graph's events: completions and aborts pause the graph, or end the routine once a stop was
// asked for; other events are only taken from the queue.
TEST_F(PlayMovieFailureTest, GraphEvents) {
  const HRESULT lost = HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
  struct Row {
    const char* label;
    std::vector<std::pair<LONG, HRESULT>> events;  // code and param1
    bool stopRequested;
    int stops;
    OAFilterState state;
    bool recording = false;
    HRESULT reason = S_OK;  // recordingEndReason afterwards
  };
  const Row rows[] = {
      {"completion pauses", {{EC_COMPLETE, S_OK}}, false, 0, State_Paused},
      {"abort pauses as a completion does", {{EC_ERRORABORT, E_FAIL}}, false, 0, State_Paused},
      {"user abort is ignored", {{EC_USERABORT, S_OK}}, false, 0, State_Stopped},
      {"completion after a stop request ends the routine", {{EC_COMPLETE, S_OK}}, true, 1, State_Stopped},
      {"each completion and abort posts its own stop",
       {{EC_COMPLETE, S_OK}, {EC_USERABORT, S_OK}, {EC_ERRORABORT, E_FAIL}}, true, 2, State_Stopped},
      // A recording's graph ends only when its source is lost or its writer fails: the recording ends.
      {"a recording's abort ends it with the abort's reason", {{EC_ERRORABORT, lost}}, false, 1, State_Stopped, true,
       lost},
      {"a recording's completion ends it", {{EC_COMPLETE, S_OK}}, false, 1, State_Stopped, true, E_FAIL},
      {"the abort's reason wins over the completion before it", {{EC_COMPLETE, S_OK}, {EC_ERRORABORT, lost}}, false,
       2, State_Stopped, true, lost},
      {"and the first abort's reason over a later one", {{EC_ERRORABORT, lost}, {EC_ERRORABORT, E_OUTOFMEMORY}},
       false, 2, State_Stopped, true, lost},
      {"an abort without a failure code ends it as a completion", {{EC_ERRORABORT, S_OK}}, false, 1, State_Stopped,
       true, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     (void**)&graphBuilder));
    ASSERT_EQ(S_OK, graphBuilder->QueryInterface(IID_IMediaEventEx, (void**)&mediaEvent));
    ASSERT_EQ(S_OK, graphBuilder->QueryInterface(IID_IMediaControl, (void**)&mediaControl));
    IMediaEventSink* sink = nullptr;
    ASSERT_EQ(S_OK, graphBuilder->QueryInterface(IID_IMediaEventSink, (void**)&sink));
    for (const auto& event : row.events) ASSERT_EQ(S_OK, sink->Notify(event.first, event.second, 0));
    sink->Release();
    routineStopRequested = row.stopRequested;
    useCamera = row.recording;
    recordingEndReason = S_OK;

    HandleGraphEvent();
    EXPECT_EQ(row.stops, TakeStops());
    EXPECT_EQ(row.reason, recordingEndReason);
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, mediaControl->GetState(0, &state));
    EXPECT_EQ(row.state, state);
    LONG code;
    LONG_PTR p1, p2;
    EXPECT_EQ(E_ABORT, mediaEvent->GetEvent(&code, &p1, &p2, 0)) << "the queue is drained";

    CloseClip();
    TakeStops();
    routineStopRequested = false;
    HandleGraphEvent();  // after the close: nothing to drain, nothing posted
    EXPECT_EQ(0, TakeStops());
  }
}

}  // namespace
}  // namespace routine_test
