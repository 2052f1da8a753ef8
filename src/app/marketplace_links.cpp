#include "app/marketplace_links.hpp"

#include <vector>

#include "core/ascii.hpp"
#include "importers/mesh/import_text.hpp"

namespace Tessaria {

namespace {

// Links are short; anything longer is not one of ours and is not parsed at all.
constexpr std::size_t maxLinkLength = 8192;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isThirtyTwoHexDigits(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

struct LinkParts {
  std::string_view host;
  std::string_view path;
};

// Splits "scheme://userinfo@host:port/path?query#fragment"; none without "//" authority.
std::optional<LinkParts> splitLink(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  std::string_view rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t pathStart = rest.find('/');
  std::string_view authority = rest.substr(0, pathStart);
  const std::string_view path =
      pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    // An IP literal is never the marketplace's host, but its colons are not a port.
    return LinkParts{authority.substr(0, authority.find(']') + 1), path};
  }
  return LinkParts{authority.substr(0, authority.find(':')), path};
}

// The path's pieces between slashes; empty pieces (doubled or trailing slashes) do not count.
std::vector<std::string_view> pathPieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

std::string_view modelIDCandidate(std::string_view slug) {
  std::string_view lastPiece;
  for (std::string_view rest = slug; !rest.empty();) {
    const std::size_t hyphen = rest.find('-');
    if (const std::string_view piece = rest.substr(0, hyphen); !piece.empty()) lastPiece = piece;
    if (hyphen == std::string_view::npos) break;
    rest.remove_prefix(hyphen + 1);
  }
  if (isThirtyTwoHexDigits(lastPiece)) return lastPiece;
  const std::size_t lastHyphen = slug.rfind('-');
  return lastHyphen == std::string_view::npos ? slug : slug.substr(lastHyphen + 1);
}

}  // namespace

std::optional<std::string> normalizedModelID(std::string_view text) {
  constexpr std::string_view whitespace = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(whitespace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(whitespace) - first + 1);
  if (!isThirtyTwoHexDigits(text)) return std::string(text);
  std::string id = asciiLowercased(text);
  for (const std::size_t at : {20, 16, 12, 8}) id.insert(at, 1, '-');
  return id;
}

std::string marketplaceWebHost(std::string_view webBase) {
  const std::optional<LinkParts> parts = splitLink(webBase.substr(0, maxLinkLength));
  if (!parts) return {};
  std::string host = asciiLowercased(parts->host);
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

namespace {

struct ModelLink {
  std::string host;
  std::string_view slug;
};

// The host (lower-cased, without "www.") and slug of a link whose path is "/3d-models/<slug>",
// on whatever host; none for any other link.
std::optional<ModelLink> modelLink(std::string_view url) {
  if (url.size() > maxLinkLength) return std::nullopt;
  const std::optional<LinkParts> parts = splitLink(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  std::string host = asciiLowercased(parts->host);
  if (host.starts_with("www.")) host.erase(0, 4);
  const std::vector<std::string_view> pieces = pathPieces(parts->path);
  if (pieces.size() != 2 || pieces[0] != "3d-models") return std::nullopt;
  return ModelLink{std::move(host), pieces[1]};
}

// The slug of a link on `webHost` whose path is "/3d-models/<slug>"; none for any other.
std::optional<std::string_view> modelSlug(std::string_view url, std::string_view webHost) {
  if (webHost.empty()) return std::nullopt;
  const std::optional<ModelLink> link = modelLink(url);
  if (!link || link->host != webHost) return std::nullopt;
  return link->slug;
}

std::optional<std::string> decodedModelID(std::string_view candidate) {
  const std::optional<std::string> decoded = percentDecoded(candidate);
  return normalizedModelID(decoded ? *decoded : std::string(candidate));
}

}  // namespace

std::optional<std::string> marketplaceModelIDFromURL(std::string_view url, std::string_view webHost) {
  const std::optional<std::string_view> slug = modelSlug(url, webHost);
  if (!slug) return std::nullopt;
  return decodedModelID(modelIDCandidate(*slug));
}

std::string otherMarketplaceHost(std::string_view url, std::string_view webHost) {
  std::optional<ModelLink> link = modelLink(url);
  if (!link || link->host == webHost) return {};
  return std::move(link->host);
}

std::vector<std::string> marketplaceModelIDReadings(std::string_view url, std::string_view webHost) {
  std::vector<std::string> readings;
  const std::optional<std::string_view> slug = modelSlug(url, webHost);
  if (!slug) return readings;
  const auto add = [&readings](std::string_view candidate) {
    std::optional<std::string> id = decodedModelID(candidate);
    if (!id || readings.size() >= maxModelIDReadings) return;
    for (const std::string& known : readings) {
      if (known == *id) return;
    }
    readings.push_back(std::move(*id));
  };
  const std::string_view first = modelIDCandidate(*slug);
  add(first);
  // A last piece of 32 hexadecimal digits is a whole id: it has no other reading.
  if (readings.empty() || isThirtyTwoHexDigits(first)) return readings;
  // The longer readings end where the first one does and start one hyphen further back each.
  std::size_t start = static_cast<std::size_t>(first.data() - slug->data());
  const std::size_t end = start + first.size();
  while (start > 0 && readings.size() < maxModelIDReadings) {
    const std::size_t hyphen = start >= 2 ? slug->rfind('-', start - 2) : std::string_view::npos;
    start = hyphen == std::string_view::npos ? 0 : hyphen + 1;
    add(slug->substr(start, end - start));
  }
  return readings;
}

}  // namespace Tessaria
