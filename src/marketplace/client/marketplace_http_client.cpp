/*
 * Builds each marketplace request, sends it once through the transport and turns the reply into
 * JSON or a ClientError. sendJSON and fetchJSON both take their request from makeRequest, which
 * decides whether a session token may go along, and hand it to sendAndDecode. There validate must
 * accept the status before the body is decoded, so a refusal never reaches a caller as data. The
 * remaining functions word errors for display and encode identifiers for paths.
 */
#include "marketplace/client/marketplace_http_client.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

// A failed reply's text is shown in an alert: a line, never a page.
constexpr std::size_t maximumErrorTextBytes = 300;

// A first visible "<" is enough; otherwise a page tag is looked for, which catches a page with
// stray text in front of it. The search lowers a copy of at most 4096 bytes, so a large body costs
// little.
bool looksLikeMarkup(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '<') return true;
  std::string lowered(body.substr(0, 4096));
  for (char& c : lowered) c = asciiLower(c);
  return lowered.find("<html") != std::string::npos || lowered.find("<body") != std::string::npos ||
         lowered.find("<!doctype") != std::string::npos;
}

// A value of another type, such as a number or null, counts as absent instead of throwing.
std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string ClientError::description(std::string_view code) const {
  const auto text = [code](std::string_view key) { return localizedString(key, {}, code); };
  switch (kind_) {
    case Kind::serverError:
      // A localized error leaves message_ empty, so the key has to be tried first.
      return textKey_.empty() ? message_ : text(textKey_);
    case Kind::missingConfiguration:
      return text("market.client.missingConfiguration");
    case Kind::missingSession:
      return text("market.client.missingSession");
    case Kind::invalidResponse:
      return text("market.client.invalidResponse");
    case Kind::favoritesUnavailable:
      return text("market.client.favoritesUnavailable");
    case Kind::supportReplyAccepted:
      return text("market.client.replyAccepted");
    case Kind::modelContentLocked:
      return text("market.edit.contentLocked");
    case Kind::publisherBlocked:
      return text("market.detail.loadError");
    case Kind::noticeUndecided:
      return text("market.client.noticeUndecided");
    case Kind::noticeDecided:
      return text("market.client.noticeDecided");
  }
  // Reached only when kind_ matches no case. Without a default label, compilers can warn about a
  // new Kind that is not handled above.
  return message_;
}

std::optional<MarketplaceHTTPClient::ServerErrorResponse>
MarketplaceHTTPClient::ServerErrorResponse::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const std::optional<std::string> error = optionalText(json, "error");
  if (!error) return std::nullopt;
  return ServerErrorResponse{*error, optionalText(json, "code"), optionalText(json, "action"),
                             optionalText(json, "uploadSuspendedUntil")};
}

// Encodes byte by byte: "a/b.c" becomes "a%2Fb%2Ec". Call it once per identifier, because a "%" is
// encoded too and a second pass would change the result.
std::string MarketplaceHTTPClient::pathSegment(std::string_view identifier) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(identifier.size());
  for (const char c : identifier) {
    // A plain char may be negative, which would be invalid for isalnum and a wrong index into hex.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte < 0x80 && std::isalnum(byte) != 0) || c == '-' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

std::string MarketplaceHTTPClient::shortErrorText(std::string_view body, long status) {
  const std::string fallback = "HTTP " + std::to_string(status);
  // The loop below steps by whole characters, so the body must be known to be valid UTF-8 first.
  if (!isValidUTF8(body) || looksLikeMarkup(body)) return fallback;
  std::string text;
  bool cut = false;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t length = validUTF8Length(body, at);
    const auto byte = static_cast<unsigned char>(body[at]);
    // Control characters and runs of white space become one space.
    if (length == 1 && (byte < 0x20 || byte == 0x7F || byte == ' ')) {
      // Leading space is dropped and "a\r\n b" becomes "a b". A space added when the text is
      // already full is removed again after the loop.
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      // Checked before appending, so a character is never split: with 299 bytes held, a two-byte
      // character ends the text at 299.
      if (text.size() + length > maximumErrorTextBytes) {
        cut = true;
        break;
      }
      text.append(body.substr(at, length));
    }
    at += length;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return fallback;
  // Added on top of the limit, so the result can be slightly longer than maximumErrorTextBytes.
  if (cut) text += "\u2026";
  return text;
}

bool MarketplaceHTTPClient::mayCarrySessionToken(const MarketplaceAPIConfiguration& configuration,
                                                 std::string_view url) {
  const std::optional<std::string> base = configuration.baseURLValue();
  if (!base) return false;
  const std::optional<URLParts> origin = splitURL(*base);
  const std::optional<URLParts> target = splitURL(url);
  if (!origin || !target) return false;
  // 443 is the right default because both schemes must be https: a base without a port matches a
  // target with ":443".
  const auto portOf = [](const URLParts& parts) { return parts.port.value_or(443); };
  return origin->scheme == "https" && target->scheme == "https" &&
         asciiLowercased(origin->host) == asciiLowercased(target->host) &&
         portOf(*origin) == portOf(*target);
}

// The transport is shared with its other owners and must not be null, since sending dereferences
// it unchecked.
MarketplaceHTTPClient::MarketplaceHTTPClient(MarketplaceAPIConfiguration configuration,
                                             std::shared_ptr<HTTPTransport> transport)
    : configuration_(std::move(configuration)), transport_(std::move(transport)) {}

HTTPRequest MarketplaceHTTPClient::makeRequest(std::string_view path, std::string_view method,
                                               const QueryItems& query,
                                               const std::optional<std::string>& token) const {
  std::optional<std::string> url = apiRequestURL(configuration_, path);
  if (!url) throw ClientError(ClientError::Kind::missingConfiguration);
  if (!query.empty()) url->append("?").append(encodeQuery(query));
  // No token means an anonymous request; an empty one means a session was expected, so it fails
  // here instead of going out unsigned.
  if (token && token->empty()) throw ClientError(ClientError::Kind::missingSession);
  // Tested on the finished address, so whatever the path contributed is covered as well.
  if (token && !mayCarrySessionToken(configuration_, *url)) {
    throw ClientError(ClientError::Kind::missingConfiguration);
  }
  HTTPRequest request;
  request.method = std::string(method);
  request.url = std::move(*url);
  request.timeout = std::chrono::seconds(60);
  request.maxResponseBytes = maximumReplyBytes;
  request.headers = {{"Accept", "application/json"}};
  if (token) request.headers.emplace_back("X-Session-Token", *token);
  return request;
}

// The order of the checks matters: resource limits first, then refusals with their own kind, then
// the general serverError.
void MarketplaceHTTPClient::validate(const HTTPResponse& response, bool isModelUpload) {
  if (response.status >= 200 && response.status <= 299) return;
  // A match wins over the body: the server's text and code are not kept, and serverCode() stays
  // empty.
  if (std::optional<std::string_view> limit =
          MarketplaceResourceError::messageKey(response.status, response.body, isModelUpload)) {
    throw ClientError::localized(std::string(*limit), response.status);
  }
  std::optional<ServerErrorResponse> refused;
  try {
    // A body that cannot be parsed leaves refused empty and is then shown as plain text or as its
    // status.
    refused = ServerErrorResponse::fromJSON(parseJSONWithinDepth(response.body, maximumReplyDepth));
  } catch (...) {
  }
  if (!refused) {
    throw ClientError(ClientError::Kind::serverError,
                      shortErrorText(response.body, response.status), response.status);
  }
  // Status and code must both match; any other 404 goes on to the general error. An absent code
  // equals no text.
  if (response.status == 404 && refused->code == "publisher_blocked") {
    throw ClientError(ClientError::Kind::publisherBlocked, {}, response.status);
  }
  // The error text is accepted as well, so a 409 without this code is still recognised.
  if (response.status == 409 && (refused->code == "model_content_locked" ||
                                 refused->error == "Content is locked during moderation.")) {
    throw ClientError(ClientError::Kind::modelContentLocked, {}, response.status);
  }
  if (response.status == 409 && refused->code == "notice_undecided") {
    throw ClientError(ClientError::Kind::noticeUndecided, {}, response.status);
  }
  if (response.status == 409 && refused->code == "notice_decided") {
    throw ClientError(ClientError::Kind::noticeDecided, {}, response.status);
  }
  if (refused->code == "support_reply_accepted") {
    throw ClientError(ClientError::Kind::supportReplyAccepted, {}, response.status);
  }
  ClientError error(ClientError::Kind::serverError, shortErrorText(refused->error, response.status),
                    response.status, refused->code);
  // A missing date leaves the end unset; the suspension can still be recognised by serverCode().
  if (refused->code == uploadSuspendedCode) error.setUploadSuspendedUntil(parseDate(refused->uploadSuspendedUntil));
  throw error;
}

std::optional<SessionTime> MarketplaceHTTPClient::parseDate(
    const std::optional<std::string>& text) {
  return parseServerDate(text);
}

bool MarketplaceHTTPClient::isModelUpload(std::string_view path, std::string_view method) {
  return (path == "models" && method == "POST") || (path.ends_with("/mesh") && method == "PUT");
}

nlohmann::json MarketplaceHTTPClient::sendJSON(std::string_view path, std::string_view method,
                                               const QueryItems& query,
                                               const std::optional<std::string>& token,
                                               const nlohmann::json& body,
                                               std::stop_token stop) const {
  HTTPRequest request = makeRequest(path, method, query, token);
  request.headers.emplace_back("Content-Type", "application/json");
  // dump throws the JSON library's own exception, not a ClientError, when a string holds invalid
  // UTF-8.
  request.body = body.dump();
  const bool upload = isModelUpload(path, method);
  // Measures the serialized body, escapes included. Exactly the limit passes, and other requests
  // are not measured.
  if (upload && request.body.size() > MarketplaceUploadLimits::maximumUploadBodyBytes) {
    throw MarketplaceUploadLimits::Violation(MarketplaceUploadLimits::Violation::Kind::request);
  }
  return sendAndDecode(request, upload, stop);
}

nlohmann::json MarketplaceHTTPClient::fetchJSON(std::string_view path, std::string_view method,
                                                const QueryItems& query,
                                                const std::optional<std::string>& token,
                                                std::stop_token stop) const {
  return sendAndDecode(makeRequest(path, method, query, token), false, stop);
}

nlohmann::json MarketplaceHTTPClient::sendAndDecode(const HTTPRequest& request,
                                                    bool isModelUpload,
                                                    std::stop_token stop) const {
  // Outside the try, so a transport failure reaches the caller unchanged.
  const HTTPResponse response = transport_->send(request, stop);
  validate(response, isModelUpload);
  try {
    return parseJSONWithinDepth(response.body, maximumReplyDepth);
  } catch (...) {
    // Replaces whatever the parser threw; this error carries status 0 although a reply arrived.
    throw ClientError(ClientError::Kind::invalidResponse);
  }
}

}  // namespace Tessaria
