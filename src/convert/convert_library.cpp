/*
 * Sorts a stored exception by rethrowing it and catching it by type, as an exception_ptr cannot be
 * inspected directly. Neither function may be given a null pointer.
 */
#include "convert/convert_library.hpp"

#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace tessaria::convert {

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string describeError(const std::exception_ptr& error, std::string_view languageCode,
                          std::string_view fallbackKey) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& known) {
    return localizedText(known, languageCode);
  } catch (...) {
    // Anything that is not an Error gets the caller's fallback text.
    return localizedString(fallbackKey, {}, languageCode);
  }
}

}  // namespace tessaria::convert
