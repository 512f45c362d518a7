// The filter graph's SetNotifyWindow posts to a window once the window system is in the program.
#include <ce/com.h>
#include <ce/desktop.h>
#include <ce/dshow.h>
#include <ce/kernel.h>
#include <ce/user.h>
#include <gtest/gtest.h>

namespace {

// A message number above WM_USER, so the test can tell the graph's post apart from the window
// system's own messages.
constexpr UINT kGraphNotify = WM_USER + 13;

TEST(GraphNotifyTest, GraphEventsArePostedToTheNotifyWindow) {
  // The desktop is reset before and after the test so that windows and queued messages from other
  // tests neither disturb this one nor outlive it.
  ce::desktop::ResetForTests();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"GraphOwner";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, L"GraphOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);

  IMediaEventEx* events = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaEventEx,
                             reinterpret_cast<void**>(&events)),
            S_OK);
  IMediaEventSink* sink = nullptr;
  ASSERT_EQ(events->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
  // 0x5A is the instance data that comes back as lParam, with wParam 0, in the posted message
  // checked below.
  ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), kGraphNotify, 0x5A), S_OK);
  ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);

  MSG msg;
  // PM_REMOVE takes the post off the queue without dispatching it, so the test reads the message
  // the graph posted and not something DefWindowProcW produced.
  ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kGraphNotify);
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 0x5A);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // A timeout of 0 does not wait, so this succeeds only because Notify already queued the event;
  // FreeEventParams then releases what GetEvent handed out.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  events->FreeEventParams(code, p1, p2);

  sink->Release();
  events->Release();
  DestroyWindow(window);
  ce::desktop::ResetForTests();
  CoUninitialize();
}

}  // namespace
