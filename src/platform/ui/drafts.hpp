// A view's named fields as a draft (core/drafts.hpp) and back: line and text edits give their
// text, check boxes their tick, pickers their item's text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/drafts.hpp"

class QWidget;

namespace Tessaria::UI {

using DraftFields = std::vector<std::pair<std::string, QWidget*>>;

Draft draftOf(const DraftFields& fields);
// Writes the draft's values into the fields that differ, as typing would (the view's own
// handlers hear them); read-only and disabled fields stay as they are.
void restoreDraft(const Draft& draft, const DraftFields& fields);

// Both by kind and item, in the run's drafts: keeps what the fields hold; gives back the kept
// draft (true when there was one).
void keepDraft(std::string_view kind, std::string_view item, const DraftFields& fields);
bool restoreDraft(std::string_view kind, std::string_view item, const DraftFields& fields);

}  // namespace Tessaria::UI
