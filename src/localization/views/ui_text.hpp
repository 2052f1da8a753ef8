// Localised texts as Qt strings, for the views: a key of the built-in tables in a language. The
// widget kit (platform/ui) stands below the texts and takes its words from the views that use it.
#pragma once

#include <QString>
#include <string_view>

#include "localization/localizer.hpp"

namespace Tessaria::UI {

inline QString localized(std::string_view key, std::string_view languageCode) {
  return QString::fromStdString(localizedString(key, {}, languageCode));
}

}  // namespace Tessaria::UI
