#include "core/drafts.hpp"

#include <algorithm>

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

}  // namespace Tessaria
