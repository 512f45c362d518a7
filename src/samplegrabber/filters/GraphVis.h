// Text drawing of a filter graph: nodes for filters, pins and the links between them, laid out in
// rows and columns and written into the log one row per line.
//
// The node graph runs downstream: a filter node is the parent of its output pin nodes, an output
// pin node the parent of the input pin nodes it feeds, an input pin node the parent of its filter
// node. Drawn below a source filter, each filter shows as "X name", an output pin as "v name
// types", an input pin as "^ name types" right above its filter, and the rows between an output
// pin and a deeper input pin hold "|".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GraphNode {
 public:
  static constexpr int kTextSize = 256;

  // Text "? " + name + " " ("? " for an empty name), at most 255 characters.
  explicit GraphNode(const std::wstring& name);
  virtual ~GraphNode() = default;
  GraphNode(const GraphNode&) = delete;
  GraphNode& operator=(const GraphNode&) = delete;

  // The character that replaces the first text character; found: the node was also drawn in the
  // previous row.
  virtual wchar_t Symbol(bool found) const { return L'X'; }
  // Adds the nodes of this subtree that lie in the row.
  virtual void Collect(int row, std::vector<GraphNode*>& list);
  // Final placement after the layout, children placed deeper first.
  virtual void Finalize();
  // Rows between this node and its children.
  virtual int Step() const { return 1; }

  // Places the subtree (see the drawing rules in the source) and returns its width in columns.
  int Layout(int column, int level, GraphNode* caller);
  // The text as drawn: the symbol first, extended with connectors to the columns of the children
  // and parents to its right. The extension stays in the text.
  const wchar_t* GetText(bool found);

  void AddChild(GraphNode* child) { children.push_back(child); }
  // A parent is recorded once.
  void AddParent(GraphNode* parent);

  const wchar_t* Text() const { return text; }
  int Level() const { return level; }
  int Column() const { return column; }
  int Width() const { return width; }

 protected:
  wchar_t text[kTextSize];
  int32_t level = -1;  // -1: not placed; compared as unsigned, so unplaced is deepest
  int32_t width = 0;
  int32_t column = 0;
  std::vector<GraphNode*> children;  // downstream, in the order added; may repeat
  std::vector<GraphNode*> parents;   // upstream, each once
};

// The "|" drawn in the rows between a pin and a deeper child.
class LinkNode : public GraphNode {
 public:
  LinkNode() : GraphNode(L"") {}
  wchar_t Symbol(bool found) const override { return L'|'; }
  void PlaceAt(int pinColumn) { column = pinColumn; }
};

class PinNode : public GraphNode {
 public:
  using GraphNode::GraphNode;
  // For a child more than one row away, the rows in between get this pin's link node.
  void Collect(int row, std::vector<GraphNode*>& list) override;
  // This output pin feeds the input pin.
  void Link(PinNode* input);

 protected:
  LinkNode link;
};

class InputPinNode : public PinNode {
 public:
  using PinNode::PinNode;
  wchar_t Symbol(bool found) const override { return found ? L'v' : L'^'; }
  // Moves to the row just above its first child, its filter.
  void Finalize() override;
};

class OutputPinNode : public PinNode {
 public:
  using PinNode::PinNode;
  wchar_t Symbol(bool found) const override { return found ? L'^' : L'v'; }
  int Step() const override { return 2; }
};

class FilterNode : public GraphNode {
 public:
  using GraphNode::GraphNode;
  // The pin becomes this filter's parent.
  void AddInputPin(InputPinNode* pin);
  // The pin becomes this filter's child.
  void AddOutputPin(OutputPinNode* pin);
  bool HasInputPins() const { return !inputPins.empty(); }
  // Lays out and draws the graph below this node, one LL_Info log line per row.
  void DrawGraph();

 private:
  std::vector<InputPinNode*> inputPins;
  std::vector<OutputPinNode*> outputPins;
};

// One row of the drawing: texts at their columns.
class RenderRow {
 public:
  static constexpr size_t kLineSize = 4096;

  void Add(const wchar_t* text, int column) { entries.push_back({text, column}); }
  // The row as one line: the texts sorted by column, a text further right overwriting the end of
  // the one on its left, blanks between, one blank at the end; cut at 4095 characters. Clears
  // the entries.
  std::wstring Render();
  // Renders and logs the line as "  %s".
  void Log();

 private:
  struct Entry {
    std::wstring text;
    int column;
  };
  std::vector<Entry> entries;
};
