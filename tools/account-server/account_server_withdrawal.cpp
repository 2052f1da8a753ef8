// The web site's export-owner check of the device-model export: a withdrawal e-mail's export code
// ("<uuid>.<43 base64url characters>") names the account whose models may be exported. Codes are
// kept as digests for fifteen minutes; with the test endpoints, POST /test/withdrawal/export-code
// issues one for an address, as the withdrawal mail would carry it.
#include <exception>
#include <nlohmann/json.hpp>

#include "server_crypto.hpp"
#include "server_internal.hpp"

namespace Tessaria::StandIn {
namespace {

using json = nlohmann::json;

constexpr double kExportCodeSeconds = 15 * 60;

// One request under the state's lock; API errors answer as such, anything else as a 500.
template <typename Handler>
httplib::Server::Handler locked(AccountServer::State& state, Handler handler) {
  return [&state, handler](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(state.mutex);
    try {
      handler(request, response);
    } catch (const ApiError& error) {
      sendApiError(response, error);
    } catch (const std::exception&) {
      sendApiError(response, {500, "Internal server error.", std::nullopt});
    }
  };
}

bool isCodeSecret(std::string_view text) {
  if (text.size() != 43) return false;
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void AccountServer::State::registerWithdrawalRoutes() {
  db.executeScript(R"sql(
CREATE TABLE IF NOT EXISTS export_codes(
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  expires_at REAL NOT NULL
);
)sql");

  server->Post("/account/withdrawal/export-owner",
               locked(*this, [this](const httplib::Request& request, httplib::Response& response) {
                 const json body = requestObject(request);
                 const std::string token = requiredString(body, "token", 256);
                 const std::size_t dot = token.find('.');
                 if (dot != 36 || !isCodeSecret(token.substr(dot + 1))) {
                   throw ApiError{400, "The export code is malformed.", "invalid_request"};
                 }
                 SQLiteStatement find(db,
                                      "SELECT user_id, expires_at FROM export_codes WHERE digest = ?1");
                 find.bind(tokenDigest(token));
                 if (!find.step()) throw ApiError{404, "Unknown export code.", "not_found"};
                 if (find.real(1) <= now()) throw ApiError{410, "The export code has expired.", "expired"};
                 sendJson(response, 200, {{"ownerID", find.text(0)}});
               }));

  if (!options.testEndpoints) return;
  server->Post("/test/withdrawal/export-code",
               locked(*this, [this](const httplib::Request& request, httplib::Response& response) {
                 const json body = requestObject(request);
                 const auto account = accountByEmail(normalisedEmail(requiredString(body, "email")));
                 if (!account) throw ApiError{404, "No account with that address.", "not_found"};
                 const std::string code = randomUUID() + "." + randomToken(32);
                 SQLiteStatement insert(
                     db, "INSERT INTO export_codes(digest, user_id, expires_at) VALUES (?1, ?2, ?3)");
                 insert.bind(tokenDigest(code), account->userID, now() + kExportCodeSeconds);
                 insert.step();
                 sendJson(response, 200,
                          {{"code", code},
                           {"link", rootURL() + "/account/withdrawal/access#" + code},
                           {"ownerID", account->userID}});
               }));
}

}  // namespace Tessaria::StandIn
