// The reader in a running graph: its streaming thread delivers into the harness sink, which lets
// samples through one by one; the stop request, an ended stream and seeks racing the deliveries.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

// Holds the streaming thread in the sink's Receive until the test lets a sample pass. Receive
// (streaming thread) waits on changed; Allow and Close (test thread) signal it. Once closed every
// Receive refuses its sample, which ends the streaming loop, so that a stop never waits here.
class Gate {
 public:
  HRESULT Pass() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_closed || m_allowed > 0; });
    if (m_closed) return S_FALSE;
    --m_allowed;
    return S_OK;
  }
  void Allow(int samples) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_allowed += samples;
    m_changed.notify_all();
  }
  void Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_allowed = 0;
  bool m_closed = false;
};

class ReaderStreamingTest : public ReaderFixture {
 protected:
  void TearDown() override {
    if (gate) gate->Close();
    ReaderFixture::TearDown();
  }
  // Connected with every sample held at a new gate (each is collected before it waits there).
  void Start(const std::wstring& list) {
    OpenAndConnect(list);
    gate = std::make_unique<Gate>();
    Gate* held = gate.get();
    harness->Sink()->onReceive = [held](IMediaSample*) { return held->Pass(); };
  }
  void Finish() {
    gate->Close();
    EXPECT_EQ(harness->Stop(), S_OK);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }

  std::unique_ptr<Gate> gate;
};

TEST_F(ReaderStreamingTest, RunDeliversEveryFrameThenHoldsTheLast) {
  const Recording a = JpegRecording(32, 24, 2, kStart);
  const Recording b = JpegRecording(32, 24, 2, kStart + kSecond, k40ms, 4);
  Start(Write("a.cpt", a) + L"\t" + Write("b.cpt", b));
  ASSERT_EQ(harness->Run(), S_OK);
  ASSERT_TRUE(harness->WaitForSamples(1));
  EXPECT_TRUE(reader->IsPlaying());
  gate->Allow(5);
  ASSERT_TRUE(harness->WaitForSamples(6));
  const auto samples = harness->Samples();
  const std::vector<Bytes> pictures[] = {ExpectedFrames(a), ExpectedFrames(b)};
  const struct {
    const Bytes& data;
    LONGLONG start, stop;
  } expected[] = {{pictures[0][0], 0, kFrame},
                  {pictures[0][1], kFrame, 2 * kFrame},
                  {pictures[1][0], 2 * kFrame, kSecond + kFrame},
                  {pictures[1][1], kSecond + kFrame, kSecond + 2 * kFrame},
                  {pictures[1][1], kSecond + kFrame, kSecond + 2 * kFrame},
                  {pictures[1][1], kSecond + kFrame, kSecond + 2 * kFrame}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(samples[i].data == expected[i].data);
    ASSERT_TRUE(samples[i].hasTime);
    EXPECT_EQ(samples[i].start, expected[i].start);
    EXPECT_EQ(samples[i].stop, expected[i].stop);
    EXPECT_TRUE(samples[i].syncPoint);
  }
  // At the end of the list the stream goes on; it is not ended.
  EXPECT_FALSE(reader->IsPlaying());
  EXPECT_EQ(harness->Sink()->EndOfStreamCount(), 0);
}

TEST_F(ReaderStreamingTest, StopRequestEndsTheStreamWithAnAbort) {
  const std::wstring file = Write("a.cpt", JpegRecording(32, 24, 3, kStart));
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "paused");
    Start(file);
    ASSERT_EQ(running ? harness->Run() : harness->Pause(), S_OK);
    ASSERT_TRUE(harness->WaitForSamples(1));
    reader->RequestStop();
    gate->Allow(1);
    LONG_PTR hr = 0;
    ASSERT_TRUE(harness->WaitForEvent(EC_ERRORABORT, &hr));
    EXPECT_EQ(static_cast<HRESULT>(hr), E_FAIL);
    EXPECT_TRUE(harness->WaitForEndOfStream());
    EXPECT_EQ(harness->Sink()->SampleCount(), 1u);
    Finish();
  }
}

// Once the stream has ended (a damaged record, or the sink refusing a sample) no sample comes any
// more: the stop request reports the end itself, so the routine still sees its completion.
TEST_F(ReaderStreamingTest, StopRequestAfterTheStreamEndedStillReportsTheEnd) {
  const Recording good = JpegRecording(32, 24, 2, kStart);
  Bytes damaged = FileBytes(good);
  AppendWord(damaged, 0);
  const std::wstring files[] = {WriteRaw("damaged.cpt", damaged), Write("good.cpt", good)};
  for (int refused = 0; refused < 2; ++refused) {
    SCOPED_TRACE(refused ? "delivery refused" : "damaged record");
    Start(files[refused]);
    ASSERT_EQ(harness->Run(), S_OK);
    ASSERT_TRUE(harness->WaitForSamples(1));
    if (refused) {
      gate->Close();
    } else {
      gate->Allow(2);
      ASSERT_TRUE(harness->WaitForEvent(EC_ERRORABORT));
    }
    // The routine pauses the graph on an end it did not ask for.
    ASSERT_EQ(harness->Pause(), S_OK);
    harness->TakeEvents();
    reader->RequestStop();
    LONG_PTR hr = 0;
    ASSERT_TRUE(harness->WaitForEvent(EC_ERRORABORT, &hr));
    EXPECT_EQ(static_cast<HRESULT>(hr), E_FAIL);
    Finish();
  }
}

// Seeks and position reads from a second thread while the stream delivers: every sample still
// ends on the frame grid of the recording it came from, and nothing races (run under TSan).
TEST_F(ReaderStreamingTest, SeeksRaceTheDeliveries) {
  std::wstring list;
  std::vector<ULONGLONG> starts;
  for (int i = 0; i < 4; ++i) {
    const ULONGLONG start = kStart + static_cast<ULONGLONG>(i) * kSecond;
    starts.push_back(start - kStart);
    list += (i ? L"\t" : L"") + Write("r" + std::to_string(i) + ".cpt", JpegRecording(32, 24, 10, start, k40ms, i));
  }
  Start(list);
  ASSERT_EQ(harness->Run(), S_OK);
  constexpr int kSamples = 600;
  gate->Allow(kSamples);
  ce::ComPtr<IMediaPosition> position = Position();
  std::thread ui([&] {
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
      position->put_CurrentPosition(std::uniform_real_distribution<double>(0, 3.5)(random));
      double at = 0;
      position->get_CurrentPosition(&at);
      reader->SetPlaying(i % 3 != 0);
    }
    reader->SetPlaying(true);
  });
  ui.join();
  ASSERT_TRUE(harness->WaitForSamples(kSamples));
  for (const harness::CollectedSample& s : harness->Samples()) {
    ASSERT_TRUE(s.hasTime);
    ASSERT_LT(s.start, s.stop);
    bool onGrid = false;
    for (ULONGLONG start : starts) {
      const LONGLONG since = s.stop - static_cast<LONGLONG>(start);
      onGrid |= since > 0 && since <= 10 * kFrame && since % kFrame == 0;
    }
    ASSERT_TRUE(onGrid) << s.stop;
  }
  EXPECT_EQ(log.count("Wrong frame size"), 0u);
  EXPECT_EQ(log.count("Empty frame"), 0u);
}

}  // namespace
