// The text drawing of a filter graph.
//
// Layout places every node in a row (level) and a column: children go one Step below their
// parent, side by side, each taking the width of its own subtree. A node reached again by another
// path keeps the place it has unless that place lies above the new parent; then it is moved down
// below the parent. Finalize then puts each input pin right above its filter, and the rows between
// an output pin and the input pin it feeds are bridged with the pin's link node.
#include "GraphVis.h"

#include <algorithm>
#include <cwchar>

#include "Log.h"
#include "Util.h"

namespace {

// Levels are compared as unsigned, so that an unplaced node (-1) lies below every row.
bool Deeper(int32_t a, int32_t b) { return static_cast<uint32_t>(a) > static_cast<uint32_t>(b); }

}  // namespace

// ---- GraphNode ---------------------------------------------------------------------------------

GraphNode::GraphNode(const std::wstring& name) {
  std::wstring initial = name.empty() ? std::wstring(L"? ") : L"? " + name + L" ";
  if (initial.size() > kTextSize - 1) initial.resize(kTextSize - 1);
  wmemcpy(text, initial.c_str(), initial.size() + 1);
}

void GraphNode::AddParent(GraphNode* parent) {
  if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
}

int GraphNode::Layout(int column, int level, GraphNode* caller) {
  if (this->level == -1) {
    this->level = level;
    this->column = column;
    // A child already placed above this node goes below it, and its own placed children at or
    // below its old row follow it by as many rows.
    for (GraphNode* child : children) {
      if (child == caller || !Deeper(this->level, child->level)) continue;
      const int32_t oldLevel = child->level;
      const int32_t moved = this->level + Step() - oldLevel;
      child->level += moved;
      for (GraphNode* grandChild : child->children) {
        if (grandChild->level != -1 && !Deeper(oldLevel, grandChild->level)) grandChild->level += moved;
      }
    }
  } else if (Deeper(level, this->level)) {
    return 0;
  }

  int sum = 0;
  for (GraphNode* child : children) sum += child->Layout(column + sum, level + Step(), this);
  width = std::max<int>(sum, static_cast<int>(wcslen(text)));
  if (caller == nullptr && column == 0 && level == 0) Finalize();
  return width;
}

void GraphNode::Finalize() {
  for (GraphNode* child : children) {
    if (Deeper(child->level, level)) child->Finalize();
  }
}

void GraphNode::Collect(int row, std::vector<GraphNode*>& list) {
  if (Deeper(level, row)) return;
  if (level == row) list.push_back(this);
  for (GraphNode* child : children) {
    if (Deeper(child->level, level)) child->Collect(row, list);
  }
}

const wchar_t* GraphNode::GetText(bool found) {
  text[0] = Symbol(found);
  const int length = static_cast<int>(wcslen(text));
  int needed = length;
  auto reach = [&](const GraphNode* other) {
    if (other->column >= column - 1) needed = std::max(needed, other->column - column + 1);
  };
  for (const GraphNode* child : children) reach(child);
  for (const GraphNode* parent : parents) reach(parent);
  needed = std::min(needed, kTextSize - 1);

  for (int at = length; at < needed; ++at) {
    const int atColumn = column + at;
    const bool parentHere = std::any_of(parents.begin(), parents.end(),
                                        [&](const GraphNode* p) { return p->column == atColumn; });
    const bool childHere = std::any_of(children.begin(), children.end(),
                                       [&](const GraphNode* c) { return c->column == atColumn; });
    text[at] = parentHere && childHere ? L'<' : parentHere ? L'/' : childHere ? L'\\' : L'-';
  }
  text[needed] = 0;
  return text;
}

// ---- Pins --------------------------------------------------------------------------------------

void PinNode::Collect(int row, std::vector<GraphNode*>& list) {
  if (Deeper(level, row)) return;
  if (level == row) list.push_back(this);
  for (GraphNode* child : children) {
    if (!Deeper(child->Level(), level)) continue;
    const bool farAway = Deeper(child->Level(), level + 1);
    if (farAway && row > level && Deeper(child->Level(), row)) {
      link.PlaceAt(column);
      list.push_back(&link);
    } else {
      child->Collect(row, list);
    }
  }
}

void PinNode::Link(PinNode* input) {
  AddChild(input);
  input->AddParent(this);
}

void InputPinNode::Finalize() {
  GraphNode::Finalize();
  if (!children.empty()) level = children.front()->Level() - 1;
}

// ---- Filters -----------------------------------------------------------------------------------

void FilterNode::AddInputPin(InputPinNode* pin) {
  inputPins.push_back(pin);
  AddParent(pin);
  pin->AddChild(this);
}

void FilterNode::AddOutputPin(OutputPinNode* pin) {
  outputPins.push_back(pin);
  AddChild(pin);
  pin->AddParent(this);
}

void FilterNode::DrawGraph() {
  Layout(0, 0, nullptr);
  RenderRow row;
  std::vector<GraphNode*> previous;
  for (int level = 0;; ++level) {
    std::vector<GraphNode*> current;
    Collect(level, current);
    if (current.empty()) break;
    for (GraphNode* node : current) {
      const bool found = std::find(previous.begin(), previous.end(), node) != previous.end();
      row.Add(node->GetText(found), node->Column());
    }
    row.Log();
    previous = std::move(current);
  }
}

// ---- RenderRow ---------------------------------------------------------------------------------

std::wstring RenderRow::Render() {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.column < b.column; });
  size_t end = 0;
  for (const Entry& entry : entries) end = std::max(end, static_cast<size_t>(entry.column) + entry.text.size());
  std::wstring line(std::min(end + 1, kLineSize - 1), L' ');
  for (const Entry& entry : entries) {
    const size_t at = static_cast<size_t>(entry.column);
    if (at >= line.size()) continue;
    line.replace(at, std::min(entry.text.size(), line.size() - at), entry.text, 0,
                 std::min(entry.text.size(), line.size() - at));
  }
  entries.clear();
  return line;
}

void RenderRow::Log() {
  const std::wstring line = Render();
  LOGI("  %s", Util::ApiStringToCp1251(line));
}
