// What a screen reader is told about a widget: its accessibility tree as lines of text, one per
// object ("list 'My Models'", then "  list item 'Castle' (Delete Castle) selected focused"), for
// tests to compare and to write beside a screen's snapshot.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <cstdio>
#include <QWidget>
#include <string>
#include <vector>

#include "support/snapshots.hpp"

namespace Tessaria::TestingSupport {

inline std::string accessibleRoleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::List: return "list";
    case QAccessible::ListItem: return "list item";
    case QAccessible::Table: return "table";
    case QAccessible::Cell: return "cell";
    case QAccessible::PushButton: return "push button";
    case QAccessible::StaticText: return "text";
    case QAccessible::ScrollBar: return "scroll bar";
    case QAccessible::Client: return "client";
    default: return "role " + std::to_string(static_cast<int>(role));
  }
}

inline void appendAccessibleTree(QAccessibleInterface* node, int depth, int maxDepth,
                                 std::vector<std::string>& lines) {
  if (node == nullptr || !node->isValid()) return;
  const QAccessible::State state = node->state();
  if (state.invisible && depth > 0) return;
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += accessibleRoleName(node->role());
  line += " '" + node->text(QAccessible::Name).toStdString() + "'";
  const std::string description = node->text(QAccessible::Description).toStdString();
  if (!description.empty()) line += " (" + description + ")";
  if (state.selected) line += " selected";
  if (state.focused) line += " focused";
  lines.push_back(line);
  if (depth >= maxDepth) return;
  for (int i = 0; i < node->childCount(); ++i) appendAccessibleTree(node->child(i), depth + 1, maxDepth, lines);
}

// The visible part of the tree below `widget`, `maxDepth` levels deep.
inline std::vector<std::string> accessibleTree(QWidget& widget, int maxDepth = 2) {
  std::vector<std::string> lines;
  appendAccessibleTree(QAccessible::queryAccessibleInterface(&widget), 0, maxDepth, lines);
  return lines;
}

// Writes the tree as text beside the snapshots, when pictures are asked for.
inline void writeAccessibleTree(QWidget& widget, const std::string& name, int maxDepth = 2) {
  const auto file = snapshotFile(name);
  if (!file) return;
  std::string text;
  for (const std::string& line : accessibleTree(widget, maxDepth)) text += line + "\n";
  if (FILE* out = std::fopen(file->c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

}  // namespace Tessaria::TestingSupport
