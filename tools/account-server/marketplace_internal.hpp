// What the marketplace's routes share: who is asking, the model record, paging and the checks of
// query values and identifiers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server_internal.hpp"

namespace Tessaria::StandIn {

// The viewer of a marketplace request: nobody, or an account with its role ("standard", "guest"
// or "admin").
struct Viewer {
  std::optional<Account> account;
  bool signedIn() const { return account.has_value(); }
  bool isAdmin() const { return account && account->role == "admin"; }
  bool isGuest() const { return account && account->role == "guest"; }
  long long id() const { return account ? account->id : 0; }
};

// 401 without a session.
Account requireAccount(const Viewer& viewer);
// 401 without a session, 403 for a guest: liking, reporting, blocking and uploading need a member.
Account requireMember(const Viewer& viewer);
// 401 without a session, 403 for any other role than admin.
Account requireAdmin(const Viewer& viewer);

ApiError notFoundError(const char* what);
ApiError forbiddenError();

// A query item as a whole number in [minimum, maximum]; `fallback` when absent; 400 otherwise.
std::int64_t queryInteger(const httplib::Request& request, const char* key, std::int64_t fallback,
                          std::int64_t minimum, std::int64_t maximum);
// A cursor of the stand-in's lists (the row number the next page starts below); 400 when it is
// not one.
std::optional<std::int64_t> queryCursor(const httplib::Request& request, const char* key);
// `text` for a LIKE pattern with ESCAPE '\': its wildcards taken literally, between two '%'.
std::string likePattern(std::string_view text);

// Trimmed, ASCII lower-cased, empty ones dropped, without duplicates, sorted.
std::vector<std::string> normalisedTags(const std::vector<std::string>& tags);

// Identifiers that the marketplace gives out or accepts for a new upload: 1 to 64 characters of
// letters, digits, '-', '_' and '.' (not "." or ".."), so that they stand in a URL path as they are.
bool isPlainIdentifier(std::string_view text);

// The row of the last INSERT on the connection.
std::int64_t lastInsertedRow(SQLiteDatabase& db);

// A stored model, as the routes read it.
struct StoredModel {
  std::int64_t row = 0;
  std::string id;
  std::int64_t ownerRow = 0;
  std::string status;  // "public", "quarantined", "removed"
  bool published = false;
};

// The model of an identifier, or 404.
StoredModel findModel(AccountServer::State& state, const std::string& id);
// Whether the viewer may see the model: a published public model of a publisher the viewer has
// not blocked, or one of the viewer's own, or any model for an administrator.
bool canSee(AccountServer::State& state, const Viewer& viewer, const StoredModel& model);
// The model the viewer may see, else 404 (with the code "publisher_blocked" when only a block
// hides it).
StoredModel visibleModel(AccountServer::State& state, const Viewer& viewer, const std::string& id);

// The model record of the API for this viewer.
nlohmann::json modelRecord(AccountServer::State& state, std::int64_t row, const Viewer& viewer);

// The ETag of a cover's bytes.
std::string coverTag(std::string_view cover);
// Files of a model in the data folder, named by its row.
std::filesystem::path modelFolder(const AccountServer::State& state, std::int64_t row);
// Writes a file whole or not at all (a temporary file renamed into place).
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

// An event of the moderation history; `details` an object of texts. Returns its row.
std::int64_t recordEvent(AccountServer::State& state, const std::string& action,
                         const std::string& level, const Viewer& actor,
                         std::optional<std::int64_t> modelRow,
                         std::optional<std::int64_t> targetRow,
                         std::optional<std::int64_t> reportRow, const nlohmann::json& details);

// A member's new support request and its first message, inside the caller's transaction; the
// account of `email` (if any) is its requester. Returns the request's row.
std::int64_t insertSupportRequest(AccountServer::State& state, const std::string& id,
                                  const std::optional<std::string>& email,
                                  const std::string& category, const std::string& subject,
                                  const std::string& message, double now);
// An event of a support request that no administrator took (the request's arrival, its
// confirmation), at `now`.
void recordRequestEvent(AccountServer::State& state, std::int64_t request, const std::string& action,
                        const nlohmann::json& details, double now);
// Whether an administrator blocked the (normalised) address: a legacy entry is inactive until an
// administrator decides on it.
bool isBlockedSender(AccountServer::State& state, const std::string& email);

// The profile record of an account for this viewer, or 404.
nlohmann::json profileRecord(AccountServer::State& state, const std::string& userID,
                             const Viewer& viewer);

// Date text of a stored time, when there is one.
std::optional<std::string> optionalDate(const std::optional<double>& seconds);
// A date text of the API (ISO 8601) as seconds; none for anything else.
std::optional<double> parseIsoDate(std::string_view text);

}  // namespace Tessaria::StandIn
