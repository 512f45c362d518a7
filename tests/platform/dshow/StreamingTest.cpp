// Base classes streaming through a graph: states, end of stream, failures, synchronous stop.
#include "GraphFixture.h"

#include <thread>

namespace dshowtest {
namespace {

enum class Op { Pause, Run, Stop };

HRESULT Apply(IMediaControl* control, Op op) {
  switch (op) {
    case Op::Pause: return control->Pause();
    case Op::Run: return control->Run();
    case Op::Stop: return control->Stop();
  }
  return E_UNEXPECTED;
}

FILTER_STATE Target(Op op) {
  return op == Op::Pause ? State_Paused : op == Op::Run ? State_Running : State_Stopped;
}

TEST_F(GraphTest, FiltersGoThroughStatesInAnyOrderAndStreamWhilePausedOrRunning) {
  const struct {
    const char* label;
    std::vector<Op> ops;
  } rows[] = {
      {"pause, stop", {Op::Pause, Op::Stop}},
      {"run from stopped, stop", {Op::Run, Op::Stop}},
      {"pause, run, pause, stop", {Op::Pause, Op::Run, Op::Pause, Op::Stop}},
      {"run, pause, run, stop", {Op::Run, Op::Pause, Op::Run, Op::Stop}},
      {"pause, stop, run, stop, stop", {Op::Pause, Op::Stop, Op::Run, Op::Stop, Op::Stop}},
  };
  BuildChain(StreamScript{{Yuy2()}});
  TestStream* stream = source->Stream(0);
  int threads = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    for (Op op : row.ops) {
      const size_t before = renderer->SampleCount();
      ASSERT_EQ(S_OK, Apply(control.Get(), op));
      OAFilterState graphState = -1;
      control->GetState(0, &graphState);
      EXPECT_EQ(Target(op), graphState);
      for (IBaseFilter* filter : {sourceFilter.Get(), transformFilter.Get(), rendererFilter.Get()}) {
        EXPECT_EQ(Target(op), StateOf(filter));
      }
      if (op == Op::Stop) {
        // Stop returned: the streaming thread is gone.
        EXPECT_EQ(stream->threadsCreated.load(), stream->threadsDestroyed.load());
        EXPECT_EQ(0, stream->inside.load());
      } else {
        // Frames keep coming in both active states.
        EXPECT_TRUE(renderer->WaitForSamples(before + 3, harness::kWaitMs));
      }
    }
    threads = stream->threadsCreated;
  }
  EXPECT_EQ(6, threads);  // one streaming thread per start from stopped
  // Every frame went through the transform once, in the allocator the source filled.
  for (const harness::CollectedSample& sample : renderer->Samples()) {
    ASSERT_EQ(1, sample.data[1]);
    ASSERT_EQ(stream->PeekAllocator(), sample.allocator);
  }
}

TEST_F(GraphTest, EndOfStreamThroughTheTransformCompletesTheGraph) {
  BuildChain(StreamScript{{Yuy2()}, 5});
  ASSERT_EQ(S_OK, control->Run());
  Event done = NextEvent();
  EXPECT_EQ(EC_COMPLETE, done.code);
  EXPECT_EQ(S_OK, done.param1);
  EXPECT_EQ(1, renderer->EndOfStreamCount());
  const auto samples = renderer->Samples();
  ASSERT_EQ(5u, samples.size());
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, samples[i].data[0]);
    EXPECT_EQ(1, samples[i].data[1]);
    EXPECT_TRUE(samples[i].hasTime);
    EXPECT_EQ(i * 400000, samples[i].start);
    EXPECT_EQ((i + 1) * 400000, samples[i].stop);
  }
  EXPECT_EQ(0, NextEvent(0).code);
}

TEST_F(GraphTest, CompletionWhilePausedWaitsForRun) {
  BuildChain(StreamScript{{Yuy2()}, 3});
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_TRUE(renderer->WaitForEndOfStream(harness::kWaitMs));
  EXPECT_EQ(0, NextEvent(0).code);
  ASSERT_EQ(S_OK, control->Run());
  EXPECT_EQ(EC_COMPLETE, NextEvent().code);
  EXPECT_EQ(0, NextEvent(0).code);
}

TEST_F(GraphTest, GraphCompletesOnlyWhenEveryRendererHas) {
  BuildChain(StreamScript{{Yuy2()}, 2});
  // A second chain whose source holds its last frame until released.
  CAMEvent release(TRUE);
  TestSource* second = nullptr;
  TestRenderer* secondRenderer = nullptr;
  auto secondFilter = Make(&second);
  second->AddStream(L"Out", StreamScript{{Yuy2()}, 2, -1, 1, release});
  auto secondRendererFilter = Make(&secondRenderer);
  Add(secondFilter.Get(), L"Second source");
  Add(secondRendererFilter.Get(), L"Second renderer");
  ASSERT_EQ(S_OK, graph->Connect(second->Stream(0), secondRenderer->Pin()));

  ASSERT_EQ(S_OK, control->Run());
  ASSERT_TRUE(renderer->WaitForEndOfStream(harness::kWaitMs));
  EXPECT_EQ(0, NextEvent(0).code);  // the first renderer alone does not complete the graph
  release.Set();
  EXPECT_EQ(EC_COMPLETE, NextEvent().code);
  EXPECT_EQ(1, secondRenderer->EndOfStreamCount());
  EXPECT_EQ(0, NextEvent(0).code);  // one EC_COMPLETE for the graph
}

TEST_F(GraphTest, FailingFillBufferEndsTheStreamThenAborts) {
  StreamScript script{{Yuy2()}};
  script.failAt = 3;
  BuildChain(script);
  ASSERT_EQ(S_OK, control->Run());
  // The source sends end of stream, then reports its error; the renderer's EC_COMPLETE comes
  // when it runs (the source may fail while the graph is still pausing on its way to running).
  bool completed = false, aborted = false;
  for (int i = 0; i < 2; ++i) {
    Event event = NextEvent();
    if (event.code == EC_COMPLETE) completed = true;
    if (event.code == EC_ERRORABORT) {
      aborted = true;
      EXPECT_EQ(E_FAIL, event.param1);
      EXPECT_EQ(1, renderer->EndOfStreamCount());  // end of stream went first
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(0, NextEvent(0).code);
  EXPECT_EQ(1, renderer->EndOfStreamCount());
  ASSERT_EQ(3u, renderer->SampleCount());
  EXPECT_EQ(4, source->Stream(0)->fills.load());  // the loop ended with the failure
  EXPECT_EQ(S_OK, control->Stop());
}

TEST_F(GraphTest, StopReturnsOnlyAfterTheStreamingThreadLeft) {
  CAMEvent released(TRUE);
  StreamScript script{{Yuy2()}};
  script.holdAt = 2;
  script.release = released;
  BuildChain(script);
  renderer->setOnStop = released;  // the stop itself lets the held FillBuffer go on
  ASSERT_EQ(S_OK, control->Run());
  TestStream* stream = source->Stream(0);
  while (stream->fills < 3) std::this_thread::yield();  // the thread now waits inside FillBuffer
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ(0, stream->inside.load());
  EXPECT_EQ(3, stream->fills.load());
  EXPECT_EQ(1, stream->threadsCreated.load());
  EXPECT_EQ(1, stream->threadsDestroyed.load());
}

TEST_F(GraphTest, AStreamThatCannotStartFailsTheRunAndLeavesTheGraphStopped) {
  StreamScript script{{Yuy2()}};
  script.failThreadCreate = true;
  BuildChain(script);
  EXPECT_EQ(E_OUTOFMEMORY, control->Run());
  OAFilterState state = -1;
  control->GetState(0, &state);
  EXPECT_EQ(State_Stopped, state);
  for (IBaseFilter* filter : {sourceFilter.Get(), transformFilter.Get(), rendererFilter.Get()}) {
    EXPECT_EQ(State_Stopped, StateOf(filter));
  }
  EXPECT_EQ(1, source->Stream(0)->threadsDestroyed.load());
  EXPECT_EQ(S_OK, control->Stop());
}

TEST_F(GraphTest, ConnectionTypeIsReadableWhileTheFilterLockIsHeld) {
  BuildChain(StreamScript{{Yuy2()}});
  TestStream* stream = source->Stream(0);
  CAMEvent locked(TRUE), read(TRUE), unlock(TRUE);
  std::thread holder([&] {
    CAutoLock lock(source->pStateLock());
    locked.Set();
    unlock.Wait();
  });
  ASSERT_TRUE(locked.Wait(harness::kWaitMs));
  HRESULT hr = E_FAIL;
  GUID subtype = GUID_NULL;
  std::thread reader([&] {
    AM_MEDIA_TYPE type{};
    hr = stream->ConnectionMediaType(&type);
    subtype = type.subtype;
    FreeMediaType(type);
    read.Set();
  });
  EXPECT_TRUE(read.Wait(harness::kWaitMs));  // would wait forever behind the filter lock
  unlock.Set();
  holder.join();
  reader.join();
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(MEDIASUBTYPE_YUY2, subtype);
}

// An allocator that tells how many GetBuffer calls wait.
class ProbeAllocator : public CMemAllocator {
 public:
  ProbeAllocator() : CMemAllocator(NAME("Probe"), nullptr, nullptr) { NonDelegatingAddRef(); }
  LONG Waiting() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lWaiting;
  }
  void WaitUntilBlocked() {
    while (Waiting() == 0) std::this_thread::yield();
  }
};

TEST(Allocator, DecommitWakesABlockedGetBufferAndReleaseHandsTheSampleOver) {
  ProbeAllocator* allocator = new ProbeAllocator();
  ALLOCATOR_PROPERTIES props{1, 100, 1, 0}, actual{};
  ASSERT_EQ(S_OK, allocator->SetProperties(&props, &actual));
  EXPECT_EQ(VFW_E_SIZENOTSET, [] {
    ProbeAllocator* empty = new ProbeAllocator();
    HRESULT hr = empty->Commit();
    empty->Release();
    return hr;
  }());
  ASSERT_EQ(S_OK, allocator->Commit());
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&props, &actual));

  IMediaSample* held = nullptr;
  ASSERT_EQ(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));
  IMediaSample* none = nullptr;
  EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

  // A sample coming home goes to the waiter.
  IMediaSample* handedOver = nullptr;
  HRESULT waitResult = E_FAIL;
  std::thread waiter([&] { waitResult = allocator->GetBuffer(&handedOver, nullptr, nullptr, 0); });
  allocator->WaitUntilBlocked();
  BYTE* heldBuffer = nullptr;
  held->GetPointer(&heldBuffer);
  held->Release();
  waiter.join();
  ASSERT_EQ(S_OK, waitResult);
  BYTE* buffer = nullptr;
  handedOver->GetPointer(&buffer);
  EXPECT_EQ(heldBuffer, buffer);

  // Decommit wakes the waiter with VFW_E_NOT_COMMITTED; the sample still out stays usable.
  waiter = std::thread([&] { waitResult = allocator->GetBuffer(&none, nullptr, nullptr, 0); });
  allocator->WaitUntilBlocked();
  ASSERT_EQ(S_OK, allocator->Decommit());
  waiter.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, waitResult);
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&props, &actual));
  handedOver->GetPointer(&buffer);
  buffer[99] = 1;
  handedOver->Release();  // the last sample home frees the memory
  EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&none, nullptr, nullptr, 0));

  ASSERT_EQ(S_OK, allocator->Commit());
  ASSERT_EQ(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));
  held->Release();
  allocator->Decommit();
  allocator->Release();
}

}  // namespace
}  // namespace dshowtest
