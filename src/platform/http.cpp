/*
 * Sends one HTTPS request per call through libcurl, and splits and builds addresses and query
 * strings. A send checks the address with splitURL, fetches the table of libcurl functions, sets
 * up a handle of its own and blocks in perform. Meanwhile libcurl hands header lines, body pieces
 * and progress ticks to three callbacks, which share one Exchange on the sender's stack. A
 * callback can end the transfer only through its return value, so the two that enforce a size
 * budget also leave a flag there, which throwTransferError reads before it looks at libcurl's
 * code.
 */
#include "platform/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "platform/shared_library.hpp"

namespace Tessaria {

namespace {

// Headers of one reply, all lines together; more is a hostile server.
constexpr std::size_t maxHeaderBytes = 64u << 10;
// The system's authorities, read beside an extra authority file.
constexpr const char* systemCAPath = "/etc/ssl/certs";

// Cancelling shares the general "error.cancelled" key; the other kinds have keys under
// "error.http.". The return after the switch serves a value outside the enumeration.
std::string_view keyOf(HTTPError::Kind kind) {
  switch (kind) {
    case HTTPError::Kind::insecure:
      return "error.http.insecure";
    case HTTPError::Kind::badURL:
      return "error.http.badURL";
    case HTTPError::Kind::cannotConnect:
      return "error.http.cannotConnect";
    case HTTPError::Kind::timedOut:
      return "error.http.timedOut";
    case HTTPError::Kind::tooLarge:
      return "error.http.tooLarge";
    case HTTPError::Kind::cancelled:
      return "error.cancelled";
    case HTTPError::Kind::failed:
      return "error.http.failed";
  }
  return "error.http.failed";
}

// The sizes are compared first, as std::equal takes b to be as long as a. The casts matter because
// std::tolower is undefined for negative char values.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The functions of libcurl that a transfer calls, loaded with the library and set up at the first
// request (the start makes a transport but sends nothing before the window is up).
struct CurlFunctions {
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  decltype(&curl_easy_setopt) setOption = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) information = nullptr;
  decltype(&curl_easy_strerror) describe = nullptr;
  decltype(&curl_slist_append) appendToList = nullptr;
  decltype(&curl_slist_free_all) freeList = nullptr;
  // Empty when every function above is there and the library is set up.
  std::string failure;
};

const CurlFunctions& curlLibrary() {
  return loadedOnce<CurlFunctions>(
      "libcurl.so.4", [](SharedLibrary& library, CurlFunctions& table) {
        decltype(&curl_global_init) initialise = nullptr;
        library.bind(initialise, "curl_global_init");
        library.bind(table.init, "curl_easy_init");
        library.bind(table.cleanup, "curl_easy_cleanup");
        library.bind(table.setOption, "curl_easy_setopt");
        library.bind(table.perform, "curl_easy_perform");
        library.bind(table.information, "curl_easy_getinfo");
        library.bind(table.describe, "curl_easy_strerror");
        library.bind(table.appendToList, "curl_slist_append");
        library.bind(table.freeList, "curl_slist_free_all");
        // Set-up runs only once every function was found, since initialise may still be null after
        // a failed bind.
        if (library.failure().empty() && initialise(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
          table.failure = "libcurl.so.4: cannot be set up";
        }
      });
}

// The state of one transfer. libcurl holds plain pointers to it as the callbacks' user data, so it
// must stay where it is until perform returns.
struct Exchange {
  HTTPResponse response;
  std::size_t maxBody = 0;
  // Counts the header bytes of the whole transfer. It is not reset when a new status line clears
  // the headers, so interim replies use up the same budget.
  std::size_t headerBytes = 0;
  bool bodyTooLarge = false;
  bool headersTooLarge = false;
  std::stop_token stop;
};

// Checks the budget before appending, so the body never grows past maxBody. With maxBody 10 and 8
// bytes held, a piece of 3 sets the flag and is dropped, while a piece of 2 fits exactly.
// Returning fewer bytes than were offered makes libcurl end the transfer with a write error.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  if (exchange.response.body.size() + bytes > exchange.maxBody) {
    exchange.bodyTooLarge = true;
    return 0;
  }
  exchange.response.body.append(data, bytes);
  return bytes;
}

// libcurl calls this once for each complete header line, the status line and the blank last line
// included. Returning 0 ends the transfer as in writeBody; lines that are merely skipped must
// still report their full size.
std::size_t writeHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  exchange.headerBytes += bytes;
  if (exchange.headerBytes > maxHeaderBytes) {
    exchange.headersTooLarge = true;
    return 0;
  }
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line starts the headers of a new reply (after an interim 100 Continue).
  if (line.starts_with("HTTP/")) {
    exchange.response.headers.clear();
    return bytes;
  }
  const std::size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is passed over here.
  if (colon == std::string_view::npos) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  exchange.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return bytes;
}

// A value other than 0 makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which
// throwTransferError turns into the cancelled kind.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->stop.stop_requested() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curlLibrary().cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curlLibrary().freeList(list); }
};

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Gives -1 for a character that is no hex digit, so that percentDecode can tell a broken escape
// from the digit 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX into its byte, so %2F gives 2 * 16 + 15 = 47, a slash. A broken or cut-off escape such
// as %zz or a final %2 is copied as it stands.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Passes the two digits; the loop's own step passes the percent sign.
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The transfer's options: https only, verified, no redirects, the request's timeout, method and
// body, and the exchange's callbacks.
void setTransferOptions(const CurlFunctions& api, CURL* curl, const HTTPRequest& request,
                        const std::optional<std::filesystem::path>& extraCAFile,
                        Exchange& exchange) {
  api.setOption(curl, CURLOPT_URL, request.url.c_str());
  api.setOption(curl, CURLOPT_PROTOCOLS_STR, "https");
  api.setOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api.setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api.setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host asked for; VERIFYPEER alone checks
  // only the chain of authorities.
  api.setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // CAINFO replaces libcurl's default authority file, so the system's directory is named as well
  // to keep its authorities accepted beside the extra ones.
  if (extraCAFile) {
    api.setOption(curl, CURLOPT_CAINFO, extraCAFile->c_str());
    api.setOption(curl, CURLOPT_CAPATH, systemCAPath);
  }
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  api.setOption(curl, CURLOPT_NOSIGNAL, 1L);
  api.setOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  std::chrono::milliseconds connecting = request.timeout;
  if (request.idleTimeout) {
    // Below one byte a second for the idle time counts as a stalled transfer.
    const long idle = std::max<long>(1, static_cast<long>(request.idleTimeout->count()));
    api.setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.setOption(curl, CURLOPT_LOW_SPEED_TIME, idle);
    // Connecting gets the shorter of the two limits: with a timeout of 60000 ms and an idle time
    // of 1 s, it may take 1000 ms.
    connecting = std::min(connecting, std::chrono::milliseconds(std::chrono::seconds(idle)));
  }
  api.setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connecting.count()));
  api.setOption(curl, CURLOPT_WRITEFUNCTION, writeBody);
  api.setOption(curl, CURLOPT_WRITEDATA, &exchange);
  api.setOption(curl, CURLOPT_HEADERFUNCTION, writeHeader);
  api.setOption(curl, CURLOPT_HEADERDATA, &exchange);
  api.setOption(curl, CURLOPT_XFERINFOFUNCTION, progress);
  api.setOption(curl, CURLOPT_XFERINFODATA, &exchange);
  // Progress calls are off by default; without this line a stop request during the transfer would
  // go unnoticed.
  api.setOption(curl, CURLOPT_NOPROGRESS, 0L);
  api.setOption(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // A custom method changes only the word that is sent. Without NOBODY, libcurl would wait for the
  // body that a HEAD reply announces but does not carry.
  if (request.method == "HEAD") api.setOption(curl, CURLOPT_NOBODY, 1L);
  // These methods go through here even with an empty body, so that a length of 0 is sent. libcurl
  // does not copy POSTFIELDS, so the request must outlive perform; the explicit size lets the body
  // hold zero bytes.
  if (!request.body.empty() || request.method == "POST" || request.method == "PATCH" ||
      request.method == "PUT") {
    api.setOption(curl, CURLOPT_POSTFIELDS, request.body.data());
    api.setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
}

// The request's headers as a list for the transfer.
std::unique_ptr<curl_slist, ListDeleter> headerList(const CurlFunctions& api,
                                                    const HTTPRequest& request) {
  curl_slist* raw = nullptr;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // Append copies the line, so the temporary string may go at the end of each round.
    raw = api.appendToList(raw, line.c_str());
  }
  // No "Expect: 100-continue" wait before a body.
  raw = api.appendToList(raw, "Expect:");
  return std::unique_ptr<curl_slist, ListDeleter>(raw);
}

// The error of a failed transfer: a reply over budget, else by the transfer's code.
[[noreturn]] void throwTransferError(const CurlFunctions& api, CURLcode code,
                                     const Exchange& exchange) {
  const std::string detail = api.describe(code);
  // The flags come first because a refusal by writeBody or writeHeader reaches libcurl as a plain
  // write error, which the switch would report as failed.
  if (exchange.bodyTooLarge || exchange.headersTooLarge) {
    throw HTTPError(HTTPError::Kind::tooLarge, "reply over budget");
  }
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      throw HTTPError(HTTPError::Kind::timedOut, detail);
    case CURLE_ABORTED_BY_CALLBACK:
      throw HTTPError(HTTPError::Kind::cancelled, detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
      throw HTTPError(HTTPError::Kind::insecure, detail);
    case CURLE_URL_MALFORMAT:
      throw HTTPError(HTTPError::Kind::badURL, detail);
    // A refused certificate or a failed TLS handshake counts as not connecting, just like an
    // unknown host.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
      throw HTTPError(HTTPError::Kind::cannotConnect, detail);
    default:
      throw HTTPError(HTTPError::Kind::failed, detail);
  }
}

}  // namespace

// Gives a copy of the value. When a name occurs more than once, the earliest one received wins.
std::optional<std::string> HTTPResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

HTTPError::HTTPError(Kind kind, std::string detail)
    : Error(std::string(keyOf(kind))), kind_(kind), detail_(std::move(detail)) {}

CurlTransport::CurlTransport(Options options) : options_(std::move(options)) {}

// The checks run from cheap to costly: a bad address, another scheme or an earlier stop request
// throws before libcurl is loaded or anything is sent.
HTTPResponse CurlTransport::send(const HTTPRequest& request, std::stop_token stop) {
  const std::optional<URLParts> parts = splitURL(request.url);
  if (!parts) throw HTTPError(HTTPError::Kind::badURL, "unreadable address");
  if (parts->scheme != "https") throw HTTPError(HTTPError::Kind::insecure, "not https");
  if (stop.stop_requested()) throw HTTPError(HTTPError::Kind::cancelled, "cancelled");

  // Without libcurl the request fails like any transfer that cannot be made.
  const CurlFunctions& api = curlLibrary();
  if (!api.failure.empty()) throw HTTPError(HTTPError::Kind::failed, api.failure);
  const std::unique_ptr<CURL, CurlDeleter> handle(api.init());
  if (!handle) throw HTTPError(HTTPError::Kind::failed, "no handle");
  CURL* curl = handle.get();
  Exchange exchange;
  exchange.maxBody = request.maxResponseBytes;
  exchange.stop = stop;
  setTransferOptions(api, curl, request, options_.extraCAFile, exchange);
  // libcurl keeps only the pointer to this list, so the owner must live until perform has
  // returned.
  const std::unique_ptr<curl_slist, ListDeleter> headers = headerList(api, request);
  api.setOption(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = api.perform(curl);
  // A body cut short ends here too, so a partial reply is never returned. Statuses such as 404 are
  // no error to libcurl and pass on to the caller.
  if (code != CURLE_OK) throwTransferError(api, code, exchange);
  long status = 0;
  api.information(curl, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = status;
  // A member is not moved by a plain return, so the move is spelled out to spare a copy of the
  // body.
  return std::move(exchange.response);
}

// Works byte by byte: a space becomes %20 and a two-byte UTF-8 character becomes two escapes. The
// unsigned copy keeps both halves of the byte within 0 to 15 as indexes into digits.
std::string percentEncodeQueryValue(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (isUnreserved(c)) {
      out.push_back(raw);
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  for (const auto& [name, value] : items) {
    // Each item writes at least its "=", so the text is empty only before the first one, even when
    // names are empty.
    if (!out.empty()) out.push_back('&');
    out += percentEncodeQueryValue(name);
    out.push_back('=');
    out += percentEncodeQueryValue(value);
  }
  return out;
}

// Cuts the parts off in a fixed order: scheme, fragment, query, path, then port. The fragment goes
// before the query so that a "?" behind "#" starts no query, and the query goes before the path so
// that a "/" in it is not taken for the path's start.
std::optional<URLParts> splitURL(std::string_view url) {
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  URLParts parts;
  for (const char c : url.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0 && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  if (std::isalpha(static_cast<unsigned char>(parts.scheme.front())) == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash));
  // An address with user information before the host is refused as a whole.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  const std::size_t portColon = authority.rfind(':');
  if (portColon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    const std::string_view port = authority.substr(portColon + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so 12a fails on the end check; an
    // empty port fails with an error and 99999 on the range.
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      return std::nullopt;
    }
    parts.port = value;
    authority = authority.substr(0, portColon);
  }
  if (authority.empty()) return std::nullopt;
  parts.host = std::string(authority);
  return parts;
}

// Splits before decoding, so an escaped %26 or %3D stays inside its item. Only the first "="
// separates, so a=b=c has the value b=c. Empty items, as in a&&b, are dropped, while repeated
// names are all kept.
std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query) {
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const std::size_t equals = item.find('=');
    if (!item.empty()) {
      if (equals == std::string_view::npos) {
        items.emplace_back(percentDecode(item), std::nullopt);
      } else {
        items.emplace_back(percentDecode(item.substr(0, equals)),
                           percentDecode(item.substr(equals + 1)));
      }
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return items;
}

}  // namespace Tessaria
