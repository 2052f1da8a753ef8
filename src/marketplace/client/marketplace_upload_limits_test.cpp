/*
 * Tables of boundary values pin the client's upload checks and its wording for replies that hit
 * the server's limits. The size cases build a packet or a list of part sizes and reduce the
 * outcome to pass or Violation, so a limit that moves by one byte shows up. The reply cases go on
 * from the message key through the localizer, which fixes the key and the text the user reads
 * together.
 */
#include "marketplace/client/marketplace_upload_limits.hpp"

#include <gtest/gtest.h>

#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using MarketplaceUploadLimits::Violation;

// Zero-filled bytes with the magic at 0 and rawLength as a little-endian word at 4: 100 is stored
// as 64 00 00 00 in hex. Both writes are clipped to size, so a packet too short for its header can
// be built as well.
std::string packet(std::size_t size, std::uint32_t rawLength, std::string_view magic = "TSF1") {
  std::string bytes(size, '\0');
  bytes.replace(0, std::min(magic.size(), size), magic.substr(0, std::min(magic.size(), size)));
  for (std::size_t i = 0; i < 4 && 4 + i < size; ++i) {
    bytes[4 + i] = static_cast<char>((rawLength >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// Only a Violation counts as a refusal, whatever its kind; another exception escapes and fails the
// test.
bool passes(const std::function<void()>& check) {
  try {
    check();
    return true;
  } catch (const Violation&) {
    return false;
  }
}

TEST(MarketplaceUploadLimitsTest, PacketsAndRequestPartsWithinTheirSizes) {
  struct PacketCase {
    std::size_t size;
    std::uint32_t raw;
    const char* magic;
    bool valid;
  };
  // The 8-byte packet has a complete, valid header, so the minimum size alone refuses it.
  const PacketCase packets[] = {
      {8'388'608, 100, "TSF1", true},  {8'388'609, 100, "TSF1", false},
      {8, 100, "TSF1", false},         {9, 100, "TSF1", true},
      {9, 0, "TSF1", false},           {9, 16'777'217, "TSF1", false},
      {9, 16'777'216, "TSF1", true},   {9, 100, "TSF2", false},
  };
  for (const PacketCase& c : packets) {
    EXPECT_EQ(passes([&] { MarketplaceUploadLimits::validatePacket(packet(c.size, c.raw, c.magic)); }),
              c.valid)
        << c.size << " " << c.raw << " " << c.magic;
  }
  struct PartsCase {
    std::vector<std::uint64_t> sizes;
    bool fit;
  };
  // 12,533,760 bytes are 4,177,920 groups of three and give exactly 16,711,680 Base64 characters;
  // one byte more starts a new group and gives 16,711,684. Three parts of 4,000,000 are padded
  // separately to 5,333,336 each, 16,000,008 together.
  const PartsCase parts[] = {{{12'533'760}, true},
                             {{12'533'761}, false},
                             {{16'777'217}, false},
                             {{4'000'000, 4'000'000, 4'000'000}, true},
                             {{}, true}};
  for (const PartsCase& c : parts) {
    EXPECT_EQ(passes([&] { MarketplaceUploadLimits::checkRequestParts(c.sizes); }), c.fit)
        << c.sizes.size();
  }
  EXPECT_EQ(Violation(Violation::Kind::artifact).description("de"),
            "Ein Minecraft-Paket ist zu groß zum Veröffentlichen (maximal 32 MiB je Paket). Dein "
            "lokales Modell bleibt erhalten.");
}

TEST(MarketplaceUploadLimitsTest, NamesResourceLimitRepliesOnly) {
  struct Case {
    long status;
    std::string body;
    bool upload;
    std::optional<std::string> message;
  };
  const std::string upload =
      "The server could not process the model within its resource limits. Please try a smaller "
      "conversion. Your local model is kept.";
  const std::string other =
      "The server could not process the request within its server resource limits. Please try "
      "again later.";
  const std::string title = R"({"title":"Error 1102: Worker exceeded resource limits"})";
  // The title in a 200 reply, or wrapped in an array, yields no message, and the 5,000 open braces
  // must end as no message rather than as a parse error.
  const Case cases[] = {
      {413, "", true,
       "This model is too large to publish (upload: maximum 16 MiB). Convert it again at a "
       "smaller block size. Your local model is kept."},
      {413, "", false, std::nullopt},
      {500, title, false, other},
      {500, title, true, upload},
      {200, title, false, std::nullopt},
      {500, R"({"type":"https://x/error-1102/","title":"Something else"})", false, other},
      {500, R"({"type":"https://x/error-500/","title":"Internal"})", false, std::nullopt},
      {500, R"({"title":5})", false, std::nullopt},
      {500, "[" + title + "]", false, std::nullopt},
      {500, std::string(5000, '{'), false, std::nullopt},
  };
  const auto message = [](long status, std::string_view body, bool upload,
                          std::string_view languageCode) -> std::optional<std::string> {
    const std::optional<std::string_view> key =
        MarketplaceResourceError::messageKey(status, body, upload);
    if (!key) return std::nullopt;
    return localizedString(*key, {}, languageCode);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(c.status, c.body, c.upload, "en"), c.message)
        << c.status << " " << c.body.substr(0, 40);
  }
  EXPECT_EQ(message(500, title, false, "de"),
            "Der Server konnte die Anfrage wegen einer Server-Ressourcenbegrenzung nicht "
            "verarbeiten. Bitte versuche es später erneut.");
}

}  // namespace
}  // namespace Tessaria
