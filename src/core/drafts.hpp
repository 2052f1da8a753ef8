// What was typed into a sheet, an editor or a reply that Escape, Back or a change of tab closed
// before it was sent or saved. The rule is one for every kind: such a close keeps the draft,
// under the kind of the sheet and the item it was open for, for the rest of the run; the same
// item's sheet opened again gives it back; Cancel discards it, and a send or save that went
// through clears it. The drafts live in memory only (a password typed into an editor among them,
// as the sign-in page keeps its own): nothing is written anywhere, and a change of the signed-in
// account forgets them all.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessaria {

// The values of one sheet's fields, by the names the sheet gives them.
struct Draft {
  std::map<std::string, std::string> texts;
  // Chosen items (a sheet's tags), in their order.
  std::map<std::string, std::vector<std::string>> lists;
  // A picker's chosen item by its text, and the ticks: alone they make no draft.
  std::map<std::string, std::string> choices;
  std::map<std::string, bool> ticks;
  // What else a sheet keeps of its own (an editor's chosen tags and cover), as it gives it.
  std::any state;
  // Holds no typed text, no chosen item and no state of its own: nothing worth keeping.
  bool isEmpty() const;
  // The text of a field; empty when the draft has none.
  std::string text(const std::string& name) const;
};

class Drafts {
 public:
  // The drafts of this run, shared by every view.
  static Drafts& ofRun();

  // Keeps `draft` for the item, in place of any before; an empty draft discards it.
  void keep(std::string_view kind, std::string_view item, Draft draft);
  // The kept draft of the item; none when there is none.
  const Draft* find(std::string_view kind, std::string_view item) const;
  void discard(std::string_view kind, std::string_view item);
  void clear() { drafts_.clear(); }

 private:
  std::map<std::pair<std::string, std::string>, Draft> drafts_;
};

}  // namespace Tessaria
