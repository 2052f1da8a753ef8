// The client's upload size rules and the hosting platform's resource-limit replies: the checks
// that stop an upload before it is sent, the error that carries each violation with its text,
// and the readable message of a reply that ran out of the server's resources. Every text says
// that the local model stays.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Tessaria {

namespace MarketplaceUploadLimits {

inline constexpr std::uint64_t maximumPacketBytes = 8'388'608;
inline constexpr std::uint64_t minimumPacketBytes = 9;
inline constexpr std::uint64_t maximumPacketRawBytes = 16'777'216;
inline constexpr std::uint64_t maximumPartBytes = 16'777'216;
inline constexpr std::uint64_t maximumBase64Bytes = 16'711'680;
inline constexpr std::uint64_t maximumUploadBodyBytes = 16'777'216;
inline constexpr std::uint64_t maximumArtifactBytes = 33'554'432;

class Violation : public std::exception {
 public:
  enum class Kind { previewMesh, meshComplexity, request, artifact };

  explicit Violation(Kind kind) : kind_(kind) {}
  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return "marketplace upload limit"; }
  // The localisation key of the violation's text.
  std::string_view key() const noexcept;
  // German for "de", English otherwise.
  std::string description(std::string_view languageCode) const;
  bool operator==(const Violation& other) const { return kind_ == other.kind_; }

 private:
  Kind kind_;
};

// 9 bytes to 8 MiB, the magic "TSF1", and a declared raw length of 1 byte to 16 MiB in the
// little-endian word after it; else Violation previewMesh.
void validatePacket(std::string_view packet);
// Each part at most 16 MiB, and their padded Base64 lengths together at most 16,711,680 bytes;
// else Violation request.
void checkRequestParts(std::span<const std::uint64_t> sizes);

}  // namespace MarketplaceUploadLimits

namespace MarketplaceResourceError {

// The localisation key of the text of a failed reply that the hosting platform gave up on (a
// problem document of its error 1102, or a 413 to an upload); none for any other reply, a 2xx one
// included.
std::optional<std::string_view> messageKey(long status, std::string_view body, bool isUpload);

}  // namespace MarketplaceResourceError

}  // namespace Tessaria
