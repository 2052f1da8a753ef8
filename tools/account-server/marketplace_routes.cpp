// The marketplace's catalogue and model routes: listing, search and paging, one model, its
// archive, preview mesh and cover, the upload with its packages, edits, deletion, likes, reports
// and the moderators' decisions on a model.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>

#include "export/block_archive.hpp"
#include "face_packet.hpp"
#include "importers/mesh/bounded_import_zip.hpp"
#include "marketplace_internal.hpp"
#include "platform/image.hpp"
#include "server_crypto.hpp"

namespace Tessaria::StandIn {

using nlohmann::json;

// The tables link by integer row, not by the public identifier: `models.model_id` is the text a
// client sends, while `model_id` in model_tags, artifacts, likes, reports and moderation_events
// refers to `models.id`. By the foreign keys, deleting a model takes its tags, packages and likes
// with it, whereas reports and events keep their copied title and file name and just lose the
// reference. IF NOT EXISTS leaves an existing table as it is, so a column added here does not
// reach a database created earlier.
const char* const kMarketplaceSchema = R"sql(
CREATE TABLE IF NOT EXISTS models(
  id INTEGER PRIMARY KEY,
  model_id TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  subtitle TEXT NOT NULL,
  description TEXT NOT NULL,
  source_kind TEXT NOT NULL,
  input_kind TEXT NOT NULL,
  source_filename TEXT NOT NULL,
  total_blocks INTEGER NOT NULL,
  block_height INTEGER NOT NULL,
  block_width_cross INTEGER NOT NULL,
  block_length INTEGER NOT NULL,
  total_commands INTEGER NOT NULL,
  used_fill_commands INTEGER NOT NULL,
  used_setblock_commands INTEGER NOT NULL,
  like_count INTEGER NOT NULL DEFAULT 0,
  download_count INTEGER NOT NULL DEFAULT 0,
  boosted_until REAL,
  moderation_status TEXT NOT NULL DEFAULT 'public',
  review_reason TEXT,
  expected_artifacts TEXT NOT NULL DEFAULT '[]',
  published INTEGER NOT NULL DEFAULT 0,
  cover_etag TEXT,
  mesh_vertices INTEGER NOT NULL DEFAULT 0,
  mesh_triangles INTEGER NOT NULL DEFAULT 0,
  mesh_bytes INTEGER NOT NULL DEFAULT 0,
  mesh_source TEXT NOT NULL DEFAULT 'upload',
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS model_tags(
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  tag TEXT NOT NULL,
  PRIMARY KEY(model_id, tag));
CREATE TABLE IF NOT EXISTS artifacts(
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  filename TEXT NOT NULL,
  target_version TEXT NOT NULL,
  generator_version TEXT NOT NULL,
  byte_count INTEGER NOT NULL,
  PRIMARY KEY(model_id, kind));
CREATE TABLE IF NOT EXISTS likes(
  model_id INTEGER NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at REAL NOT NULL,
  PRIMARY KEY(model_id, account_id));
CREATE TABLE IF NOT EXISTS reports(
  id INTEGER PRIMARY KEY,
  report_id TEXT NOT NULL UNIQUE,
  model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,
  model_title TEXT NOT NULL,
  model_source_filename TEXT,
  reporter_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  target_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  reason TEXT NOT NULL,
  notes TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  priority TEXT NOT NULL DEFAULT 'normal',
  reviewed_at REAL,
  reviewed_by TEXT,
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS moderation_events(
  id INTEGER PRIMARY KEY,
  event_id TEXT NOT NULL UNIQUE,
  action TEXT NOT NULL,
  level TEXT NOT NULL,
  actor_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  model_id INTEGER REFERENCES models(id) ON DELETE SET NULL,
  model_key TEXT,
  model_title TEXT,
  model_source_filename TEXT,
  model_tags TEXT NOT NULL DEFAULT '[]',
  owner_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  target_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  report_id INTEGER REFERENCES reports(id) ON DELETE SET NULL,
  details TEXT NOT NULL DEFAULT '{}',
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS decisions(
  id INTEGER PRIMARY KEY,
  decision_id TEXT NOT NULL UNIQUE,
  event_id INTEGER NOT NULL REFERENCES moderation_events(id) ON DELETE CASCADE,
  model_key TEXT,
  until_at REAL,
  reason TEXT,
  dispute_reason TEXT,
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS publisher_blocks(
  viewer_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  publisher_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at REAL NOT NULL,
  PRIMARY KEY(viewer_id, publisher_id));
CREATE TABLE IF NOT EXISTS support_requests(
  id INTEGER PRIMARY KEY,
  request_id TEXT NOT NULL UNIQUE,
  account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  requester_email TEXT,
  requester_name TEXT NOT NULL,
  category TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'new',
  priority TEXT NOT NULL DEFAULT 'normal',
  assigned_admin TEXT,
  last_admin_reply_at REAL,
  last_member_reply_at REAL,
  resolved_at REAL,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS support_messages(
  id INTEGER PRIMARY KEY,
  message_id TEXT NOT NULL UNIQUE,
  request_id INTEGER NOT NULL REFERENCES support_requests(id) ON DELETE CASCADE,
  direction TEXT NOT NULL,
  sender_user_id TEXT,
  sender_email TEXT,
  body TEXT NOT NULL,
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS support_events(
  id INTEGER PRIMARY KEY,
  event_id TEXT NOT NULL UNIQUE,
  request_id INTEGER NOT NULL REFERENCES support_requests(id) ON DELETE CASCADE,
  actor_user_id TEXT,
  action TEXT NOT NULL,
  details TEXT NOT NULL DEFAULT '{}',
  created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS account_restrictions(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  request_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  suspended_at REAL NOT NULL,
  deletion_due_at REAL);
CREATE TABLE IF NOT EXISTS support_cases(
  request_id INTEGER PRIMARY KEY REFERENCES support_requests(id) ON DELETE CASCADE,
  origin TEXT,
  withdrawal_state TEXT,
  withdrawal_issue TEXT,
  withdrawal_verified INTEGER NOT NULL DEFAULT 0,
  notice_model_id TEXT,
  mail_pending INTEGER NOT NULL DEFAULT 0,
  mail_failed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS support_senders(
  email TEXT PRIMARY KEY,
  blocked INTEGER NOT NULL,
  reason TEXT NOT NULL,
  source TEXT NOT NULL,
  actor_user_id TEXT,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL);
)sql";

namespace {

// 16 MiB of JSON. Base64 spends four characters on three bytes, so an archive inside the body
// decodes to less than 12 MiB. The same number is the decoded limit of the archive and the read
// limit of model.blockarchive, so an accepted archive can be read back.
constexpr std::size_t kMaxUploadBodyBytes = 16u << 20;
// An edit may carry a cover in base64: 2 MiB of image becomes about 2.8 million characters, which
// leaves well over a million of these 4,194,304 bytes for the title, description and tags.
constexpr std::size_t kMaxEditBodyBytes = 4u << 20;
// A package arrives as the raw request body and not as base64 in JSON, so this limit counts the
// package's own bytes.
constexpr std::size_t kMaxArtifactBytes = 32u << 20;
constexpr std::size_t kMaxCoverBytes = 2u << 20;
// The most pixels of a cover the application's cover loader decodes.
constexpr std::int64_t kMaxCoverPixels = 40'000'000;
constexpr std::size_t kMaxViewImages = 8;
// The error messages in checkedTitle, checkedDescription, checkedTags and postModelReport spell
// these limits out as text, so a changed number needs its message changed as well.
constexpr std::size_t kMaxTitleCharacters = 120;
constexpr std::size_t kMaxDescriptionCharacters = 4000;
constexpr std::size_t kMaxTags = 20;
constexpr std::size_t kMaxTagCharacters = 32;
constexpr std::size_t kMaxNoteCharacters = 2000;
constexpr std::int64_t kMaxPageSize = 50;
// With two open reports a model stays public; the report that makes it three turns it to
// quarantined in postModelReport. Reports that have been decided no longer count.
constexpr std::int64_t kReportsToQuarantine = 3;
// 720 hours, the longest boost patchModel accepts in one request. A boost is counted from the time
// of the edit and replaces the earlier end, so boosts do not add up.
constexpr std::int64_t kMaxBoostHours = 24 * 30;
constexpr std::size_t kMaxStatusIDs = 200;
// The upload body, its view images, one image, its creation record and that record's matrices.
constexpr int kMaxUploadDepth = 5;

// A kind also becomes a file name: "java-datapack" is stored as artifacts/java-datapack.zip. It
// reaches that path through packageModel, which demands that the model's expected_artifacts list
// it, and postModels checked that list against these names.
const char* const kArtifactKinds[] = {"java-datapack", "bedrock-mcpack", "bedrock-server-pack"};
const char* const kReportReasons[] = {"copyright_or_license", "nudity_or_sexual_content",
                                      "hate_or_extremism",    "violence_or_disturbing",
                                      "spam_or_misleading",   "other_violation"};
const char* const kSourceKinds[] = {"conversion", "marketplace", "aiSandbox", "download_ai",
                                    "shared"};
// Names are matched exactly, case included, for the upload's `inputKind` as well as for the filter
// of the listing: "stl" passes and "STL" is refused.
const char* const kInputKinds[] = {"stl", "glb", "usd",  "ply", "off", "amf",        "x3d",
                                   "dae", "3ds", "blend", "abc", "3mf", "obj",        "fbx",
                                   "ai",  "mcfunction", "vox", "nbt", "mcstructure", "unknown"};

// The string_view on one side makes the comparison look at the characters and not at the pointers.
// Taking the array by reference lets the compiler deduce its length, so a list can grow without a
// count to maintain.
template <std::size_t N>
bool oneOf(const char* const (&values)[N], std::string_view text) {
  return std::find(std::begin(values), std::end(values), text) != std::end(values);
}

// Splits at each slash and keeps empty pieces, so the leading slash yields an empty first part:
// "/api/models/m1" becomes "", "api", "models", "m1", and a trailing slash adds one more empty
// part. The result goes into `parts`, whose views point into `path` and must not outlive it.
std::string segmentPath(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t at = 0;
  while (at <= path.size()) {
    const auto slash = path.find('/', at);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(at, end - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return {};
}

}  // namespace

// ---- what the routes share ----

size_t routeBodyLimit(std::string_view method, std::string_view path) {
  // The number of parts tells the routes apart: POST "/api/models" has three, PATCH
  // "/api/models/m1" four and PUT "/api/models/m1/artifacts/java-datapack" six, which gives 32
  // MiB. Other combinations fall back to kMaxBodyBytes. registerMarketplaceRoutes passes the same
  // three limits with its routes, so the two places have to change together.
  std::vector<std::string_view> parts;
  segmentPath(path, parts);
  // "", "api", "models", ID, ...
  if (parts.size() < 3 || parts[1] != "api" || parts[2] != "models") return kMaxBodyBytes;
  if (method == "POST" && parts.size() == 3) return kMaxUploadBodyBytes;
  if (method == "PATCH" && parts.size() == 4) return kMaxEditBodyBytes;
  if (method == "PUT" && parts.size() == 6 && parts[4] == "artifacts") return kMaxArtifactBytes;
  return kMaxBodyBytes;
}

// Answers for PUT and DELETE; other methods get false here, even where such a route exists. The
// shapes repeat the patterns of registerMarketplaceRoutes plus the personal block of a user, so a
// new PUT or DELETE route under these paths has to be added here too.
bool routeTakesMethod(std::string_view method, std::string_view path) {
  std::vector<std::string_view> parts;
  segmentPath(path, parts);
  if (parts.size() < 4 || parts[1] != "api" || parts[3].empty()) return false;
  if (parts[2] == "users") {
    return parts.size() == 5 && parts[4] == "personal-block" &&
           (method == "PUT" || method == "DELETE");
  }
  if (parts[2] != "models") return false;
  // Four parts are the model itself and five its like. "/api/models/m1/" also has five parts, the
  // last one empty, and is therefore not taken.
  if (method == "DELETE") return parts.size() == 4 || (parts.size() == 5 && parts[4] == "like");
  return method == "PUT" && parts.size() == 6 && parts[4] == "artifacts" && !parts[5].empty();
}

// The account is returned by value because a caller may pass a temporary: getMeUploadStatuses
// hands over a Viewer that is gone after the call, and a reference into it would dangle.
Account requireAccount(const Viewer& viewer) {
  if (!viewer.account) throw ApiError{401, "Unauthorized", std::nullopt};
  return *viewer.account;
}

Account requireMember(const Viewer& viewer) {
  // The session is checked before the role, so a request without one gets 401, which asks for a
  // sign-in, and a guest gets 403.
  auto account = requireAccount(viewer);
  if (viewer.isGuest()) {
    throw ApiError{403, "Guests cannot do this. Please sign in with an account.", "guest_forbidden"};
  }
  return account;
}

Account requireAdmin(const Viewer& viewer) {
  auto account = requireAccount(viewer);
  if (!viewer.isAdmin()) throw forbiddenError();
  return account;
}

// `what` begins the sentence the client receives, so callers pass it capitalised and with its
// article: "The model" gives "The model was not found."
ApiError notFoundError(const char* what) {
  return {404, std::string(what) + " was not found.", "not_found"};
}

ApiError forbiddenError() { return {403, "Forbidden", "forbidden"}; }

std::int64_t queryInteger(const httplib::Request& request, const char* key, std::int64_t fallback,
                          std::int64_t minimum, std::int64_t maximum) {
  if (!request.has_param(key)) return fallback;
  const auto text = request.get_param_value(key);
  std::int64_t value = 0;
  // from_chars takes no leading blank or plus sign and stops at the first foreign character, so
  // the end has to be compared too: "12abc" parses as 12 but ends early and is refused. An empty
  // value fails as well, which makes "limit=" an error and not the fallback. The fallback itself
  // is returned without a range check.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < minimum ||
      value > maximum) {
    throw ApiError{400, std::string("The query item \"") + key + "\" is out of range.",
                   "invalid_request"};
  }
  return value;
}

std::optional<std::int64_t> queryCursor(const httplib::Request& request, const char* key) {
  // An empty value counts as no cursor, unlike in queryInteger, so "cursor=" asks for the first
  // page. The fallback of 0 below is out of reach, since the parameter is known to be there, and 0
  // itself is refused because the range starts at 1.
  if (!request.has_param(key) || request.get_param_value(key).empty()) return std::nullopt;
  return queryInteger(request, key, 0, 1, INT64_MAX);
}

std::string likePattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    // The backslash has to be escaped along with the wildcards, or a backslash typed by the user
    // would act as the escape of the next character. The text 50%_a becomes %50\%\_a% and finds
    // those five characters literally. An empty text would give %%, which matches everything, so
    // getModels leaves the condition out for a blank search.
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern + "%";
}

std::vector<std::string> normalisedTags(const std::vector<std::string>& tags) {
  // The set does the sorting and removes duplicates after trimming and lower-casing: " Castle ",
  // "castle" and "" end up as the single tag "castle". Bytes outside A to Z stay as they are, so
  // two spellings that differ in the case of a non-ASCII letter remain two tags.
  std::set<std::string> kept;
  for (const auto& tag : tags) {
    auto text = trimmed(tag);
    for (auto& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!text.empty()) kept.insert(std::move(text));
  }
  return {kept.begin(), kept.end()};
}

bool isPlainIdentifier(std::string_view text) {
  // The two names with a meaning in a path are refused by name, since the character test below
  // would let their dots through; "..." is an ordinary identifier. The ranges are written out so
  // that the result does not depend on the locale.
  if (text.empty() || text.size() > 64 || text == "." || text == "..") return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
  });
}

// SQLite keeps one such number per connection, for whatever table was inserted into last. Call
// this straight after the INSERT in question: setTags or recordEvent in between would replace the
// number with a row of their own table.
std::int64_t lastInsertedRow(SQLiteDatabase& db) {
  SQLiteStatement last(db, "SELECT last_insert_rowid()");
  last.step();
  return last.integer(0);
}

std::optional<Account> AccountServer::State::optionalSession(const httplib::Request& request) {
  // A request without the header is a visitor, which is fine for the public routes. Once the
  // header is there the request goes through requireSession, so its refusal reaches the client and
  // is not turned into an anonymous view.
  if (!request.has_header("X-Session-Token")) return std::nullopt;
  return requireSession(request);
}

// Looks the model up without asking who may see it. A route that uses it directly has to do its
// own check of owner or administrator; the others go through visibleModel.
StoredModel findModel(AccountServer::State& state, const std::string& id) {
  SQLiteStatement find(state.db,
                       "SELECT id, model_id, owner_id, moderation_status, published FROM models "
                       "WHERE model_id = ?1");
  find.bind(id);
  if (!find.step()) throw notFoundError("The model");
  return {find.integer(0), find.text(1), find.integer(2), find.text(3), find.integer(4) != 0};
}

namespace {

// The block has a direction: it hides the publisher's models from the viewer who set it, and says
// nothing about what the publisher sees of that viewer.
bool blocksPublisher(AccountServer::State& state, std::int64_t viewer, std::int64_t publisher) {
  SQLiteStatement find(state.db,
                       "SELECT 1 FROM publisher_blocks WHERE viewer_id = ?1 AND publisher_id = ?2");
  find.bind(viewer, publisher);
  return find.step();
}

}  // namespace

bool canSee(AccountServer::State& state, const Viewer& viewer, const StoredModel& model) {
  // Owners and administrators are answered before status and blocks are looked at, so an owner
  // still sees a model that is quarantined, removed or waiting for packages, and an
  // administrator's own block hides nothing from them here.
  if (viewer.isAdmin() || (viewer.signedIn() && viewer.id() == model.ownerRow)) return true;
  return model.published && model.status == "public" &&
         !(viewer.signedIn() && blocksPublisher(state, viewer.id(), model.ownerRow));
}

StoredModel visibleModel(AccountServer::State& state, const Viewer& viewer, const std::string& id) {
  const auto model = findModel(state, id);
  if (canSee(state, viewer, model)) return model;
  // canSee has refused, so for a published public model the block is the one reason left. In the
  // other cases the answer is the same 404 as for an unknown identifier, which keeps the existence
  // of a hidden model from showing.
  if (model.published && model.status == "public") {
    throw ApiError{404, "This publisher is blocked.", "publisher_blocked"};
  }
  throw notFoundError("The model");
}

// The double quotes belong to the tag as HTTP writes it. They are stored with it in cover_etag, so
// getCover can send the value unchanged and compare it directly with If-None-Match. The tag
// depends on the bytes alone, so saving the same cover again keeps cached copies valid.
std::string coverTag(std::string_view cover) {
  std::string tag(1, '"');
  tag += tokenDigest(cover).substr(0, 32);
  tag += '"';
  return tag;
}

// The row number names the folder, not the identifier chosen by the client. postModels therefore
// has to insert the model before it can write files.
std::filesystem::path modelFolder(const AccountServer::State& state, std::int64_t row) {
  return state.dataFolder / "models" / std::to_string(row);
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary file lies in the same folder as the target, so the rename stays within one file
  // system and a reader finds the old content or the new one, not half of it.
  const auto partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings a failed open, a full disk or a short write to light before the rename, so
    // an incomplete file does not take the place of a good one. The enclosing block closes the
    // stream before the file is renamed.
    if (!out.flush()) throw std::runtime_error("cannot write " + partial);
  }
  std::filesystem::rename(partial, file);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // A missing file, one above the limit and one that cannot be read in full all give no value, so
  // callers cannot tell them apart and mostly answer 404. The size is tested before the buffer is
  // allocated. An empty file is a valid result, an empty string.
  if (error || size > maxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

std::optional<std::string> optionalDate(const std::optional<double>& seconds) {
  if (!seconds) return std::nullopt;
  return isoDate(*seconds);
}

std::optional<double> parseIsoDate(std::string_view text) {
  // 2026-03-01T12:00:00Z or with a fraction before the Z.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // sscanf needs a terminating zero, which a string_view does not promise, hence the copy.
  const std::string copy(text.substr(0, 64));
  // %n stores how many characters were consumed and does not count as a conversion, so success is
  // 6 and not 7. For "2026-03-01T12:00:00Z" `used` is 19 and the rest is "Z".
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6) {
    return std::nullopt;
  }
  std::string_view rest = std::string_view(copy).substr(static_cast<size_t>(used));
  double fraction = 0;
  if (!rest.empty() && rest.front() == '.') {
    double scale = 0.1;
    rest.remove_prefix(1);
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
      // Digits are added by place value: ".25" gives 2 x 0.1 and then 5 x 0.01, together 0.25. At
      // least one digit must follow the dot.
      fraction += (rest.front() - '0') * scale;
      scale /= 10;
      rest.remove_prefix(1);
    }
  }
  // What is left has to be exactly "Z", so a text with an offset such as "+01:00", or with no zone
  // at all, gives none. Second 60 is let through for leap seconds.
  if (rest != "Z" || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm reads the fields as UTC where mktime would apply the server's time zone.
  // "2026-03-01T12:00:00Z" gives 1772366400.
  return static_cast<double>(timegm(&parts)) + fraction;
}

std::int64_t recordEvent(AccountServer::State& state, const std::string& action,
                         const std::string& level, const Viewer& actor,
                         std::optional<std::int64_t> modelRow,
                         std::optional<std::int64_t> targetRow,
                         std::optional<std::int64_t> reportRow, const json& details) {
  // The model's identifier, title, file name, tags and owner are copied into the event, so the
  // history stays readable after the model is edited or deleted. Without a model row these fields
  // are null and the tags an empty list.
  std::optional<std::string> key, title, filename;
  std::optional<std::int64_t> owner;
  std::string tags = "[]";
  if (modelRow) {
    SQLiteStatement model(state.db,
                          "SELECT model_id, title, source_filename, owner_id, "
                          "(SELECT json_group_array(tag) FROM model_tags WHERE model_id = m.id) "
                          "FROM models m WHERE id = ?1");
    model.bind(*modelRow);
    if (model.step()) {
      key = model.text(0);
      title = model.text(1);
      filename = model.text(2);
      owner = model.integer(3);
      tags = model.text(4);
    }
  }
  // An event about a report names it in its details, as the report screens look for it.
  json named = details;
  // An identifier the caller already put into the details is kept. postModelModeration relies on
  // this: it names the report the client asked about, which need not be the one linked by row.
  if (reportRow && !named.contains("reportID")) {
    SQLiteStatement report(state.db, "SELECT report_id FROM reports WHERE id = ?1");
    report.bind(*reportRow);
    if (report.step()) named["reportID"] = report.text(0);
  }
  // An actor without an account is stored as null, which is how an automatic step, such as the
  // quarantine after several reports, differs from one a person took. The insert joins the
  // caller's transaction, so an event does not remain when the change it describes is not
  // committed.
  SQLiteStatement(state.db,
                  "INSERT INTO moderation_events(event_id, action, level, actor_id, model_id, "
                  "model_key, model_title, model_source_filename, model_tags, owner_id, target_id, "
                  "report_id, details, created_at) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
      .bind(randomUUID(), action, level,
            actor.signedIn() ? std::optional<std::int64_t>(actor.id()) : std::nullopt, modelRow,
            key, title, filename, tags, owner, targetRow, reportRow, named.dump(), state.now())
      .run();
  return lastInsertedRow(state.db);
}

json modelRecord(AccountServer::State& state, std::int64_t row, const Viewer& viewer) {
  // The columns are read by position further down, from 0 for the identifier to 29 for the owner's
  // display name. A column inserted in the middle shifts the later ones, so add new ones at the
  // end or renumber the reads.
  SQLiteStatement model(
      state.db,
      "SELECT m.model_id, m.title, m.subtitle, m.description, m.source_kind, m.input_kind, "
      "m.source_filename, m.total_blocks, m.block_height, m.block_width_cross, m.block_length, "
      "m.total_commands, m.used_fill_commands, m.used_setblock_commands, m.like_count, "
      "m.download_count, m.boosted_until, m.moderation_status, m.review_reason, "
      "m.expected_artifacts, m.published, m.cover_etag, m.mesh_vertices, m.mesh_triangles, "
      "m.mesh_bytes, m.mesh_source, m.created_at, m.owner_id, a.user_id, a.display_name "
      "FROM models m JOIN accounts a ON a.id = m.owner_id WHERE m.id = ?1");
  model.bind(row);
  if (!model.step()) throw notFoundError("The model");
  const auto id = model.text(0);
  const auto status = model.text(17);
  const bool published = model.integer(20) != 0;
  // These flags feed the permissions: the owner and administrators manage, a guest is signed in
  // but no member, and `visible` is the public state without regard to this viewer. The routes
  // check the rights again themselves; the record merely tells the client which buttons make
  // sense.
  const bool owner = viewer.signedIn() && viewer.id() == model.integer(27);
  const bool manage = owner || viewer.isAdmin();
  const bool member = viewer.signedIn() && !viewer.isGuest();
  const bool visible = published && status == "public";

  json tags = json::array();
  // The cascade of small queries below runs once per model, so a page of 50 models repeats them 50
  // times. They rely on indexes such as the primary key of model_tags.
  SQLiteStatement tagRows(state.db, "SELECT tag FROM model_tags WHERE model_id = ?1 ORDER BY tag");
  tagRows.bind(row);
  while (tagRows.step()) tags.push_back(tagRows.text(0));

  const auto api = state.rootURL() + "/api";
  json record{
      {"id", id},
      {"title", model.text(1)},
      {"subtitle", model.text(2)},
      {"description", model.text(3)},
      {"tags", tags},
      {"sourceKind", model.text(4)},
      {"inputKind", model.text(5)},
      {"sourceFilename", model.text(6)},
      {"totalBlocks", model.integer(7)},
      {"blockHeight", model.integer(8)},
      {"blockWidthCross", model.integer(9)},
      {"blockLength", model.integer(10)},
      {"totalCommands", model.integer(11)},
      {"usedFillCommands", model.integer(12)},
      {"usedSetblockCommands", model.integer(13)},
      {"likeCount", model.integer(14)},
      {"downloadCount", model.integer(15)},
      {"mesh",
       {{"available", model.integer(24) > 0},
        {"url", api + "/models/" + id + "/mesh"},
        {"schemaVersion", "tsf1"},
        {"geometryVersion", "1"},
        {"blockDefinitionVersion", "1"},
        {"materialVersion", "1"},
        {"vertexCount", model.integer(22)},
        {"triangleCount", model.integer(23)},
        {"byteCount", model.integer(24)},
        {"source", model.text(25)}}},
      {"createdAt", isoDate(model.real(26))},
      {"ownerUserID", model.text(28)},
      {"ownerDisplayName", model.text(29)},
      {"moderationStatus", status},
      {"permissions",
       {{"canEdit", manage},
        {"canDelete", manage},
        {"canShare", visible},
        {"canLike", member && visible},
        {"canReport", member && !owner && visible},
        {"canEditTags", manage},
        {"canSharePublicLink", visible}}},
  };
  // An expired boost stays in its column and is filtered out here by the clock, so no job has to
  // clear it.
  if (const auto boosted = model.optionalReal(16); boosted && *boosted > state.now()) {
    record["boostedUntil"] = isoDate(*boosted);
  }
  // The tag serves as the sign that a cover exists, as in getCover; its value is not part of the
  // record. Without a cover the field is missing and not null.
  if (auto etag = model.optionalText(21)) record["previewImageURL"] = api + "/covers/" + id + ".jpg";
  if (auto reason = model.optionalText(18)) record["uploadReviewReason"] = *reason;
  // The two viewer fields are left out for a visitor without an account, so a client has to treat
  // a missing field as unknown or false.
  if (viewer.signedIn()) {
    SQLiteStatement liked(state.db, "SELECT 1 FROM likes WHERE model_id = ?1 AND account_id = ?2");
    liked.bind(row, viewer.id());
    record["viewerHasLiked"] = liked.step();
    SQLiteStatement reported(state.db,
                             "SELECT 1 FROM reports WHERE model_id = ?1 AND reporter_id = ?2");
    reported.bind(row, viewer.id());
    record["viewerHasReported"] = reported.step();
  }
  // Reports are the moderators' and the owner's business.
  if (manage) {
    // Just the open reports count, the same ones that postModelReport holds against its threshold.
    // The total is summed from the groups, so it agrees with the reasons listed: two of one reason
    // and one of another give 3.
    SQLiteStatement counts(state.db,
                           "SELECT reason, COUNT(*) FROM reports WHERE model_id = ?1 AND "
                           "status = 'open' GROUP BY reason ORDER BY reason");
    counts.bind(row);
    json reasons = json::array();
    std::int64_t total = 0;
    while (counts.step()) {
      reasons.push_back({{"reason", counts.text(0)}, {"count", counts.integer(1)}});
      total += counts.integer(1);
    }
    record["reportCount"] = total;
    record["reportReasonCounts"] = reasons;
  }
  // Upload progress is for the owner alone, not for administrators. The client compares
  // receivedArtifacts with what it announced to learn which packages are still to be sent. While
  // packages are missing, both uploadPublished and uploadUnderReview are false.
  if (owner) {
    SQLiteStatement received(state.db,
                             "SELECT kind FROM artifacts WHERE model_id = ?1 ORDER BY kind");
    received.bind(row);
    json kinds = json::array();
    while (received.step()) kinds.push_back(received.text(0));
    record["receivedArtifacts"] = kinds;
    record["uploadPublished"] = published && status == "public";
    record["uploadUnderReview"] = published && status == "quarantined";
  }
  return record;
}

// ---- the routes ----

namespace {

std::vector<std::string> stringList(const json& body, const char* key, std::size_t maxItems,
                                    std::size_t maxBytes) {
  const auto found = body.find(key);
  // `maxItems` and `maxBytes` are coarse limits on the raw input, in bytes, applied before
  // anything is copied. The finer rules follow in the callers: up to 64 tags may be sent, and
  // checkedTags then allows 20 after merging duplicates.
  if (found == body.end() || !found->is_array() || found->size() > maxItems) {
    throw ApiError{400, std::string("The field \"") + key + "\" is missing or has the wrong type.",
                   "invalid_request"};
  }
  std::vector<std::string> items;
  for (const auto& item : *found) {
    if (!item.is_string() || item.get_ref<const std::string&>().size() > maxBytes) {
      throw ApiError{400, std::string("The field \"") + key + "\" holds an invalid entry.",
                     "invalid_request"};
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

std::int64_t requiredCount(const json& body, const char* key) {
  const auto found = body.find(key);
  // A fraction such as 3.0 is refused because JSON reads it as a floating-point number. A whole
  // number above the signed 64-bit range turns negative in the conversion and is refused by the
  // same comparison.
  if (found == body.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
    throw ApiError{400, std::string("The field \"") + key + "\" is missing or has the wrong type.",
                   "invalid_request"};
  }
  return found->get<std::int64_t>();
}

std::string checkedTitle(const std::string& given) {
  // The length is taken after trimming, so blanks at the ends do not count and a title made of
  // blanks is refused as empty. The trimmed text is what gets stored.
  auto title = trimmed(given);
  if (title.empty() || characterCount(title) > kMaxTitleCharacters) {
    throw ApiError{400, "The title must have 1 to 120 characters.", "invalid_title"};
  }
  return title;
}

std::string checkedDescription(const std::string& given) {
  auto text = trimmed(given);
  if (characterCount(text) > kMaxDescriptionCharacters) {
    throw ApiError{400, "The description can have at most 4,000 characters.",
                   "invalid_description"};
  }
  return text;
}

std::vector<std::string> checkedTags(const std::vector<std::string>& given) {
  // Normalising comes first, so the limit of 20 applies to distinct tags: 25 entries of which six
  // repeat others leave 19 and pass.
  auto tags = normalisedTags(given);
  if (tags.size() > kMaxTags) {
    throw ApiError{400, "A model can have at most 20 tags.", "invalid_tags"};
  }
  for (const auto& tag : tags) {
    if (characterCount(tag) > kMaxTagCharacters) {
      throw ApiError{400, "A tag can have at most 32 characters.", "invalid_tags"};
    }
  }
  return tags;
}

// The decoded bytes of a base64 field, at most `maxBytes`.
std::string decodedField(const json& body, const char* key, std::size_t maxBytes, bool required) {
  // The text is limited by the size of a whole upload body and the decoded bytes by `maxBytes`.
  // Text that is not base64 gives 400 and data that is too large 413, so a client can tell a
  // broken field from an oversized one. A missing optional field decodes to no bytes.
  const auto text = required ? requiredString(body, key, kMaxUploadBodyBytes)
                             : optionalString(body, key, kMaxUploadBodyBytes).value_or("");
  auto bytes = base64Decode(text);
  if (!bytes) {
    throw ApiError{400, std::string("The field \"") + key + "\" is not base64.", "invalid_request"};
  }
  if (bytes->size() > maxBytes) {
    throw ApiError{413, std::string("The field \"") + key + "\" is too large.", "too_large"};
  }
  return std::move(*bytes);
}

// An upload refused by the reader the application reads it with: 400, with the reader's own
// error key as the code.
ApiError unreadableUpload(const char* what, const Error& error) {
  return ApiError{400, std::string(what) + " cannot be read.", error.key()};
}

std::string checkedCover(const json& body, const char* key, bool required) {
  auto cover = decodedField(body, key, kMaxCoverBytes, required);
  // An empty cover passes just when the field is optional; for a required one the format test
  // below refuses it.
  if (cover.empty() && !required) return cover;
  const auto format = detectImageFormat(cover);
  // getCover labels whatever is not PNG as image/jpeg, so a WebP that got through would be served
  // under the wrong type.
  if (!format || *format == ImageFormat::webp) {
    throw ApiError{400, "The cover must be a JPEG or PNG image.", "invalid_cover"};
  }
  // Decoded whole, within the pixel budget of the application's cover loader: a signature
  // before anything else is no image.
  ImageLimits limits;
  limits.maxPixels = kMaxCoverPixels;
  try {
    (void)decodeImage(cover, limits);
  } catch (const Error& error) {
    throw unreadableUpload("The cover", error);
  }
  return cover;
}

void checkArchive(const std::string& archive) {
  // The empty case is caught first to give it a message of its own. Otherwise the archive is
  // decoded and the result dropped: the client's bytes are stored unchanged if the decoder accepts
  // them.
  if (archive.empty()) throw ApiError{400, "The model archive is empty.", "invalid_request"};
  try {
    (void)BlockArchiveCodec::decodeArchive(archive);
  } catch (const Error& error) {
    throw unreadableUpload("The model archive", error);
  }
}

void checkPackage(const std::filesystem::path& file) {
  try {
    // One budget is created per package and handed to the reader when it opens the file, with the
    // standard limits for imported archives.
    ImportArchiveBudget budget = ImportArchiveBudget::standard();
    const BoundedImportZIP zip = BoundedImportZIP::open(file, budget);
    for (const auto& entry : zip.entries()) {
      // Names as a game unpacks them: relative, below the package, nothing that climbs out.
      std::string name = entry.path;
      // Backslashes become slashes first, since some unpackers treat them as separators. Without
      // that, "..\x" would be a single harmless-looking name on this platform and the test for
      // ".." would miss it.
      std::replace(name.begin(), name.end(), '\\', '/');
      if (name.empty() || name.front() == '/') throw BoundedImportZIP::InvalidArchive();
      // A link could point anywhere once a tool that follows links unpacks the package.
      if (entry.isSymbolicLink()) throw BoundedImportZIP::InvalidArchive();
      // The name is compared piece by piece, so "a/../b" is refused while a file called "a..b" is
      // fine.
      for (const auto& piece : std::filesystem::path(name)) {
        if (piece == "..") throw BoundedImportZIP::InvalidArchive();
      }
      // Reads the entry to its end and throws the bytes away, so that damage inside the data is
      // found now and not when a player unpacks the package.
      zip.readEntry(entry, [](std::string_view) {});
    }
  } catch (const Error& error) {
    throw unreadableUpload("The package", error);
  }
}

void setTags(AccountServer::State& state, std::int64_t row, const std::vector<std::string>& tags) {
  // Replaces the whole set, so an empty list removes the tags. The list has to come from
  // checkedTags: a duplicate would break the primary key of model and tag. Callers hold a
  // transaction, which keeps the delete and the inserts together.
  SQLiteStatement(state.db, "DELETE FROM model_tags WHERE model_id = ?1").bind(row).run();
  for (const auto& tag : tags) {
    SQLiteStatement(state.db, "INSERT INTO model_tags(model_id, tag) VALUES(?1, ?2)")
        .bind(row, tag)
        .run();
  }
}

void storeCover(AccountServer::State& state, std::int64_t row, const std::string& cover) {
  // The file is written before the tag, so a failed write throws and the tag of a cover that was
  // not stored is not recorded. The name is cover.jpg for PNG data too; getCover finds the real
  // type from the bytes.
  writeFileAtomically(modelFolder(state, row) / "cover.jpg", cover);
  SQLiteStatement(state.db, "UPDATE models SET cover_etag = ?1 WHERE id = ?2")
      .bind(coverTag(cover), row)
      .run();
}

// Whether an If-None-Match header names the tag.
bool matchesTag(const std::string& header, const std::string& tag) {
  // The header may list several tags, as in W/"a", "b". The W/ of a weak tag is dropped before
  // comparing, which is the weak comparison HTTP asks for here, and "*" matches whatever is
  // stored. An empty header matches nothing.
  std::size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    auto item = trimmed(std::string_view(header).substr(at, end - at));
    if (item.rfind("W/", 0) == 0) item.erase(0, 2);
    if (item == "*" || item == tag) return true;
    at = end + 1;
  }
  return false;
}

// The page of models a listing query selects; `where` and its values come from the caller's
// fixed text and bindings.
// The SQL parameter of a number: "?3".
std::string placeholder(std::size_t number) {
  std::string text(1, '?');
  text += std::to_string(number);
  return text;
}

// Describes a query that is run twice, once to count and once for the page. The parameter numbers
// are written into `where` by the caller, so they must follow the binding order: with two texts
// and one integer, the integer is ?3.
struct Listing {
  std::string where = "1";
  std::vector<std::string> texts;  // bound as ?1, ?2, ... before the integers
  std::vector<std::int64_t> integers;
  // Popularity is likes plus downloads. The row number at the end settles ties, so the order is
  // total and a model does not appear on two pages just because two scores and times are equal.
  std::string order = "m.like_count + m.download_count DESC, m.created_at DESC, m.id DESC";
};

void bindListing(SQLiteStatement& statement, const Listing& listing) {
  int index = 0;
  for (const auto& text : listing.texts) statement.bindText(++index, text);
  for (const auto value : listing.integers) statement.bindInteger(++index, value);
}

// The public condition: published, public and not by a publisher the viewer blocked. Uses the
// placeholder `?V` for the viewer's row, which the caller writes as the right number.
std::string publicCondition(const std::string& viewerParameter) {
  // Visitors without an account pass 0 as the viewer's row, so the same SQL serves them too. The
  // condition repeats the last part of canSee in SQL; a change to one needs the same change in the
  // other, or a listing would show models that cannot be opened.
  return "m.published = 1 AND m.moderation_status = 'public' AND m.owner_id NOT IN "
         "(SELECT publisher_id FROM publisher_blocks WHERE viewer_id = " +
         viewerParameter + ")";
}

json listingPage(AccountServer::State& state, const Viewer& viewer, const Listing& listing,
                 std::int64_t offset, std::int64_t limit) {
  // The total ignores limit and offset, so a client can work out how many pages there are. It also
  // stays correct for an offset beyond the end, where the items are empty.
  const auto total = [&] {
    SQLiteStatement count(state.db, "SELECT COUNT(*) FROM models m WHERE " + listing.where);
    bindListing(count, listing);
    count.step();
    return count.integer(0);
  }();
  const auto at = static_cast<int>(listing.texts.size() + listing.integers.size());
  // Limit and offset take the two numbers after the listing's own values: with one text and two
  // integers they are ?4 and ?5.
  SQLiteStatement rows(state.db, "SELECT m.id FROM models m WHERE " + listing.where +
                                     " ORDER BY " + listing.order + " LIMIT ?" +
                                     std::to_string(at + 1) + " OFFSET ?" + std::to_string(at + 2));
  bindListing(rows, listing);
  rows.bindInteger(at + 1, limit);
  rows.bindInteger(at + 2, offset);
  // The rows are collected first and the records built afterwards, so the page query has finished
  // before modelRecord starts its own queries.
  std::vector<std::int64_t> found;
  while (rows.step()) found.push_back(rows.integer(0));
  json items = json::array();
  for (const auto row : found) items.push_back(modelRecord(state, row, viewer));
  return {{"items", items}, {"total", total}};
}

json knownTags(AccountServer::State& state) {
  // The tags of the whole public catalogue, without regard to the current filter or to the
  // viewer's blocks. Tags of hidden or unfinished models are left out.
  SQLiteStatement tags(state.db,
                       "SELECT DISTINCT t.tag FROM model_tags t JOIN models m ON m.id = t.model_id "
                       "WHERE m.published = 1 AND m.moderation_status = 'public' ORDER BY t.tag");
  json list = json::array();
  while (tags.step()) list.push_back(tags.text(0));
  return list;
}

Viewer viewerOf(AccountServer::State& state, const httplib::Request& request) {
  return Viewer{state.optionalSession(request)};
}

// The model reply of a route that changed it.
void sendModel(AccountServer::State& state, httplib::Response& response, int status,
               std::int64_t row, const Viewer& viewer) {
  sendJson(response, status, modelRecord(state, row, viewer));
}

}  // namespace

namespace {

// {"reason": "image"} holds new uploads for review with that reason; {} publishes them.
void postTestUploadReview(AccountServer::State& state, const httplib::Request& request,
                          httplib::Response& response) {
  const auto body = requestObject(request);
  state.uploadReviewReason = optionalString(body, "reason", 64);
  sendJson(response, 200, {{"ok", true}});
}

// {"modelID": ID, "reason": "image"} holds a published model for an upload review.
void postTestHoldForReview(AccountServer::State& state, const httplib::Request& request,
                           httplib::Response& response) {
  const auto body = requestObject(request);
  const auto model = findModel(state, requiredString(body, "modelID", 64));
  // The reason together with the quarantined status marks an upload review. postModelModeration
  // looks at exactly this pair to treat a later "release" as the approval of the upload.
  SQLiteStatement(state.db,
                  "UPDATE models SET moderation_status = 'quarantined', review_reason = ?1 "
                  "WHERE id = ?2")
      .bind(requiredString(body, "reason", 64), model.row)
      .run();
  sendJson(response, 200, {{"ok", true}});
}

void getBootstrap(AccountServer::State& state, const httplib::Request& request,
                  httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto limit = queryInteger(request, "limit", 21, 1, kMaxPageSize);
  Listing listing;
  // The listing has no texts, so the viewer's row is the first parameter. The first page comes in
  // the default popular order.
  listing.where = publicCondition("?1");
  listing.integers = {viewer.id()};
  auto page = listingPage(state, viewer, listing, 0, limit);
  page["tags"] = knownTags(state);
  sendJson(response, 200, page);
}

void getTags(AccountServer::State& state, const httplib::Request&, httplib::Response& response) {
  sendJson(response, 200, {{"tags", knownTags(state)}});
}

void getModels(AccountServer::State& state, const httplib::Request& request,
               httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto offset = queryInteger(request, "offset", 0, 0, 1'000'000);
  const auto limit = queryInteger(request, "limit", 21, 1, kMaxPageSize);
  const auto sort = request.has_param("sort") ? request.get_param_value("sort") : "popular";
  if (sort != "popular" && sort != "newest") {
    throw ApiError{400, "The sort order is unknown.", "invalid_request"};
  }
  Listing listing;
  if (sort == "newest") listing.order = "m.created_at DESC, m.id DESC";
  std::vector<std::string> conditions;
  const auto moderation = request.get_param_value("moderation");
  if (!moderation.empty()) {
    if (moderation != "quarantined" && moderation != "removed") {
      throw ApiError{400, "The moderation filter is unknown.", "invalid_request"};
    }
    // Checked after the value and before the query runs. With this filter the public condition
    // further down is left out, so the list also holds models whose upload is unfinished and those
    // of publishers the administrator has blocked.
    requireAdmin(viewer);
    listing.texts.push_back(moderation);
    conditions.push_back("m.moderation_status = " + placeholder(listing.texts.size()));
  }
  const auto query = request.get_param_value("q");
  if (query.size() > 200) throw ApiError{400, "The search text is too long.", "invalid_request"};
  if (!trimmed(query).empty()) {
    // The parameter is bound once and its number used four times, for title, subtitle, description
    // and tags. SQLite's LIKE ignores case for ASCII letters, so "Castle" also finds the tag
    // "castle".
    listing.texts.push_back(likePattern(trimmed(query)));
    const auto p = placeholder(listing.texts.size());
    conditions.push_back("(m.title LIKE " + p + " ESCAPE '\\' OR m.subtitle LIKE " + p +
                         " ESCAPE '\\' OR m.description LIKE " + p +
                         " ESCAPE '\\' OR EXISTS (SELECT 1 FROM model_tags t WHERE t.model_id = "
                         "m.id AND t.tag LIKE " +
                         p + " ESCAPE '\\'))");
  }
  if (request.has_param("inputKind")) {
    const auto kind = request.get_param_value("inputKind");
    if (!oneOf(kInputKinds, kind))
      throw ApiError{400, "The file type is unknown.", "invalid_request"};
    listing.texts.push_back(kind);
    conditions.push_back("m.input_kind = " + placeholder(listing.texts.size()));
  }
  if (request.has_param("sourceKind")) {
    const auto kind = request.get_param_value("sourceKind");
    if (!oneOf(kSourceKinds, kind))
      throw ApiError{400, "The source is unknown.", "invalid_request"};
    listing.texts.push_back(kind);
    conditions.push_back("m.source_kind = " + placeholder(listing.texts.size()));
  }
  const bool favorites = request.get_param_value("favorites") == "1";
  if (favorites) requireAccount(viewer);
  // The integers follow the texts.
  const auto integerParameter = [&] {
    return placeholder(listing.texts.size() + listing.integers.size());
  };
  if (moderation.empty()) {
    listing.integers.push_back(viewer.id());
    conditions.push_back(publicCondition(integerParameter()));
  }
  if (request.has_param("blockMax")) {
    // The value 0 is valid and finds models without blocks, because the filter depends on the
    // parameter being present and not on its value.
    listing.integers.push_back(queryInteger(request, "blockMax", 0, 0, INT64_MAX));
    conditions.push_back("m.total_blocks <= " + integerParameter());
  }
  if (favorites) {
    listing.integers.push_back(viewer.id());
    conditions.push_back(
        "EXISTS (SELECT 1 FROM likes l WHERE l.model_id = m.id AND "
        "l.account_id = " +
        integerParameter() + ")");
  }
  for (size_t i = 0; i < conditions.size(); ++i) {
    // The first condition replaces the default "1" and the rest are joined with AND. There is at
    // least one: either the moderation filter or the public condition has been added.
    listing.where = i == 0 ? conditions[i] : listing.where + " AND " + conditions[i];
  }
  auto page = listingPage(state, viewer, listing, offset, limit);
  page["tags"] = knownTags(state);
  page["filters"] = {{"favoritesOnly", favorites}};
  // Suggestions are offered when a text search found nothing at all, not when the offset is past
  // the end, because the total and not the page is tested. They drop the other filters but keep
  // the favourites, reusing ?1 for the viewer's row.
  if (page["total"] == 0 && !trimmed(query).empty()) {
    Listing popular;
    popular.where = publicCondition("?1");
    popular.integers = {viewer.id()};
    if (favorites) {
      popular.where +=
          " AND EXISTS (SELECT 1 FROM likes l WHERE l.model_id = m.id AND "
          "l.account_id = ?1)";
    }
    page["suggestions"] = listingPage(state, viewer, popular, 0, 3)["items"];
  }
  sendJson(response, 200, page);
}

void getModel(AccountServer::State& state, const httplib::Request& request,
              httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  // The review of a reported or held model is the moderators'.
  if (request.get_param_value("review") == "1") requireAdmin(viewer);
  // The identifier is the first group of the route's pattern. visibleModel applies in either case;
  // the review parameter adds a demand for the role and does not widen what is shown.
  const auto model = visibleModel(state, viewer, request.matches[1]);
  sendModel(state, response, 200, model.row, viewer);
}

void getModelArchive(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto model = visibleModel(state, viewer, request.matches[1]);
  auto bytes =
      readWholeFile(modelFolder(state, model.row) / "model.blockarchive", kMaxUploadBodyBytes);
  if (!bytes) throw notFoundError("The archive");
  // Counted once the file has been read, so a request that ends in 404 is not a download. Repeated
  // downloads by one viewer count again, the owner's included. The reply is marked no-store, so a
  // cache does not answer in place of this route and leave the count behind.
  SQLiteStatement(state.db, "UPDATE models SET download_count = download_count + 1 WHERE id = ?1")
      .bind(model.row)
      .run();
  response.status = 200;
  response.set_header("Cache-Control", "no-store");
  response.set_content(std::move(*bytes), "application/octet-stream");
}

void getModelMesh(AccountServer::State& state, const httplib::Request& request,
                  httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  if (request.get_param_value("review") == "1") requireAdmin(viewer);
  const auto model = visibleModel(state, viewer, request.matches[1]);
  // The read limit is the one postModels decodes the mesh with, so a mesh that was accepted can be
  // served.
  auto bytes = readWholeFile(modelFolder(state, model.row) / "mesh.tsf", kMaxPacketBytes);
  if (!bytes) throw notFoundError("The preview mesh");
  response.status = 200;
  response.set_header("Cache-Control", "private, max-age=300");
  response.set_content(std::move(*bytes), "application/octet-stream");
}

void getCover(AccountServer::State& state, const httplib::Request& request,
              httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto model = visibleModel(state, viewer, request.matches[1]);
  SQLiteStatement tag(state.db, "SELECT cover_etag FROM models WHERE id = ?1");
  tag.bind(model.row);
  const auto etag = tag.step() ? tag.optionalText(0) : std::nullopt;
  if (!etag) throw notFoundError("The cover");
  // A cover that is not public yet, or no longer, may be cached by the viewer's own client alone
  // and for a shorter time, because a shared cache would hand it to people who may not see the
  // model.
  const bool shared = model.published && model.status == "public";
  response.set_header("ETag", *etag);
  response.set_header("Cache-Control", shared ? "public, max-age=300" : "private, max-age=60");
  // Answered from the stored tag without opening the file. The visibility check came before, so a
  // client that knows an old tag learns nothing about a model that has since been hidden.
  if (matchesTag(request.get_header_value("If-None-Match"), *etag)) {
    response.status = 304;
    return;
  }
  auto bytes = readWholeFile(modelFolder(state, model.row) / "cover.jpg", kMaxCoverBytes);
  if (!bytes) throw notFoundError("The cover");
  response.status = 200;
  const auto format = detectImageFormat(*bytes);
  response.set_content(std::move(*bytes), format == ImageFormat::png ? "image/png" : "image/jpeg");
}

void getMeUploadStatuses(AccountServer::State& state, const httplib::Request& request,
                         httplib::Response& response) {
  const auto& account = requireAccount(viewerOf(state, request));
  const auto count = request.get_param_value_count("id");
  if (count > kMaxStatusIDs) throw ApiError{400, "Too many identifiers.", "invalid_request"};
  json statuses = json::object();
  for (size_t i = 0; i < count; ++i) {
    const auto id = request.get_param_value("id", i);
    SQLiteStatement find(state.db,
                         "SELECT moderation_status, published FROM models WHERE model_id = ?1 "
                         "AND owner_id = ?2");
    find.bind(id, account.id);
    // An unknown identifier and a model of someone else give the same answer, since the query asks
    // for the owner too. An identifier sent twice appears once in the reply.
    std::string status = "unavailable";
    if (find.step()) {
      const auto moderation = find.text(0);
      // The order of the tests matters: a removed or quarantined model may well have been
      // published, and must not be reported as such. A public model that still waits for packages
      // is told as "underReview".
      status = moderation == "removed"       ? "removed"
               : moderation == "quarantined" ? "underReview"
               : find.integer(1) != 0        ? "published"
                                             : "underReview";
    }
    statuses[id] = status;
  }
  sendJson(response, 200, statuses);
}

void postModels(AccountServer::State& state, const httplib::Request& request,
                httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& account = requireMember(viewer);
  // Checked before the body is parsed. A suspension whose time has passed needs no clearing, as
  // the comparison with the clock lets the upload through.
  if (account.uploadSuspendedUntil && *account.uploadSuspendedUntil > state.now()) {
    // The refusal says until when, so that the app can tell it without asking again.
    sendJson(response, 403,
             json{{"error", "Your uploads are suspended."},
                  {"code", "upload_suspended"},
                  {"uploadSuspendedUntil", isoDate(*account.uploadSuspendedUntil)}});
    return;
  }
  const auto body = requestObject(request, kMaxUploadDepth);
  const auto id = requiredString(body, "id", 64);
  if (!isPlainIdentifier(id)) {
    throw ApiError{400, "The upload identifier is invalid.", "invalid_request"};
  }
  {
    SQLiteStatement existing(state.db,
                             "SELECT id, owner_id, cover_etag FROM models WHERE model_id = ?1");
    existing.bind(id);
    // This makes the upload repeatable: a client that lost the reply sends the same identifier and
    // gets 200 with the stored record and no second model. It comes before the other checks, so
    // the rest of the repeated body is not examined or applied.
    if (existing.step()) {
      // The same submission again: what the server holds, so that only the missing packages
      // are sent.
      if (existing.integer(1) != account.id) {
        throw ApiError{409, "This upload identifier is taken.", "upload_id_taken"};
      }
      const auto row = existing.integer(0);
      auto record = modelRecord(state, row, viewer);
      if (auto cover = readWholeFile(modelFolder(state, row) / "cover.jpg", kMaxCoverBytes)) {
        record["submittedCover"] = base64Encode(*cover);
      }
      sendJson(response, 200, record);
      return;
    }
  }
  if (!requiredBool(body, "licenseConfirmed")) {
    throw ApiError{400, "Please confirm the public-domain dedication.", "license_required"};
  }
  // The results of these calls are not kept; they make a request with a missing or mistyped field
  // fail in the same way as the other fields.
  requiredString(body, "cc0DeclarationVersion", 64);
  requiredBool(body, "includeResumeCover");
  optionalString(body, "screeningNotice", 64);
  const auto title = checkedTitle(requiredString(body, "title", 4096));
  const auto subtitle = trimmed(requiredString(body, "subtitle", 1024));
  const auto description = checkedDescription(requiredString(body, "description", 65536));
  const auto tags = checkedTags(stringList(body, "tags", 64, 256));
  const auto sourceKind = requiredString(body, "sourceKind", 64);
  const auto inputKind = requiredString(body, "inputKind", 64);
  if (!oneOf(kSourceKinds, sourceKind) || !oneOf(kInputKinds, inputKind)) {
    throw ApiError{400, "The source or file type is unknown.", "invalid_request"};
  }
  const auto sourceFilename = requiredString(body, "sourceFilename", 1024);
  const auto expected = stringList(body, "expectedArtifacts", 3, 64);
  for (size_t i = 0; i < expected.size(); ++i) {
    // The second test searches the entries before this one: for a list naming "java-datapack"
    // twice, the search at index 1 stops at index 0 and the upload is refused. A repeated kind
    // could not be stored twice, as model and kind are the key of the artifacts table.
    if (!oneOf(kArtifactKinds, expected[i]) ||
        std::find(expected.begin(), expected.begin() + static_cast<long>(i), expected[i]) !=
            expected.begin() + static_cast<long>(i)) {
      throw ApiError{400, "The expected packages are invalid.", "invalid_request"};
    }
  }
  // The order of these keys is the order of the seven columns in the INSERT below, where they are
  // bound as counts[0] to counts[6]. Reordering one side would swap the numbers without an error.
  const char* const countKeys[] = {"totalBlocks",         "blockHeight",   "blockWidthCross",
                                   "blockLength",         "totalCommands", "usedFillCommands",
                                   "usedSetblockCommands"};
  std::vector<std::int64_t> counts;
  for (const auto* key : countKeys) counts.push_back(requiredCount(body, key));
  const auto archive = decodedField(body, "archiveBase64", kMaxUploadBodyBytes, true);
  checkArchive(archive);
  const auto cover = checkedCover(body, "previewImageBase64", true);
  const auto mesh = decodedField(body, "previewMeshBase64", kMaxPacketBytes, true);
  // The vertex and triangle counts are read from the packet itself and not taken from the client,
  // so the record matches the mesh that is served.
  const auto meshCounts = facePacketCounts(mesh);
  if (!meshCounts) throw ApiError{400, "The preview mesh is invalid.", "invalid_preview_mesh"};
  const auto views = body.find("viewImages");
  if (views == body.end() || !views->is_array() || views->size() > kMaxViewImages) {
    throw ApiError{400, "The view images are invalid.", "invalid_request"};
  }
  std::vector<std::pair<std::string, std::string>> viewImages;
  for (const auto& view : *views) {
    if (!view.is_object()) throw ApiError{400, "The view images are invalid.", "invalid_request"};
    // The identifier of a view is checked but not stored; the images are later named by their
    // position in the list.
    const auto viewID = requiredString(view, "id", 64);
    if (!isPlainIdentifier(viewID)) {
      throw ApiError{400, "The view images are invalid.", "invalid_request"};
    }
    viewImages.emplace_back(viewID, checkedCover(view, "imageBase64", true));
  }

  // The same model under another submission: refused by its code, whatever the language.
  {
    SQLiteStatement owned(state.db, "SELECT id FROM models WHERE owner_id = ?1");
    owned.bind(account.id);
    while (owned.step()) {
      // Compares the stored bytes with the new archive for each model of this account, whatever
      // its status, so a removed model cannot be uploaded again unchanged. A folder without a
      // readable archive gives no value and does not match. The comparison follows the test of the
      // identifier, so a repeated submission is not taken for a duplicate.
      if (readWholeFile(modelFolder(state, owned.integer(0)) / "model.blockarchive",
                        kMaxUploadBodyBytes) == archive) {
        throw ApiError{409, "This model has already been uploaded.", "model_already_uploaded"};
      }
    }
  }

  // The row, tags, files and event are written before the commit. A write that fails throws, the
  // commit is not reached and the model does not become visible without its files.
  SQLiteTransaction transaction(state.db);
  // `published` is true from the start when no packages were announced. Otherwise it is 0 and
  // putModelArtifact sets it when the last one has arrived: with two packages announced, the
  // second does it.
  SQLiteStatement(state.db,
                  "INSERT INTO models(model_id, owner_id, title, subtitle, description, "
                  "source_kind, input_kind, source_filename, total_blocks, block_height, "
                  "block_width_cross, block_length, total_commands, used_fill_commands, "
                  "used_setblock_commands, expected_artifacts, published, mesh_vertices, "
                  "mesh_triangles, mesh_bytes, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                  "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)")
      .bind(id, account.id, title, subtitle, description, sourceKind, inputKind, sourceFilename,
            counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6],
            json(expected).dump(), expected.empty(), meshCounts->vertices, meshCounts->triangles,
            static_cast<std::int64_t>(mesh.size()), state.now())
      .run();
  const auto row = lastInsertedRow(state.db);
  // The review sets the status and not `published`, so the two are independent: a held upload can
  // receive its packages and is shown once the packages are there and a moderator has released it.
  if (state.uploadReviewReason) {
    SQLiteStatement(state.db,
                    "UPDATE models SET moderation_status = 'quarantined', review_reason = ?1 "
                    "WHERE id = ?2")
        .bind(*state.uploadReviewReason, row)
        .run();
  }
  setTags(state, row, tags);
  const auto folder = modelFolder(state, row);
  writeFileAtomically(folder / "model.blockarchive", archive);
  writeFileAtomically(folder / "mesh.tsf", mesh);
  for (size_t i = 0; i < viewImages.size(); ++i) {
    // Named 0.jpg, 1.jpg and so on in the order sent, whatever the image format.
    writeFileAtomically(folder / "views" / (std::to_string(i) + ".jpg"), viewImages[i].second);
  }
  storeCover(state, row, cover);
  recordEvent(state, "model.create", "info", viewer, row, std::nullopt, std::nullopt,
              {{"expectedArtifacts", std::to_string(expected.size())}});
  transaction.commit();
  sendModel(state, response, 201, row, viewer);
}

void patchModel(AccountServer::State& state, const httplib::Request& request,
                httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& account = requireMember(viewer);
  const auto model = findModel(state, request.matches[1]);
  if (model.ownerRow != account.id && !viewer.isAdmin()) {
    // Someone who may not even see the model gets 404, and 403 is kept for a model that is visible
    // but belongs to someone else. Otherwise the 403 would confirm that a hidden identifier
    // exists.
    if (!canSee(state, viewer, model)) throw notFoundError("The model");
    throw forbiddenError();
  }
  const auto body = requestObject(request);
  const auto title = optionalString(body, "title", 4096);
  const auto description = optionalString(body, "description", 65536);
  // A field that is left out keeps its value, and one that is present is checked in full before
  // the transaction starts. A cover can be replaced but not removed, because an empty one is
  // refused.
  const auto cover = body.contains("previewImageBase64")
                         ? std::optional(checkedCover(body, "previewImageBase64", true))
                         : std::nullopt;
  optionalString(body, "screeningNotice", 64);
  std::optional<std::vector<std::string>> tags;
  if (body.contains("tags")) tags = checkedTags(stringList(body, "tags", 64, 256));
  std::optional<std::int64_t> boostHours;
  if (const auto boost = body.find("boostDurationHours"); boost != body.end()) {
    // The range is tested before the role, so a member who sends a bad number gets 400 and one who
    // sends a good number gets 403.
    if (!boost->is_number_integer() || boost->template get<std::int64_t>() < 0 ||
        boost->template get<std::int64_t>() > kMaxBoostHours) {
      throw ApiError{400, "The boost duration is invalid.", "invalid_request"};
    }
    requireAdmin(viewer);
    boostHours = boost->template get<std::int64_t>();
  }
  // Keeps an owner from changing what the moderators are looking at. Tags are not part of the
  // condition, so an owner can edit them while the model is held; administrators can change
  // everything.
  if ((title || description || cover) && model.status != "public" && !viewer.isAdmin()) {
    throw ApiError{409, "Content is locked during moderation.", "model_content_locked"};
  }
  SQLiteTransaction transaction(state.db);
  if (title) {
    SQLiteStatement(state.db, "UPDATE models SET title = ?1 WHERE id = ?2")
        .bind(checkedTitle(*title), model.row)
        .run();
  }
  if (description) {
    SQLiteStatement(state.db, "UPDATE models SET description = ?1 WHERE id = ?2")
        .bind(checkedDescription(*description), model.row)
        .run();
  }
  if (tags) setTags(state, model.row, *tags);
  if (boostHours) {
    // 0 hours ends a boost by storing null. 24 hours store the current time plus 86,400 seconds.
    SQLiteStatement(state.db, "UPDATE models SET boosted_until = ?1 WHERE id = ?2")
        .bind(*boostHours == 0 ? std::optional<double>() : state.now() + 3600.0 * *boostHours,
              model.row)
        .run();
  }
  if (cover) storeCover(state, model.row, *cover);
  transaction.commit();
  sendModel(state, response, 200, model.row, viewer);
}

void deleteModel(AccountServer::State& state, const httplib::Request& request,
                 httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& account = requireMember(viewer);
  const auto model = findModel(state, request.matches[1]);
  if (model.ownerRow != account.id && !viewer.isAdmin()) {
    if (!canSee(state, viewer, model)) throw notFoundError("The model");
    throw forbiddenError();
  }
  std::string note;
  // The body is optional for a deletion, and an empty one would not parse as an object.
  if (!request.body.empty()) {
    const auto body = requestObject(request);
    note = optionalString(body, "note", 8192).value_or("");
  }
  SQLiteTransaction transaction(state.db);
  // The event has to be written first, because recordEvent reads the title, tags and owner from
  // the row that is deleted next. The foreign key then clears the event's reference, while
  // model_key and the identifier in the details remain.
  recordEvent(state, "model.delete", "info", viewer, model.row, std::nullopt, std::nullopt,
              {{"note", note}, {"modelID", model.id}});
  SQLiteStatement(state.db, "DELETE FROM models WHERE id = ?1").bind(model.row).run();
  transaction.commit();
  std::error_code ignored;
  // The folder goes after the commit, so a failed deletion cannot leave a model in the list
  // without its files. An error while removing is ignored: the row is gone already, and the routes
  // find files through a row.
  std::filesystem::remove_all(modelFolder(state, model.row), ignored);
  sendJson(response, 200, {{"ok", true}});
}

void postModelReport(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& account = requireMember(viewer);
  const auto model = visibleModel(state, viewer, request.matches[1]);
  const auto body = requestObject(request);
  const auto reason = requiredString(body, "reason", 64);
  const auto notes = requiredString(body, "notes", 16384);
  if (!oneOf(kReportReasons, reason)) {
    throw ApiError{400, "The report reason is unknown.", "invalid_request"};
  }
  if (characterCount(notes) > kMaxNoteCharacters) {
    throw ApiError{400, "The notes can have at most 2,000 characters.", "invalid_request"};
  }
  if (model.ownerRow == account.id) {
    throw ApiError{400, "You cannot report your own model.", "invalid_request"};
  }
  // Both this count and the status below are functions because they are needed at different times:
  // in the early reply, after the new report is inserted and again after the commit. `model` holds
  // the values from before.
  const auto openReports = [&] {
    SQLiteStatement count(state.db,
                          "SELECT COUNT(*) FROM reports WHERE model_id = ?1 AND status = 'open'");
    count.bind(model.row);
    count.step();
    return count.integer(0);
  };
  const auto status = [&] { return findModel(state, model.id).status; };
  SQLiteStatement already(state.db,
                          "SELECT 1 FROM reports WHERE model_id = ?1 AND reporter_id = ?2");
  already.bind(model.row, account.id);
  // One report per account and model, whether the earlier one is open or decided. A repeat is
  // answered with success and the current numbers, so a client can send the request again without
  // adding to the count.
  if (already.step()) {
    sendJson(response, 200,
             {{"ok", true},
              {"alreadyReported", true},
              {"reportCount", openReports()},
              {"moderationStatus", status()}});
    return;
  }
  SQLiteTransaction transaction(state.db);
  // INSERT with SELECT copies the title, the file name and the owner from the model in one step,
  // so the report still says what it was about after the model has been renamed or deleted.
  SQLiteStatement(state.db,
                  "INSERT INTO reports(report_id, model_id, model_title, model_source_filename, "
                  "reporter_id, target_id, reason, notes, priority, created_at) SELECT ?1, id, "
                  "title, source_filename, ?2, owner_id, ?3, ?4, ?5, ?6 FROM models WHERE id = ?7")
      .bind(randomUUID(), account.id, reason, notes,
            reason == "copyright_or_license" ? "legal_review" : "normal", state.now(), model.row)
      .run();
  const auto reportRow = lastInsertedRow(state.db);
  recordEvent(state, "model.report", "info", viewer, model.row, model.ownerRow, reportRow,
              {{"reason", reason}});
  // The count includes the report just inserted: with two open before, it is 3 and the model is
  // hidden. The test of the status keeps a fourth report from quarantining again, and leaves a
  // removed model removed.
  if (openReports() >= kReportsToQuarantine && model.status == "public") {
    SQLiteStatement(state.db, "UPDATE models SET moderation_status = 'quarantined' WHERE id = ?1")
        .bind(model.row)
        .run();
    // The empty Viewer records this as an action without an actor, distinct from the report event,
    // which names the reporter.
    recordEvent(state, "moderation.quarantine", "warning", Viewer{}, model.row, model.ownerRow,
                std::nullopt, {{"reports", std::to_string(openReports())}});
  }
  transaction.commit();
  sendJson(response, 200,
           {{"ok", true},
            {"alreadyReported", false},
            {"reportCount", openReports()},
            {"moderationStatus", status()}});
}

void postModelModeration(AccountServer::State& state, const httplib::Request& request,
                         httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  const auto model = findModel(state, request.matches[1]);
  const auto body = requestObject(request);
  const auto action = requiredString(body, "action", 64);
  const auto reason = optionalString(body, "reason", 64);
  const auto note = optionalString(body, "note", 8192).value_or("");
  std::vector<std::string> reportIDs;
  // The single identifier goes first, ahead of those in the list, and the first one is later
  // stored in the details as the report the decision came from.
  if (auto one = optionalString(body, "reportID", 64)) reportIDs.push_back(*one);
  if (body.contains("reportIDs")) {
    for (auto& id : stringList(body, "reportIDs", 100, 64)) reportIDs.push_back(id);
  }
  if (body.contains("independent")) requiredBool(body, "independent");
  static const char* const kRemovalReasons[] = {"copyright_or_license", "policy_violation",
                                                "spam_or_misleading", "other_violation"};
  if (reason && !oneOf(kRemovalReasons, *reason)) {
    throw ApiError{400, "The removal reason is unknown.", "invalid_request"};
  }
  // `status` is what the model becomes and `outcome` what its reports become. An empty outcome, as
  // for "hold_model", leaves the reports open. A new action needs a branch here, since an unknown
  // one is refused.
  std::string status, outcome;
  if (action == "remove") {
    status = "removed";
    outcome = "upheld";
  } else if (action == "release") {
    status = "public";
    outcome = "rejected_good_faith";
  } else if (action == "reject_abusive") {
    status = "public";
    outcome = "rejected_abusive";
  } else if (action == "quarantine") {
    status = "quarantined";
    outcome = "upheld";
  } else if (action == "hold_model") {
    // Hidden while the case stays open: its reports wait for the final decision.
    status = "quarantined";
  } else if (action == "dismiss_public") {
    status = "public";
    outcome = "rejected_good_faith";
  } else if (action == "dismiss_group") {
    // Closes the named reports; the model keeps its visibility.
    status = model.status;
    outcome = "rejected_good_faith";
  } else {
    throw ApiError{400, "The moderation action is unknown.", "invalid_request"};
  }
  SQLiteTransaction transaction(state.db);
  SQLiteStatement held(state.db, "SELECT review_reason IS NOT NULL FROM models WHERE id = ?1");
  held.bind(model.row);
  // Uses the status read before the update below. A reason alone is not enough, because
  // review_reason is not cleared on release and a model approved earlier still has it.
  const bool heldForReview = held.step() && held.integer(0) != 0 && model.status == "quarantined";
  SQLiteStatement(state.db, "UPDATE models SET moderation_status = ?1 WHERE id = ?2")
      .bind(status, model.row)
      .run();
  // The named reports, or every open one of the model when none is named.
  std::vector<std::int64_t> reports;
  if (reportIDs.empty()) {
    SQLiteStatement open(state.db,
                         "SELECT id FROM reports WHERE model_id = ?1 AND status = 'open'");
    open.bind(model.row);
    while (open.step()) reports.push_back(open.integer(0));
  } else {
    for (const auto& id : reportIDs) {
      // The search includes the model, so a report on a different model is not found and the
      // request ends in 404 before the commit, with no part of the decision applied.
      SQLiteStatement find(state.db,
                           "SELECT id, status FROM reports WHERE report_id = ?1 AND model_id = ?2");
      find.bind(id, model.row);
      if (!find.step()) throw notFoundError("The report");
      // A report another administrator decided meanwhile is not decided twice.
      if (!outcome.empty() && find.text(1) != "open") {
        throw ApiError{409, "This report has been decided already.", "report_decided"};
      }
      reports.push_back(find.integer(0));
    }
  }
  if (outcome.empty()) reports.clear();
  for (const auto report : reports) {
    // The administrator's user identifier is stored as text and not as a reference. Reading it
    // through the account is allowed because requireAdmin has thrown if there is none.
    SQLiteStatement(state.db,
                    "UPDATE reports SET status = ?1, reviewed_at = ?2, reviewed_by = ?3 WHERE "
                    "id = ?4")
        .bind(outcome, state.now(), viewer.account->userID, report)
        .run();
  }
  const auto decision = randomUUID();
  // Releasing an upload held for review, with no report to decide, approves the upload: it has
  // no report outcome and counts no reports.
  const bool approvesUpload = action == "release" && heldForReview && reports.empty();
  // The decision names the report it was made from, and its outcome and reason when it has
  // them.
  json details{{"decisionID", decision}, {"note", note}};
  if (approvesUpload) {
    details["moderationStatus"] = status;
  } else {
    // Numbers go into the details as text, as recordEvent expects an object of texts.
    details["reports"] = std::to_string(reports.size());
    if (!outcome.empty()) details["outcome"] = outcome;
  }
  if (reason) details["reason"] = *reason;
  if (!reportIDs.empty()) details["reportID"] = reportIDs.front();
  // Decisions that end a case are recorded on the model; the others as moderation steps.
  const bool onModel = action == "remove" || action == "release" || action == "reject_abusive";
  // "remove" is recorded as "model.moderation.remove" and "quarantine" as "moderation.quarantine",
  // the same code the automatic quarantine uses. The approval of an upload is
  // "model.upload.approve", whatever action name came in.
  const std::string code = approvesUpload ? "model.upload.approve"
                                          : (onModel ? "model.moderation." : "moderation.") + action;
  // The event can link a single report, so it takes the first; the details carry how many were
  // decided. Its row number is needed right below as the reference of the decision.
  const auto event = recordEvent(state, code, approvesUpload ? "info" : "warning", viewer, model.row,
                                 model.ownerRow,
                                 reports.empty() ? std::nullopt : std::optional(reports.front()), details);
  SQLiteStatement(state.db,
                  "INSERT INTO decisions(decision_id, event_id, model_key, created_at) "
                  "VALUES(?1, ?2, ?3, ?4)")
      .bind(decision, event, model.id, state.now())
      .run();
  transaction.commit();
  sendModel(state, response, 200, model.row, viewer);
}

void setLike(AccountServer::State& state, const httplib::Request& request,
             httplib::Response& response, bool liked) {
  const auto viewer = viewerOf(state, request);
  const auto& account = requireMember(viewer);
  const auto model = visibleModel(state, viewer, request.matches[1]);
  SQLiteTransaction transaction(state.db);
  if (liked) {
    // Liking twice is no error: the existing like stays with its first date. Removing a like that
    // is not there changes nothing either, so a client may repeat both requests.
    SQLiteStatement(state.db,
                    "INSERT OR IGNORE INTO likes(model_id, account_id, created_at) "
                    "VALUES(?1, ?2, ?3)")
        .bind(model.row, account.id, state.now())
        .run();
  } else {
    SQLiteStatement(state.db, "DELETE FROM likes WHERE model_id = ?1 AND account_id = ?2")
        .bind(model.row, account.id)
        .run();
  }
  // Counts the likes afresh and does not add or subtract one, so a repeated like cannot push
  // like_count away from the rows it stands for. Both happen in one transaction.
  SQLiteStatement(state.db,
                  "UPDATE models SET like_count = (SELECT COUNT(*) FROM likes WHERE "
                  "model_id = ?1) WHERE id = ?1")
      .bind(model.row)
      .run();
  transaction.commit();
  sendModel(state, response, 200, model.row, viewer);
}
void postModelLike(AccountServer::State& state, const httplib::Request& request,
                   httplib::Response& response) {
  setLike(state, request, response, true);
}
void deleteModelLike(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  setLike(state, request, response, false);
}
// Who may send a package, checked before its body is read and again once it has arrived.
std::pair<Viewer, StoredModel> packageModel(AccountServer::State& state,
                                            const httplib::Request& request) {
  const auto viewer = viewerOf(state, request);
  const auto account = requireMember(viewer);
  const auto model = findModel(state, request.matches[1]);
  // A model of someone else is answered like an unknown one, for administrators too: packages come
  // from the owner alone.
  if (model.ownerRow != account.id) throw notFoundError("The model");
  const std::string kind = request.matches[2];
  SQLiteStatement expected(state.db, "SELECT expected_artifacts FROM models WHERE id = ?1");
  expected.bind(model.row);
  expected.step();
  const auto kinds = json::parse(expected.text(0));
  // The list was checked at upload, so this one test also refuses kinds the server does not know.
  // A model that announced no packages accepts none.
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
    throw ApiError{400, "This package was not announced with the upload.", "invalid_request"};
  }
  return std::pair{viewer, model};
}

void checkModelArtifact(AccountServer::State& state, const httplib::Request& request,
                        httplib::Response&) {
  // The result is dropped; what counts is that it throws for a request that has to be refused
  // before up to 32 MiB are received.
  packageModel(state, request);
}

void putModelArtifact(AccountServer::State& state, const httplib::Request& request,
                      httplib::Response& response, const std::filesystem::path& received) {
  // Checked again because the model may have been deleted during the transfer. The copy of the
  // model is from this moment and tells below whether it was published before.
  const auto [viewer, model] = packageModel(state, request);
  const std::string kind = request.matches[2];
  std::error_code error;
  const auto size = std::filesystem::file_size(received, error);
  if (error || size == 0) throw ApiError{400, "The package is empty.", "invalid_request"};
  // The package is examined while it still lies in the incoming folder, so a refused one does not
  // replace a package stored earlier.
  checkPackage(received);
  const auto filename = request.get_param_value("filename");
  const auto target = request.get_param_value("targetVersion");
  const auto generator = request.get_param_value("generatorVersion");
  if (filename.size() > 255 || target.size() > 255 || generator.size() > 255) {
    throw ApiError{400, "The package's description is too long.", "invalid_request"};
  }
  const auto file = modelFolder(state, model.row) / "artifacts" / (kind + ".zip");
  std::filesystem::create_directories(file.parent_path());
  // A rename cannot cross file systems. The incoming folder and the model's folder both lie under
  // the data folder, so the package is moved and not copied. A package of the same kind sent
  // earlier is replaced.
  std::filesystem::rename(received, file);
  SQLiteTransaction transaction(state.db);
  SQLiteStatement(state.db,
                  "INSERT OR REPLACE INTO artifacts(model_id, kind, filename, "
                  "target_version, generator_version, byte_count) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(model.row, kind, filename, target, generator, static_cast<std::int64_t>(size))
      .run();
  // Counts the announced kinds without a stored package: with "java-datapack" and "bedrock-mcpack"
  // announced and the first received, the result is 1. It has to run after the insert so that the
  // package just stored is included.
  SQLiteStatement missing(state.db,
                          "SELECT COUNT(*) FROM json_each((SELECT expected_artifacts FROM "
                          "models WHERE id = ?1)) e WHERE e.value NOT IN (SELECT kind "
                          "FROM artifacts WHERE model_id = ?1)");
  missing.bind(model.row);
  missing.step();
  // Publishes once. A package sent again for a published model finds none missing either, and must
  // not add a second publish event.
  if (missing.integer(0) == 0 && !model.published) {
    SQLiteStatement(state.db, "UPDATE models SET published = 1 WHERE id = ?1")
        .bind(model.row)
        .run();
    recordEvent(state, "model.upload.publish", "info", viewer, model.row, std::nullopt,
                std::nullopt, json::object());
  }
  transaction.commit();
  sendModel(state, response, 200, model.row, viewer);
}
}  // namespace

void AccountServer::State::registerMarketplaceRoutes() {
  auto& api = *server;
  // The test routes change the review state without asking for an account, so they exist just when
  // the option is on.
  if (options.testEndpoints) {
    // {"reason": "image"} holds new uploads for review with that reason; {} publishes them.
    api.Post("/test/upload-review", guarded(*this, postTestUploadReview));
    // {"modelID": ID, "reason": "image"} holds a published model for an upload review.
    api.Post("/test/hold-for-review", guarded(*this, postTestHoldForReview));
  }

  api.Get("/api/bootstrap", guarded(*this, getBootstrap));

  api.Get("/api/tags", guarded(*this, getTags));

  api.Get("/api/models", guarded(*this, getModels));

  // A group stops at a slash, so this pattern does not take "/api/models/m1/archive", which has
  // its own route. The groups are what the handlers read as request.matches[1] and [2].
  api.Get("/api/models/([^/]+)", guarded(*this, getModel));

  api.Get("/api/models/([^/]+)/archive", guarded(*this, getModelArchive));

  api.Get("/api/models/([^/]+)/mesh", guarded(*this, getModelMesh));

  // The identifier may itself contain dots: for "/api/covers/a.jpg.jpg" the group is "a.jpg". The
  // ending is fixed, whatever the format of the cover.
  api.Get("/api/covers/([^/]+)\\.jpg", guarded(*this, getCover));

  api.Get("/api/me/upload-statuses", guarded(*this, getMeUploadStatuses));

  api.Post("/api/models", guarded(*this, postModels), kMaxUploadBodyBytes);

  // Takes two handlers: the first decides from the path and the session before the body is read,
  // the second runs with the body as a file. PutToFile hands over that path as a third argument,
  // which `guarded` handlers do not take, so a lambda captures it and is called at once, while the
  // path is still valid.
  api.PutToFile(
      "/api/models/([^/]+)/artifacts/([^/]+)", guarded(*this, checkModelArtifact),
      [this](const httplib::Request& request, httplib::Response& response,
             const std::filesystem::path& received) {
        guarded(*this, [&received](AccountServer::State& state, const httplib::Request& request,
                                   httplib::Response& response) {
          putModelArtifact(state, request, response, received);
        })(request, response);
      },
      kMaxArtifactBytes, dataFolder / "incoming");

  api.Patch("/api/models/([^/]+)", guarded(*this, patchModel), kMaxEditBodyBytes);

  api.Delete("/api/models/([^/]+)", guarded(*this, deleteModel));

  api.Post("/api/models/([^/]+)/like", guarded(*this, postModelLike));
  api.Delete("/api/models/([^/]+)/like", guarded(*this, deleteModelLike));

  api.Post("/api/models/([^/]+)/report", guarded(*this, postModelReport));

  api.Post("/api/models/([^/]+)/moderation", guarded(*this, postModelModeration));
}

}  // namespace Tessaria::StandIn
