/*
 * Guards uploads on the client's side and picks the message for a refusal. The checks throw a
 * Violation whose kind selects a text key, and the translation happens only when a description is
 * asked for. The last function applies the same wording to a server's reply, so a 413 on an upload
 * reads like a request refused locally.
 */
#include "marketplace/client/marketplace_upload_limits.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "localization/localizer.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {

namespace MarketplaceUploadLimits {

namespace {

// The texts of the violations, in the order of Violation::Kind.
constexpr std::string_view violationKeys[] = {
    "market.limits.previewTooLarge",
    "market.limits.previewTooComplex",
    "market.limits.uploadTooLarge",
    "market.limits.packageTooLarge",
};

}  // namespace

std::string_view Violation::key() const noexcept {
  // The kind is used directly as an index, so a new kind needs its text at the same position in
  // the table.
  return violationKeys[static_cast<std::size_t>(kind_)];
}

std::string Violation::description(std::string_view languageCode) const {
  return localizedString(key(), {}, languageCode);
}

// Checks size, marker and the length stated in the header, without unpacking the content.
void validatePacket(std::string_view packet) {
  const bool sized = packet.size() >= minimumPacketBytes && packet.size() <= maximumPacketBytes;
  if (!sized || !packet.starts_with("TSF1")) throw Violation(Violation::Kind::previewMesh);
  // Reads bytes 4 to 7, lowest first: 0, 1, 0, 0 gives 256. The cast to unsigned char stops bytes
  // above 127 from being sign-extended. The minimum packet size must stay at 8 or more for these
  // reads.
  std::uint32_t raw = 0;
  for (int i = 3; i >= 0; --i) {
    raw = (raw << 8) | static_cast<unsigned char>(packet[4 + static_cast<std::size_t>(i)]);
  }
  if (raw < 1 || raw > maximumPacketRawBytes) throw Violation(Violation::Kind::previewMesh);
}

void checkRequestParts(std::span<const std::uint64_t> sizes) {
  std::uint64_t budget = maximumBase64Bytes;
  for (const std::uint64_t size : sizes) {
    if (size > maximumPartBytes) throw Violation(Violation::Kind::request);
    // Base64 turns each started group of three bytes into four characters, so 7 bytes cost 12 and
    // an empty part nothing. Checking the part's size first keeps this sum from overflowing.
    const std::uint64_t encoded = 4 * ((size + 2) / 3);
    // Compared before subtracting, since the unsigned budget would otherwise wrap round. The parts
    // share one budget.
    if (encoded > budget) throw Violation(Violation::Kind::request);
    budget -= encoded;
  }
}

}  // namespace MarketplaceUploadLimits

namespace MarketplaceResourceError {

std::optional<std::string_view> messageKey(long status, std::string_view body, bool isUpload) {
  using MarketplaceUploadLimits::Violation;
  // Decided before the body is read, so an empty or unreadable body does not matter here. A 413 on
  // any other request goes on to the checks below.
  if (status == 413 && isUpload) return Violation(Violation::Kind::request).key();
  if (status >= 200 && status <= 299) return std::nullopt;
  nlohmann::json problem;
  try {
    problem = parseJSONWithinDepth(body, 16);
  } catch (...) {
    return std::nullopt;
  }
  if (!problem.is_object()) return std::nullopt;
  auto text = [&problem](const char* key) -> std::optional<std::string> {
    const auto found = problem.find(key);
    if (found == problem.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const std::optional<std::string> type = text("type");
  const std::optional<std::string> title = text("title");
  // Either field is enough; a missing or non-string one simply does not match.
  const bool limited = (type && type->ends_with("/error-1102/")) ||
                       (title && title->starts_with("Error 1102:"));
  if (!limited) return std::nullopt;
  return isUpload ? "market.limits.uploadResources" : "market.limits.requestResources";
}

}  // namespace MarketplaceResourceError

}  // namespace Tessaria
