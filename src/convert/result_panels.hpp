// The panels under the Convert tab's "Next step": the model panels with the large-file warning
// and the row that starts the setup page, the bundle and CAD notes, the unsupported-file panel
// and the empty state, plus the large-file warning the setup pages show and the move hint over
// 3D previews. They hold only what they are given and hand their one action to the caller.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "convert/upload_rules.hpp"
#include "platform/ui/preview_interaction_hint.hpp"

namespace Tessaria::Convert {

// The warning for a file over 100 MiB.
QWidget* makeLargeFileWarning(std::string_view languageCode, QWidget* parent);

// The panel of a selection (the empty state without one). `onContinue` is the start action of
// the model panels.
QWidget* makeResultPanel(const std::optional<UploadSelection>& selection,
                         std::string_view languageCode, std::function<void()> onContinue,
                         QWidget* parent);

// The move hint over 3D previews.
using UI::PreviewInteractionHint;

}  // namespace Tessaria::Convert
