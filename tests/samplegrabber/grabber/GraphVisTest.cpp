// The text drawing of node graphs built directly, against golden rows.
#include <gtest/gtest.h>

#include <memory>

#include "GraphVis.h"
#include "LogCapture.h"

namespace {

// Every logged row of a drawing, as the log shows it after the level prefix.
std::vector<std::string> Rows(const LogCapture& log) {
  // substr(4) drops the four-character level prefix, so "+++   X Clip  " becomes "  X Clip  ".
  std::vector<std::string> rows;
  for (const std::string& line : log.messages()) rows.push_back(line.substr(4));
  return rows;
}

// Owns the nodes of one test graph.
struct Nodes {
  // Holds every node in owned, so the raw pointers linked between them stay valid until the test
  // ends.
  FilterNode* Filter(const wchar_t* name) { return Keep(std::make_unique<FilterNode>(name)); }
  OutputPinNode* Output(FilterNode* filter, const wchar_t* name) {
    OutputPinNode* pin = Keep(std::make_unique<OutputPinNode>(name));
    filter->AddOutputPin(pin);
    return pin;
  }
  InputPinNode* Input(FilterNode* filter, const wchar_t* name) {
    InputPinNode* pin = Keep(std::make_unique<InputPinNode>(name));
    filter->AddInputPin(pin);
    return pin;
  }
  // Takes ownership and hands back the raw pointer with its exact type, so callers can link pins
  // without a cast.
  template <class T>
  T* Keep(std::unique_ptr<T> node) {
    T* raw = node.get();
    owned.push_back(std::move(node));
    return raw;
  }
  std::vector<std::unique_ptr<GraphNode>> owned;
};

// The row markers are X for a filter, v for an output pin, | for the link, and ^ for an input pin;
// every row has two spaces before it and two after it.
TEST(GraphVisTest, PlainChain) {
  LogCapture log;
  Nodes n;
  FilterNode* source = n.Filter(L"Source");
  FilterNode* output = n.Filter(L"Output");
  n.Output(source, L"Out MEDIATYPE_Video")->Link(n.Input(output, L"In"));
  source->DrawGraph();
  const std::vector<std::string> expected = {
      "  X Source  ",
      "  v Out MEDIATYPE_Video  ",
      "  |  ",
      "  ^ In  ",
      "  X Output  ",
  };
  EXPECT_EQ(expected, Rows(log));
}

// "v Capture " is 10 wide, so Still starts at column 10; "X Cam " ends at column 5, so '-' fills
// columns 6 to 9, and '\' marks the child's column 10.
TEST(GraphVisTest, FilterWithTwoOutputsStretchesItsRowToTheLastPin) {
  LogCapture log;
  Nodes n;
  FilterNode* camera = n.Filter(L"Cam");
  FilterNode* writer = n.Filter(L"Writer");
  FilterNode* window = n.Filter(L"Window");
  n.Output(camera, L"Capture")->Link(n.Input(writer, L"In"));
  n.Output(camera, L"Still")->Link(n.Input(window, L"In"));
  camera->DrawGraph();
  const std::vector<std::string> expected = {
      "  X Cam ----\\ ",
      "  v Capture v Still  ",
      "  |         |  ",
      "  ^ In      ^ In  ",
      "  X Writer  X Window  ",
  };
  EXPECT_EQ(expected, Rows(log));
}

// Mix's second parent In2 is at column 6, right after "X Mix ", so a '/' is drawn there; level 4
// is the fifth row, counting rows from 0.
TEST(GraphVisTest, TwoPathsIntoOneFilterDrawItTwiceWithTheJoin) {
  LogCapture log;
  Nodes n;
  FilterNode* split = n.Filter(L"Split");
  FilterNode* mix = n.Filter(L"Mix");
  n.Output(split, L"A")->Link(n.Input(mix, L"In1"));
  n.Output(split, L"B")->Link(n.Input(mix, L"In2"));
  split->DrawGraph();
  const std::vector<std::string> expected = {
      "  X Split  ",
      "  v A   v B  ",
      "  |     |  ",
      "  ^ In1 ^ In2  ",
      "  X Mix / ",
  };
  EXPECT_EQ(expected, Rows(log));
  EXPECT_EQ(4, mix->Level());
  EXPECT_EQ(0, mix->Column());
}

// Drawing starts at File, so Camera is never visited and keeps level -1 although it feeds Mixer.
TEST(GraphVisTest, TwoSourcesDrawOnlyWhatLiesBelowTheRoot) {
  LogCapture log;
  Nodes n;
  FilterNode* camera = n.Filter(L"Camera");
  FilterNode* file = n.Filter(L"File");
  FilterNode* mixer = n.Filter(L"Mixer");
  FilterNode* writer = n.Filter(L"Writer");
  n.Output(camera, L"Out")->Link(n.Input(mixer, L"In1"));
  n.Output(file, L"Out")->Link(n.Input(mixer, L"In2"));
  n.Output(mixer, L"Out")->Link(n.Input(writer, L"In"));
  file->DrawGraph();
  const std::vector<std::string> expected = {
      "  X File  ", "  v Out  ", "  |  ", "  ^ In2  ", "  X Mixer  ", "  v Out  ", "  |  ", "  ^ In  ", "  X Writer  ",
  };
  EXPECT_EQ(expected, Rows(log));
  EXPECT_EQ(-1, camera->Level());
}

// The path through Delay is four rows longer, so Mix ends at level 8; In1 stays in column 0 and is
// kept joined by '|' rows.
TEST(GraphVisTest, ChildPlacedAboveANewParentMovesBelowIt) {
  // Split.A feeds Mix directly, Split.B through Delay: Mix goes below the longer path, and its
  // first input pin follows it down.
  LogCapture log;
  Nodes n;
  FilterNode* split = n.Filter(L"Split");
  FilterNode* delay = n.Filter(L"Delay");
  FilterNode* mix = n.Filter(L"Mix");
  n.Output(split, L"A")->Link(n.Input(mix, L"In1"));
  n.Output(split, L"B")->Link(n.Input(delay, L"In"));
  n.Output(delay, L"Out")->Link(n.Input(mix, L"In2"));
  split->DrawGraph();
  const std::vector<std::string> expected = {
      "  X Split  ",
      "  v A   v B  ",
      "  |     |  ",
      "  |     ^ In  ",
      "  |     X Delay  ",
      "  |     v Out  ",
      "  |     |  ",
      "  ^ In1 ^ In2  ",
      "  X Mix / ",
  };
  EXPECT_EQ(expected, Rows(log));
}

// A node whose column can be set, to see the connectors of GetText.
struct Placed : GraphNode {
  explicit Placed(const wchar_t* name, int at) : GraphNode(name) { column = at; }
  void Child(Placed* child) { children.push_back(child); }
  void Parent(Placed* parent) { AddParent(parent); }
};

// The node text is "X N ", which covers columns 0 to 3; a child further right adds '-' up to a
// '\', and a parent adds a '/'. For children at 5 and 8 and parents at 6 and 8, that gives "-\/-<"
// in columns 4 to 8.
TEST(GraphVisTest, TextReachesToTheRightmostNeighbour) {
  struct Row {
    const char* label;
    int nodeColumn;
    std::vector<int> children, parents;
    const wchar_t* text;
  } rows[] = {
      {"neighbours under the text: no extension", 0, {0, 2}, {1}, L"X N "},
      {"a child to the right: '-' up to '\\'", 0, {0, 7}, {}, L"X N ---\\"},
      {"a parent to the right: '/'", 0, {}, {6}, L"X N --/"},
      {"child and parent in one column: '<'", 0, {5, 8}, {6, 8}, L"X N -\\/-<"},
      {"neighbours left of the node are ignored", 10, {0, 9}, {3}, L"X N "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Placed node(L"N", row.nodeColumn);
    std::vector<std::unique_ptr<Placed>> others;
    for (int at : row.children) node.Child(others.emplace_back(std::make_unique<Placed>(L"c", at)).get());
    for (int at : row.parents) node.Parent(others.emplace_back(std::make_unique<Placed>(L"p", at)).get());
    EXPECT_EQ(std::wstring(row.text), node.GetText(false));
    // The extension stays: a second drawing gives the same text.
    EXPECT_EQ(std::wstring(row.text), node.GetText(true));
  }
}

// 300 n's plus "X " are cut to 255 characters, and a child at column 400 cannot stretch the text
// beyond 255; an empty name shows as "? ".
TEST(GraphVisTest, TextIsCutAt255Characters) {
  const std::wstring longName(300, L'n');
  Placed node(longName.c_str(), 0);
  EXPECT_EQ(255u, std::wstring(node.Text()).size());
  Placed far(L"far", 400);
  node.Child(&far);
  EXPECT_EQ(255u, std::wstring(node.GetText(false)).size());
  EXPECT_EQ(L"? ", std::wstring(Placed(L"", 0).Text()));
}

// "left text" covers columns 0 to 8, and "right" at column 6 overwrites from there, giving "left
// tright "; Render empties the row, so the next call gives just " ".
TEST(GraphVisTest, RowsSortTextsByColumnAndLetTheRightOneOverwrite) {
  RenderRow row;
  row.Add(L"right", 6);
  row.Add(L"left text", 0);
  EXPECT_EQ(L"left tright ", row.Render());
  EXPECT_EQ(L" ", row.Render());  // the entries were cleared

  // A 5000-character text at column 10 is cut to kLineSize - 1 characters, 10 spaces then w's,
  // with no trailing space.
  const std::wstring wide(5000, L'w');
  row.Add(wide.c_str(), 10);
  const std::wstring cut = row.Render();
  EXPECT_EQ(RenderRow::kLineSize - 1, cut.size());
  EXPECT_EQ(std::wstring(10, L' ') + std::wstring(RenderRow::kLineSize - 11, L'w'), cut);
}

}  // namespace
