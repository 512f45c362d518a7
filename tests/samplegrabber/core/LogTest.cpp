// The log line format, the six check-message forms and the single logger.
#include <ce/com.h>
#include <ce/files.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "FifoRescue.h"
#include "LogCapture.h"

namespace {

HRESULT OpenFile() { return E_FAIL; }
HRESULT Succeeds() { return S_FALSE; }

struct CheckCase {
  const char* label;
  std::function<bool()> check;
  std::string expected;  // the message after the level prefix
};

// Each failing check returns false and writes one ASSERT line: its own text or "Assert failed",
// then ". Condition: " and the condition. The API and COM forms add the error text, after "failed:
// " or in brackets after an own message. The first part shows the call as written, for example
// TEXT("missing.cpt"), while the condition shows it after macro expansion, as
// DeleteFileW(L"missing.cpt").
TEST(LogCheckTest, FailedChecksWriteTheExactMessage) {
  LogCapture capture;
  // The expected error texts come from the same functions the checks use, so the rows do not
  // depend on the platform's wording.
  const std::string notFound = GetWin32ErrorText(ERROR_FILE_NOT_FOUND);
  const std::string accessDenied = GetWin32ErrorText(ERROR_ACCESS_DENIED);
  const std::string comFailed = GetErrorText(E_FAIL);
  // The lambdas capture these null pointers by reference, so every pointer check below fails.
  void* mountPoint = nullptr;
  void* inFile = nullptr;
  void* flushThread = nullptr;

  const CheckCase cases[] = {
      {"plain", [&] { return CHECK(mountPoint); }, "Assert failed. Condition: mountPoint"},
      {"plain with NULL", [&] { return CHECK(mountPoint != NULL); },
       "Assert failed. Condition: mountPoint != 0"},
      {"own message", [&] { return CHECK_MSG(inFile, "Opening file failed '%s'", std::string("a.cpt")); },
       "Opening file failed 'a.cpt'. Condition: inFile"},
      {"platform call", [&] { return CHECK_API(DeleteFile(TEXT("missing.cpt"))); },
       "DeleteFile(TEXT(\"missing.cpt\")) failed: " + notFound +
           ". Condition: DeleteFileW(L\"missing.cpt\")"},
      {"platform call with own message",
       [&] {
         // CHECK_API_MSG reports the thread's last error even though the pointer is not a call
         // result, so the row sets the error first and expects its text in brackets.
         SetLastError(ERROR_ACCESS_DENIED);
         return CHECK_API_MSG(flushThread, "Failed to start flush thread");
       },
       "Failed to start flush thread (" + accessDenied + "). Condition: flushThread"},
      {"COM call", [&] { return CHECK_COM(OpenFile()); },
       "OpenFile() failed: " + comFailed + ". Condition: SUCCEEDED( __hares = ( OpenFile() ) )"},
      {"COM call with own message", [&] { return CHECK_COM_MSG(OpenFile(), "Opening %s", "x"); },
       "Opening x (" + comFailed + "). Condition: SUCCEEDED( __hares = ( OpenFile() ) )"},
  };
  for (const CheckCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_FALSE(row.check());
    // last() gives the newest line without its time field, so each row sees only the line it has
    // just written.
    EXPECT_EQ(capture.last(), "ASSERT " + row.expected);
  }
  // One line per row and no more: a failing check never writes a second line.
  EXPECT_EQ(capture.messages().size(), std::size(cases));
  // __hares keeps the result of the last COM check on this thread, which is the E_FAIL from the
  // final row.
  EXPECT_EQ(__hares, E_FAIL);
}

TEST(LogCheckTest, PassingChecksWriteNothing) {
  LogCapture capture;
  int value = 1;
  EXPECT_TRUE(CHECK(value == 1));
  EXPECT_TRUE(CHECK_MSG(&value != NULL, "unused %d", 1));
  // A nonzero integer counts as a successful platform call.
  EXPECT_TRUE(CHECK_API(value));
  EXPECT_TRUE(CHECK_API_MSG(value, "unused"));
  EXPECT_TRUE(CHECK_COM(Succeeds()));
  // __hares is set even when the check passes, and it holds the success code S_FALSE unchanged.
  EXPECT_EQ(__hares, S_FALSE);
  EXPECT_TRUE(CHECK_COM_MSG(Succeeds(), "unused"));
  // The file exists but stays empty because no check wrote a line.
  EXPECT_EQ(capture.text(), "");
}

TEST(LogCheckTest, HaresIsPerThread) {
  __hares = S_OK;
  // The failing check in the other thread sets that thread's own __hares to E_FAIL, so this
  // thread's value stays S_OK.
  std::thread other([] { (void)CHECK_COM(OpenFile()); });
  other.join();
  EXPECT_EQ(__hares, S_OK);
}

// FunctionName drops the return type, the parameters, template arguments, the "[with ...]" suffix,
// lambda suffixes and "{anonymous}::". Operator names keep their symbols, so "operator()" keeps
// its brackets and "operator<" is not taken as the start of template arguments.
TEST(LogDetailTest, FunctionNameAsTheCallSiteSpellsIt) {
  const struct {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"bool Config::MountFile(const string&, const string&)", "Config::MountFile"},
      {"Log::Log(const std::string&, bool)", "Log::Log"},
      {"Log::~Log()", "Log::~Log"},
      {"std::__cxx11::list<std::__cxx11::basic_string<char> > FindFiles(const std::string&)", "FindFiles"},
      {"static Log* Log::instance()", "Log::instance"},
      {"virtual HRESULT CFileReader::FillBuffer(IMediaSample*)", "CFileReader::FillBuffer"},
      {"std::optional<_Tp> Util::StringUtil::parse(const std::string&) [with T = int]",
       "Util::StringUtil::parse"},
      {"void Tp<T>::f(T) [with T = int]", "Tp::f"},
      {"Foo::lam()::<lambda(int)>", "Foo::lam"},
      {"bool Foo::operator()(int) const", "Foo::operator()"},
      {"bool Foo::operator<(const Foo&) const", "Foo::operator<"},
      {"Foo::operator bool() const", "Foo::operator bool"},
      {"void {anonymous}::Helper()", "Helper"},
      {"void (* GetHandler())(int)", "GetHandler"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.pretty);
    EXPECT_EQ(LogDetail::FunctionName(row.pretty), row.name);
  }
}

// Only a whole __null token becomes 0. It is left alone inside a longer name or inside a string
// literal, escaped quotes included.
TEST(LogDetailTest, ConditionTextReadsNullAsZero) {
  EXPECT_EQ(LogDetail::ConditionText("p != __null"), "p != 0");
  EXPECT_EQ(LogDetail::ConditionText("f(__null, __null)"), "f(0, 0)");
  EXPECT_EQ(LogDetail::ConditionText("my__null != x__null_"), "my__null != x__null_");
  EXPECT_EQ(LogDetail::ConditionText("s == L\"__null\\\" __null\""), "s == L\"__null\\\" __null\"");
}

TEST(LogLineTest, TimePrefixAndLineBreaks) {
  // 2024-01-01 05:05:09 UTC in 100 ns units since 1601.
  static constexpr int64_t kUtc = (1704067200LL + 5 * 3600 + 5 * 60 + 9 + 11644473600LL) * 10000000LL;
  // kUtc is 05:05:09 UTC, and the 120-minute local offset turns it into the 07:05:09 that every
  // row expects, so the time field is local time.
  ce::ClockHooks hooks;
  hooks.utcFileTime = [] { return kUtc; };
  hooks.localOffsetMinutes = 120;
  // The hooks are a local object, so they are reset to nullptr before the test returns.
  ce::SetClockHooks(&hooks);
  LogCapture capture;
  // The level prefixes are four spaces, "+++", "!!!", "ERROR" and "ASSERT". Each line feed inside
  // a message becomes a space, a trailing one included, and every line ends in exactly one feed.
  const struct {
    LogLevel level;
    const char* message;
    const char* line;
  } cases[] = {
      {LL_Verbose, "detail", "07:05:09     detail\n"},
      {LL_Info, "started", "07:05:09 +++ started\n"},
      {LL_Warning, "default used", "07:05:09 !!! default used\n"},
      {LL_Error, "bad size", "07:05:09 ERROR bad size\n"},
      {LL_Assert, "Assert failed.\nCondition: x", "07:05:09 ASSERT Assert failed. Condition: x\n"},
      {LL_Info, "two\nbreaks\n", "07:05:09 +++ two breaks \n"},
  };
  // The expected text grows by one line per row, which checks that each write appends to the file
  // and rewrites nothing.
  std::string expected;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    LOG(row.level, "%s", row.message);
    expected += row.line;
    EXPECT_EQ(capture.text(), expected);
  }
  ce::SetClockHooks(nullptr);
}

TEST(LogLineTest, RealClockGivesTwoDigitFields) {
  LogCapture capture;
  LOGI("x");
  // The real time is unknown, so only the shape is checked: two digits in each field.
  EXPECT_TRUE(std::regex_match(capture.text(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\+\\+\\+ x\n")))
      << capture.text();
}

TEST(LogLineTest, VerboseLinesOnlyForAVerboseLogger) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    // The capture is made inside the loop so that each logger is destroyed before the next one
    // registers, because only one logger may exist at a time.
    LogCapture capture(verbose);
    // LogWillWrite agrees with what is written: a quiet logger drops verbose lines but keeps info
    // lines.
    EXPECT_EQ(LogWillWrite(LL_Verbose), verbose);
    LOGV("detail");
    LOGI("info");
    const std::vector<std::string> expected =
        verbose ? std::vector<std::string>{"    detail", "+++ info"} : std::vector<std::string>{"+++ info"};
    EXPECT_EQ(capture.messages(), expected);
  }
}

TEST(LogLineTest, LongLineIsCutAndKeepsItsLineFeed) {
  LogCapture capture;
  // The line is cut to 4095 bytes, its line feed included: 9 bytes of time field, 4 bytes of "+++
  // ", 4081 a's and the feed.
  LOGI("%s", std::string(5000, 'a'));
  LOGI("next");
  const std::string text = capture.text();
  const size_t end = text.find('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(end + 1, 4095u);  // the whole first line, its line feed included
  // substr(9) removes the second line's time field, so this shows that the next line starts right
  // after the cut one.
  EXPECT_EQ(text.substr(end + 1).substr(9), "+++ next\n");
}

TEST(LogLineTest, FileIsEmptiedAtStart) {
  TempDir dir;
  const std::string posix = dir.posix() + "/log.txt";
  {
    // The inner scope closes the stream, so the file already holds old text when the logger opens
    // it.
    std::ofstream old(posix);
    old << "old run\n";
  }
  Log log(dir.ce() + "\\log.txt", true);
  // The logger empties the file as soon as it is made, before any line is written.
  EXPECT_EQ(ReadFile(posix), "");
  LOGI("new run");
  EXPECT_EQ(ReadFile(posix).substr(9), "+++ new run\n");
}

TEST(LogLineTest, WritesWithoutLoggerAreDropped) {
  // This depends on every earlier logger having been destroyed; the ASSERT stops here if one is
  // still registered.
  ASSERT_EQ(Log::instance(), nullptr);
  EXPECT_FALSE(LogWillWrite(LL_Assert));
  LOGA("nobody listens");
  // Without a logger a failing check still returns false.
  EXPECT_FALSE(CHECK(false));
}

TEST(LogLineTest, UnopenableFileLeavesLoggerUsable) {
  TempDir dir;
  // The folder is missing, and the logger does not create it. It still registers itself, and its
  // lines are dropped.
  Log log(dir.ce() + "\\missing\\log.txt", true);
  EXPECT_EQ(Log::instance(), &log);
  LOGI("goes nowhere");
  EXPECT_FALSE(std::filesystem::exists(dir.posix() + "/missing"));
}

// A FIFO as log.txt is never opened: without a reader its open would wait for ever (the program
// would never start), and with one every line could wait for it. The logger starts at once and
// runs without its file.
TEST(LogLineTest, AFifoAsTheFileIsRefusedWithoutWaiting) {
  for (const bool withReader : {false, true}) {
    SCOPED_TRACE(withReader ? "a reader holds it" : "no reader");
    TempDir dir;
    const std::string posix = dir.posix() + "/log.txt";
    ASSERT_EQ(mkfifo(posix.c_str(), 0600), 0);
    // The test's own reader opens non-blocking, so the test itself never waits for a writer.
    const int reader = withReader ? open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    {
      // The rescue object spans the logger's start and its write; a true Done() below is reported
      // as the logger having waited in an open of the FIFO.
      FifoRescue rescue(posix);
      Log log(dir.ce() + "\\log.txt", true);
      EXPECT_FALSE(rescue.Done()) << "waited in an open of the FIFO";
      EXPECT_EQ(Log::instance(), &log);
      LOGI("goes nowhere");
    }
    if (withReader) {
      char byte;
      // read gives 0 or -1 when nothing arrived, and a positive count only if a line reached the
      // FIFO.
      EXPECT_LE(read(reader, &byte, 1), 0) << "a line went into the FIFO";
      close(reader);
    }
    // The logger neither removed nor replaced the FIFO.
    EXPECT_TRUE(std::filesystem::is_fifo(posix));
  }
}

TEST(LogLineTest, ReachesStderrWhenDebuggerOutputGoesThere) {
  // TROVENA_DEBUG_OUTPUT=1 makes stderr the debugger that listens; the Windows-1251 text arrives as UTF-8.
  const struct {
    const char* label;
    const char* setting;
    const char* said;
  } cases[] = {{"unset", nullptr, ""}, {"off", "0", ""}, {"on", "1", "+++ \xD0\x96 started\n"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    if (row.setting) {
      setenv("TROVENA_DEBUG_OUTPUT", row.setting, 1);
    } else {
      unsetenv("TROVENA_DEBUG_OUTPUT");
    }
    LogCapture capture;
    testing::internal::CaptureStderr();
    LOGI("\xC6 started");
    const std::string said = testing::internal::GetCapturedStderr();
    // The stderr copy also starts with the 9-byte time field, which is cut off here. An empty
    // capture is compared as it is.
    EXPECT_EQ(said.size() >= 9 ? said.substr(9) : said, row.said);
    // The file keeps the Windows-1251 bytes; only the stderr copy is converted.
    EXPECT_EQ(capture.last(), "+++ \xC6 started");
  }
  // The variable is cleared so that later tests do not write to stderr.
  unsetenv("TROVENA_DEBUG_OUTPUT");
}

TEST(LogLineTest, LinesFromManyThreadsNeverInterleave) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each line carries 100 copies of its thread's letter, so writes from two threads that mixed
      // inside one line would break the pattern below.
      for (int i = 0; i < 200; ++i) LOGI("thread %d line %d %s", t, i, std::string(100, 'a' + t));
    });
  for (auto& thread : threads) thread.join();
  const auto lines = capture.messages();
  // 4 threads times 200 lines give 800 lines, so no line was lost or split.
  ASSERT_EQ(lines.size(), 800u);
  // The back-reference \2{99} plus the captured letter means 100 identical letters.
  const std::regex shape("\\+\\+\\+ thread ([0-3]) line [0-9]+ ([a-d])\\2{99}");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(SingletonTest, SecondLogIsRefusedAndFirstKeepsWorking) {
  LogCapture capture;
  TempDir other;
  {
    // The refused logger writes its "!instance" assert into the first logger's file and never
    // creates its own file, not even when Write is called.
    Log second(other.ce() + "\\log.txt", true);
    EXPECT_EQ(Log::instance(), &capture.log());
    second.Write(LL_Info, "into the refused one", "");
  }
  EXPECT_FALSE(std::filesystem::exists(other.posix() + "/log.txt"));
  // Destroying the refused logger does not unregister the first one.
  EXPECT_EQ(Log::instance(), &capture.log());
  LOGI("still here");
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"ASSERT Assert failed. Condition: !instance", "+++ still here"}));
}

// The thread's COM count, read without changing it.
bool ComInitializedHere() {
  // CoInitializeEx gives S_FALSE when COM is already started multithreaded on this thread, and
  // S_OK when this call started it. The CoUninitialize that follows balances this call, so the
  // thread's count is left as it was.
  const HRESULT hr = CoInitializeEx(0, COINIT_MULTITHREADED);
  CoUninitialize();
  return hr == S_FALSE;
}

// Core starts COM multithreaded on construction and sets bit 0 of State. Its destructor ends COM
// and unregisters it, and both steps write a verbose line.
TEST(SingletonTest, CoreStartsAndEndsCom) {
  LogCapture capture;
  {
    Core core;
    EXPECT_EQ(Core::instance(), &core);
    EXPECT_EQ(core.State() & 1, 1u);
    EXPECT_TRUE(ComInitializedHere());
  }
  EXPECT_EQ(Core::instance(), nullptr);
  EXPECT_FALSE(ComInitializedHere());
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"    Initializing COM", "    Uninitializing COM"}));
}

// A second Core asserts, leaves bit 0 clear and never calls CoUninitialize, so COM stays started
// for the first Core.
TEST(SingletonTest, SecondCoreIsRefusedAndNeverEndsCom) {
  LogCapture capture;
  Core core;
  {
    Core second;
    EXPECT_EQ(second.State() & 1, 0u);
    EXPECT_EQ(Core::instance(), &core);
  }
  EXPECT_EQ(Core::instance(), &core);
  EXPECT_TRUE(ComInitializedHere());
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"    Initializing COM", "ASSERT Assert failed. Condition: !instance"}));
}

// Starting an apartment-threaded COM first makes Core's multithreaded start fail with
// RPC_E_CHANGED_MODE.
TEST(SingletonTest, FailedComStartLeavesBitClear) {
  LogCapture capture;
  ASSERT_EQ(CoInitializeEx(0, COINIT_APARTMENTTHREADED), S_OK);
  {
    Core core;
    EXPECT_EQ(core.State() & 1, 0u);
  }
  // Core never called CoUninitialize: the apartment started above is still counted.
  EXPECT_EQ(CoInitializeEx(0, COINIT_APARTMENTTHREADED), S_FALSE);
  // These two calls balance the S_FALSE start just above and the S_OK start made before the Core.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "    Initializing COM",
                "ASSERT Initializing COM failed (" + GetErrorText(RPC_E_CHANGED_MODE) +
                    "). Condition: SUCCEEDED( __hares = ( CoInitializeEx(0, COINIT_MULTITHREADED) ) )"}));
}

// Each text is "0x" plus eight hex digits and a space, then the message. A Win32 code becomes
// 0x8007 plus the code, 0 stays 0x00000000, and a value that is already negative passes unchanged.
// In the dispatch fallback, 4148 is the low word 0x1234 less 0x200.
TEST(ErrorTextTest, Table) {
  const struct {
    const char* label;
    std::string text;
    std::string expected;  // the whole text, or its start when it ends in '*'
  } cases[] = {
      {"win32 2", GetWin32ErrorText(2), "0x80070002 *"},
      {"win32 0", GetWin32ErrorText(0), "0x00000000 *"},
      {"win32 negative unchanged", GetWin32ErrorText(static_cast<LONG>(E_FAIL)), "0x80004005 *"},
      {"last error", (SetLastError(3), GetLastErrorText()), "0x80070003 *"},
      {"dispatch fallback", GetErrorText(static_cast<HRESULT>(0x80041234)), "0x80041234 IDispatch error #4148"},
      {"unknown fallback", GetErrorText(static_cast<HRESULT>(0x8123ABCD)), "0x8123ABCD Unknown error 0x8123ABCD"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // System messages differ from machine to machine, so for these rows only the prefix is
    // compared. The rows also check that some message follows and that no CR or LF is left in the
    // text.
    if (row.expected.back() == '*') {
      const std::string start = row.expected.substr(0, row.expected.size() - 1);
      EXPECT_EQ(row.text.substr(0, start.size()), start);
      EXPECT_GT(row.text.size(), start.size());
      EXPECT_EQ(row.text.find_first_of("\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(row.text, row.expected);
    }
  }
}

}  // namespace
