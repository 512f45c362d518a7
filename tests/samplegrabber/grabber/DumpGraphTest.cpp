// TestDumpGraph on real graphs: the warnings for what cannot be inspected or is not connected, the
// media types on connected pins, and the choice of the drawn source.
#include <gtest/gtest.h>

#include <cstdint>

#include "DumpGraph.h"
#include "LogCapture.h"
#include "TestGraphFilters.h"

namespace {

using grabbertest::In;
using grabbertest::Out;
using grabbertest::PinBoxGraph;

std::string Hex(const void* p) {
  return Util::StringUtil::format("0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
}

IBaseFilter* Base(grabbertest::PinBox* filter) { return filter; }

TEST(DumpGraphTest, WarnsAboutUnconnectedPinsAndDrawsTheLastSource) {
  LogCapture log;
  PinBoxGraph g;
  g.Add(L"Camera", {Out(L"Capture")});
  g.Add(L"Clip", {Out(L"Out")});
  g.Add(L"Writer", {In(L"In"), In(L"Spare")});
  g.Connect(L"Clip.Out", L"Writer.In");
  TestDumpGraph(g.Graph());

  const std::string types = " MEDIATYPE_Video MEDIASUBTYPE_YV12 FORMAT_VideoInfo";
  const std::vector<std::string> expected = {
      "!!! Filter " + Hex(Base(g.Filter(L"Camera"))) + " 'Camera' pin " + Hex(g.Pin(L"Camera.Capture")) +
          " 'Capture' >> has no connection!",
      "!!! Filter " + Hex(Base(g.Filter(L"Writer"))) + " 'Writer' pin " +
          Hex(g.Pin(L"Writer.Spare")) + " 'Spare' << has no connection!",
      "+++   X Clip  ",
      "+++   v Out" + types + "  ",
      "+++   |  ",
      "+++   ^ In" + types + "  ",
      "+++   X Writer  ",
  };
  EXPECT_EQ(expected, log.messages());
}

TEST(DumpGraphTest, FiltersThatCannotBeInspectedAreReportedAndLeftOut) {
  LogCapture log;
  PinBoxGraph g;
  g.Add(L"Broken", {Out(L"Out")})->enumPinsResult = E_FAIL;
  g.Add(L"Hidden", {In(L"In")});
  g.Add(L"Source", {Out(L"Out")});
  g.Connect(L"Source.Out", L"Hidden.In");
  g.Filter(L"Hidden")->filterInfoResult = E_FAIL;
  TestDumpGraph(g.Graph());

  // Broken has no input pin node and would be a root, but Source comes later; Hidden has no node,
  // so the link to it is not drawn.
  const std::vector<std::string> expected = {
      "!!! Filter " + Hex(Base(g.Filter(L"Broken"))) + " 'Broken' failed EnumPins",
      "!!! Filter " + Hex(Base(g.Filter(L"Hidden"))) + " failed QueryFilterInfo",
      "+++   X Source  ",
      "+++   v Out MEDIATYPE_Video MEDIASUBTYPE_YV12 FORMAT_VideoInfo  ",
  };
  EXPECT_EQ(expected, log.messages());
}

TEST(DumpGraphTest, GraphWithoutSourceDrawsNothing) {
  LogCapture log;
  PinBoxGraph g;
  g.Add(L"Writer", {In(L"In")});
  TestDumpGraph(g.Graph());
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_NE(std::string::npos, log.last().find("'In' << has no connection!"));
}

TEST(DumpGraphTest, NoGraphIsAnAssertion) {
  LogCapture log;
  TestDumpGraph(nullptr);
  EXPECT_EQ("ASSERT Assert failed. Condition: pGraph", log.last());
}

}  // namespace
