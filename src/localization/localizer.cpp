#include "localization/localizer.hpp"

namespace tessaria {

std::string localizedString(std::string_view key, const std::vector<FormatArgument>& arguments,
                            std::string_view languageCode) {
  (void)arguments;
  (void)languageCode;
  return std::string(key);
}

std::string localizedText(const Error& error, std::string_view languageCode) {
  return localizedString(error.key(), error.arguments(), languageCode);
}

}  // namespace tessaria
