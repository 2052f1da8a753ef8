/*
 * Holds drafts in one map in memory, keyed by kind and item. Each KeptDraft is listed in a set
 * while it lives, and stores what its reading function returns when it is renamed, destroyed or
 * reached by keepAll(). The clearings count noted in name() ties it to the time before the next
 * clear().
 */
#include "core/drafts.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace Tessaria {

bool Draft::isEmpty() const {
  return !state.has_value() &&
         std::all_of(texts.begin(), texts.end(), [](const auto& text) { return text.second.empty(); }) &&
         std::all_of(lists.begin(), lists.end(), [](const auto& list) { return list.second.empty(); });
}

std::string Draft::text(const std::string& name) const {
  const auto found = texts.find(name);
  return found != texts.end() ? found->second : std::string();
}

Drafts& Drafts::ofRun() {
  static Drafts drafts;
  return drafts;
}

void Drafts::keep(std::string_view kind, std::string_view item, Draft draft) {
  std::pair<std::string, std::string> key(kind, item);
  if (draft.isEmpty()) {
    drafts_.erase(key);
    return;
  }
  drafts_.insert_or_assign(std::move(key), std::move(draft));
}

const Draft* Drafts::find(std::string_view kind, std::string_view item) const {
  const auto found = drafts_.find(std::pair<std::string, std::string>(kind, item));
  return found != drafts_.end() ? &found->second : nullptr;
}

void Drafts::discard(std::string_view kind, std::string_view item) {
  drafts_.erase(std::pair<std::string, std::string>(kind, item));
}

namespace {

// The screens' keepings of the moment, on the one thread the views run on.
std::set<const KeptDraft*>& liveKeepings() {
  static std::set<const KeptDraft*> keepings;
  return keepings;
}

}  // namespace

KeptDraft::KeptDraft() { liveKeepings().insert(this); }

KeptDraft::~KeptDraft() {
  liveKeepings().erase(this);
  // The reading function runs here, so whatever it uses must still be alive when this member is
  // destroyed.
  keep();
}

void KeptDraft::keepAll() {
  for (const KeptDraft* kept : liveKeepings()) kept->keep();
}

const Draft* KeptDraft::name(std::string kind, std::string item, std::function<std::optional<Draft>()> read) {
  // Must come before the fields change, as it stores under the old kind and item.
  keep();
  kind_ = std::move(kind);
  item_ = std::move(item);
  read_ = std::move(read);
  clearings_ = Drafts::ofRun().clearings();
  discarded_ = false;
  // Points into the map, so it holds only until that entry is erased.
  return Drafts::ofRun().find(kind_, item_);
}

void KeptDraft::keep() const {
  if (!read_ || discarded_ || clearings_ != Drafts::ofRun().clearings()) return;
  // No value leaves the earlier draft alone, while an empty Draft erases it.
  if (std::optional<Draft> draft = read_()) Drafts::ofRun().keep(kind_, item_, std::move(*draft));
}

void KeptDraft::discard() {
  // After a clear() the same key may hold a newer draft, which is left alone.
  if (read_ && clearings_ == Drafts::ofRun().clearings()) Drafts::ofRun().discard(kind_, item_);
  discarded_ = true;
}

}  // namespace Tessaria
