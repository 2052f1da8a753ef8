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
// handlers hear them); read-only fields stay as they are. A disabled field takes its draft (a
// closed case's locked composer shows the reply that was not sent).
void restoreDraft(const Draft& draft, const DraftFields& fields);

// Both by kind and item, in the run's drafts: keeps what the fields hold; gives back the kept
// draft (true when there was one).
void keepDraft(std::string_view kind, std::string_view item, const DraftFields& fields);
bool restoreDraft(std::string_view kind, std::string_view item, const DraftFields& fields);

// Names a screen's fields as what `kept` keeps for the item when the screen goes, and gives the
// item's draft back into them (true when there was one). Fields deleted before the screen leave
// the draft as it was kept before.
bool keepFields(KeptDraft& kept, std::string kind, std::string item, const DraftFields& fields);

}  // namespace Tessaria::UI
