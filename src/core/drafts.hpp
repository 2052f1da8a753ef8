// What was typed into a sheet, an editor or a reply that Escape, Back or a change of tab closed
// before it was sent or saved. The rule is one for every kind: such a close keeps the draft,
// under the kind of the sheet and the item it was open for, for the rest of the run; the same
// item's sheet opened again gives it back; Cancel discards it, and a send or save that went
// through clears it. The drafts live in memory only (a password typed into an editor among them,
// as the sign-in page keeps its own): nothing is written anywhere, and a change of the signed-in
// account forgets them all.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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
  // Forgets them all (another account signed in), and counts the forgetting.
  void clear() {
    drafts_.clear();
    ++clearings_;
  }
  // How often the drafts were forgotten: a screen opened before a forgetting keeps nothing after
  // it.
  std::uint64_t clearings() const { return clearings_; }

 private:
  std::map<std::pair<std::string, std::string>, Draft> drafts_;
  std::uint64_t clearings_ = 0;
};

// What a screen keeps of itself as its item's draft when it goes, however it goes: its host
// deletes it (Back, Escape, another tab or page, a close button, a rebuild for a switch of
// language or scheme). The screen names its item and how its draft is read once it can give
// one, and gives back what was kept; a screen named before the run's drafts were forgotten
// (another account) keeps nothing after. A member of the screen, which keeps as it goes.
class KeptDraft {
 public:
  KeptDraft();
  KeptDraft(const KeptDraft&) = delete;
  KeptDraft& operator=(const KeptDraft&) = delete;
  ~KeptDraft();

  // Every screen of the moment keeps what it holds: before a switch of language or scheme
  // builds the screens again (their successors take it up while they still wait for deletion).
  static void keepAll();

  // Keeps what was named before, then names the item and the reading of its draft (none: the
  // draft kept before stays as it is); the item's kept draft, none when there is none.
  const Draft* name(std::string kind, std::string item, std::function<std::optional<Draft>()> read);
  // Keeps what the screen holds now (nothing once discarded or unnamed).
  void keep() const;
  // Cancel, or what went out closed the screen: the item's draft is thrown away and the screen
  // keeps nothing more.
  void discard();
  const std::string& kind() const { return kind_; }
  const std::string& item() const { return item_; }

 private:
  std::string kind_;
  std::string item_;
  std::function<std::optional<Draft>()> read_;
  std::uint64_t clearings_ = 0;
  bool discarded_ = false;
};

}  // namespace Tessaria
