// Replies of the marketplace API, as the client's send gets them from the transport: a 2xx reply
// gives its JSON or "could not be read", any other reply the client's error, whose text shown to
// the user is UTF-8 in both languages. A reply's JSON read as the user, statistics and support
// records is read or refused, never more.
//
// The input is sections (fuzz_sections.hpp): a header "STATUS" or "STATUS upload" and the body.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json_coding.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace {

using namespace Tessaria;

// Each reader of the administration's records reads the JSON or refuses it with its error.
void readRecords(const nlohmann::json& json) {
  const auto attempt = [&json](auto read) {
    try {
      read(json);
    } catch (const JSONDecodingError&) {
    }
  };
  attempt([](const nlohmann::json& j) { (void)userProfileFromJson(j); });
  attempt([](const nlohmann::json& j) { (void)userSearchPageFromJson(j); });
  attempt([](const nlohmann::json& j) { (void)adminStatisticsFromJson(j); });
  attempt([](const nlohmann::json& j) { (void)supportRequestPageFromJson(j); });
  attempt([](const nlohmann::json& j) { (void)MarketplaceSupportSenderPage::fromJson(j); });
  attempt([](const nlohmann::json& j) { (void)BlockedPublisherPage::fromJson(j); });
}

class CannedTransport final : public HTTPTransport {
 public:
  HTTPResponse response;
  HTTPResponse send(const HTTPRequest&, std::stop_token) override { return response; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Client = MarketplaceHTTPClient;
  static const auto transport = std::make_shared<CannedTransport>();
  static const Client client(
      [] {
        MarketplaceAPIConfiguration configuration;
        configuration.baseURL = "https://api.example.test";
        return configuration;
      }(),
      transport);
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 4)) {
    const std::string_view header = section.header;
    long status = 200;
    std::from_chars(header.data(), header.data() + header.size(), status);
    const bool upload = header.ends_with(" upload");
    transport->response = HTTPResponse{status, {}, std::string(section.content)};
    const bool success = status >= 200 && status <= 299;
    try {
      if (upload) {
        (void)client.sendJSON("models", "POST", {}, "token", nlohmann::json::object());
      } else {
        readRecords(client.fetchJSON("models/mine", "GET", {{"page", "1"}}, "token"));
      }
      Fuzz::require(success, "only a 2xx reply gives its JSON");
    } catch (const Client::ClientError& error) {
      Fuzz::require(!success || error.kind() == Client::ClientError::Kind::invalidResponse,
                    "a 2xx reply fails only as unreadable");
      Fuzz::require(isValidUTF8(error.description("en")) && isValidUTF8(error.description("de")),
                    "the error's text is UTF-8");
    }
  }
  return 0;
}
