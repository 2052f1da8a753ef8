// The marketplace's user and administration routes: profiles, a publisher's models, personal
// publisher blocks, the administrators' user search and user changes, the statistics, the
// moderation history with the retention of decisions, the report inbox, and the support desk
// with its sender list. Every path under /api/admin/, and the moderation history, refuses any
// session but an administrator's with 403.
#include <algorithm>
#include <chrono>

#include "marketplace_internal.hpp"
#include "server_crypto.hpp"

namespace Tessaria::StandIn {

// Serves the marketplace's account, report and support-desk requests from one SQLite database. A
// handler resolves the session to a viewer, checks the role, validates parameters or body, then
// reads or writes and answers with a JSON record, which after most changes is read back from the
// tables. The record builders fetch columns by number, so each depends on the column order of its
// SELECT. Lists fetch one row beyond the page and continue from a row number sent as cursor. Legal
// notices and withdrawals are small state machines whose steps are refused out of order.
std::int64_t insertSupportRequest(AccountServer::State& state, const std::string& id,
                                  const std::optional<std::string>& email,
                                  const std::string& category, const std::string& subject,
                                  const std::string& message, double now) {
  const auto account = email ? state.accountByEmail(*email) : std::nullopt;
  const std::string name =
      account ? account->displayName : email ? email->substr(0, email->find('@')) : std::string();
  // One moment, ?8, fills the member's last reply, the creation and the update, so a new request
  // starts with three equal times. Without a matching account the account column stays NULL, and
  // supportRecord then reports the request as having no account.
  SQLiteStatement(state.db,
                  "INSERT INTO support_requests(request_id, account_id, requester_email, "
                  "requester_name, category, subject, message, last_member_reply_at, "
                  "created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?8)")
      .bind(id, account ? std::optional(account->id) : std::nullopt, email, name, category, subject,
            message, now)
      .run();
  // The row number has to be read before the message below is inserted; afterwards the last
  // inserted row would be the message, and both the link to the request and the returned number
  // would be wrong.
  const auto row = lastInsertedRow(state.db);
  // The opening text is stored a second time as the first message, with direction 'member'. The
  // conversation is therefore complete in support_messages alone, without a special case for how
  // it began.
  SQLiteStatement(state.db,
                  "INSERT INTO support_messages(message_id, request_id, direction, "
                  "sender_user_id, sender_email, body, created_at) VALUES(?1, ?2, 'member', ?3, "
                  "?4, ?5, ?6)")
      .bind(randomUUID(), row, account ? std::optional(account->userID) : std::nullopt, email,
            message, now)
      .run();
  return row;
}

// Adds a timeline entry that has no acting user, for things that happen to a request without an
// administrator. Unlike supportEvent it takes the time from the caller, so the entry can carry the
// very moment of the insert, and it leaves updated_at alone.
void recordRequestEvent(AccountServer::State& state, std::int64_t request, const std::string& action,
                        const nlohmann::json& details, double now) {
  SQLiteStatement(state.db,
                  "INSERT INTO support_events(event_id, request_id, action, details, created_at) "
                  "VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(randomUUID(), request, action, details.dump(), now)
      .run();
}

// Compares the address exactly as given, so callers must normalise it first, as fileSupportMail
// does and as postAdminSupportSenders does before storing. An entry whose source is 'legacy' does
// not block, even with blocked = 1; once an administrator saves that address its source becomes
// 'admin' and the entry counts.
bool isBlockedSender(AccountServer::State& state, const std::string& email) {
  SQLiteStatement blocked(state.db,
                          "SELECT 1 FROM support_senders WHERE email = ?1 AND blocked = 1 AND "
                          "source <> 'legacy'");
  blocked.bind(email);
  return blocked.step();
}

using nlohmann::json;

namespace {

constexpr std::int64_t kMaxListPage = 100;
constexpr double kDay = 86400.0;
// Decisions keep their evidence this long by default, and a justified extension reaches at most
// this far.
constexpr double kDefaultRetention = 180 * kDay;
constexpr double kMaximumRetention = 3 * 365 * kDay;
// Counted from the moment patchUser sets it. Setting it again starts a new 30 days from then
// instead of adding to what is left.
constexpr double kUploadSuspension = 30 * kDay;
constexpr std::size_t kMaxReasonCharacters = 2000;
// The window of abusive reports a reporter's standing is judged by, and how long a measure lasts.
constexpr double kAbuseWindow = 90 * kDay;
constexpr double kReporterMeasure = 30 * kDay;
// How long the same reply again counts as a repeat of one the mail provider took.
constexpr double kReplyRepeatSeconds = 15 * 60;
// A suspended account may be deleted this long after it was marked for deletion.
constexpr double kDeletionDelay = 30 * kDay;

// A request without a session still yields a viewer, only one without an account. Handlers open to
// everyone go on with it, the others pass it through requireAccount, requireMember or
// requireAdmin.
Viewer viewerOf(AccountServer::State& state, const httplib::Request& request) {
  return Viewer{state.optionalSession(request)};
}

// A missing value leaves the key out of the record altogether; it is never written as null.
// Readers of these records therefore have to test for the key's presence.
void putOptional(json& record, const char* key, const std::optional<std::string>& value) {
  if (value) record[key] = *value;
}

// The rows of a list query after a cursor, one more than the page to know whether more follow.
struct CursorPage {
  json items = json::array();
  // Row number of the last item on the page, empty for an empty page. It belongs to the last row
  // delivered, not to the extra row that only proves there is more.
  std::optional<std::int64_t> last;
  bool hasMore = false;
};

// Steps through the rows, making an item of each, until the page is full; the next row tells
// that more follow. The cursor is the row number in `cursorColumn` of the last item.
template <typename Make>
CursorPage collectPage(SQLiteStatement& rows, std::int64_t limit, int cursorColumn, Make make) {
  // With a limit of 50 the callers ask SQL for 51 rows. If 51 come, the first 50 become items,
  // `last` is the 50th row's number and the 51st only sets hasMore; the next request starts below
  // `last` and so returns that 51st row first. If exactly 50 come, the loop ends by itself and
  // hasMore stays false.
  CursorPage page;
  while (rows.step()) {
    if (static_cast<std::int64_t>(page.items.size()) == limit) {
      page.hasMore = true;
      break;
    }
    page.items.push_back(make(rows));
    page.last = rows.integer(cursorColumn);
  }
  return page;
}

// The cursor is sent only when more rows follow, so a client can page until nextCursor is missing.
// It travels as a text, and the list handlers read it back through queryCursor.
void finishPage(json& reply, const CursorPage& page) {
  reply["hasMore"] = page.hasMore;
  if (page.hasMore && page.last) reply["nextCursor"] = std::to_string(*page.last);
}

std::int64_t countRows(AccountServer::State& state, const char* sql) {
  SQLiteStatement count(state.db, sql);
  count.step();
  return count.integer(0);
}

// The statement must have ?1 as its only parameter. The bound is whatever moment the caller
// passes: a day ago for growth figures, the current time for boosts that have not yet run out.
std::int64_t countSince(AccountServer::State& state, const char* sql, double since) {
  SQLiteStatement count(state.db, sql);
  count.bind(since);
  count.step();
  return count.integer(0);
}

// Collects the row numbers first and builds the records afterwards, which keeps the order the
// statement gave. The statement must return the model's row number in column 0 and takes no
// parameters, so any limit has to be written into it.
json modelList(AccountServer::State& state, const Viewer& viewer, const char* sql) {
  SQLiteStatement rows(state.db, sql);
  std::vector<std::int64_t> found;
  while (rows.step()) found.push_back(rows.integer(0));
  json items = json::array();
  for (const auto row : found) items.push_back(modelRecord(state, row, viewer));
  return items;
}

// Both identities of an account: `row` is the number the other tables refer to in columns such as
// owner_id and target_id, `userID` the identifier used in paths and answers.
struct AccountRow {
  std::int64_t row;
  std::string userID;
};

// Turns the identifier from a path into the account's row number, and ends the request with a
// not-found error when there is none, so callers may use the result unchecked.
AccountRow accountOfUserID(AccountServer::State& state, const std::string& userID) {
  SQLiteStatement find(state.db, "SELECT id, user_id FROM accounts WHERE user_id = ?1");
  find.bind(userID);
  if (!find.step()) throw notFoundError("The user");
  return {find.integer(0), find.text(1)};
}

// The user search row of an account (the statement's columns as searchRecord reads them). Its
// uploads are the models the viewer finds in the account's list (users/ID/models): every one for
// the account itself and the administrators (`everyModel`), the public ones for anyone else.
std::string searchColumns(bool everyModel) {
  // Column numbers that searchRecord and profileRecord rely on: 0 to 7 are the account itself, 8
  // the models, 9 the likes, 10 the reports against the account, 11 the removed models, 12 to 15
  // the reports it filed (all, upheld, rejected, abusive). A new column belongs at the end. The
  // surrounding query must name the accounts table `a`. Only column 8 depends on `everyModel`; the
  // likes are summed over all the account's models either way.
  return std::string(
             "a.id, a.user_id, a.display_name, a.email, a.provider, a.role, a.upload_suspended_until, "
             "a.created_at, ") +
         (everyModel ? "(SELECT COUNT(*) FROM models m WHERE m.owner_id = a.id), "
                     : "(SELECT COUNT(*) FROM models m WHERE m.owner_id = a.id AND m.published = 1 AND "
                       "m.moderation_status = 'public'), ") +
         "(SELECT COALESCE(SUM(m.like_count), 0) FROM models m WHERE m.owner_id = a.id), "
         "(SELECT COUNT(*) FROM reports r WHERE r.target_id = a.id), "
         "(SELECT COUNT(*) FROM models m WHERE m.owner_id = a.id AND m.moderation_status = 'removed'), "
         "(SELECT COUNT(*) FROM reports r WHERE r.reporter_id = a.id), "
         "(SELECT COUNT(*) FROM reports r WHERE r.reporter_id = a.id AND r.status = 'upheld'), "
         "(SELECT COUNT(*) FROM reports r WHERE r.reporter_id = a.id AND r.status IN "
         "('rejected', 'rejected_good_faith')), "
         "(SELECT COUNT(*) FROM reports r WHERE r.reporter_id = a.id AND r.status = "
         "'rejected_abusive')";
}

// A reporter's standing, from the reports of the last 90 days judged abusive: one brings a
// warning, two soft shadowing (the reports weigh less), three a report cooldown; each lasts 30
// days from the latest of them.
struct ReporterStanding {
  // The fields are filled cumulatively and with the same end: a reporter with a cooldown also has
  // a warning and is shadowed. An empty field means the measure is not in force now, so callers
  // need not compare with the clock.
  std::optional<double> warningUntil;
  std::optional<double> shadowedUntil;
  std::optional<double> penaltyUntil;
};

// Derives the standing anew from the reports on each call; nothing is stored, so changing a
// report's status changes the reporter's standing at once. A report whose reporter is unknown gets
// the empty standing.
ReporterStanding reporterStanding(AccountServer::State& state, std::optional<std::int64_t> reporter) {
  ReporterStanding standing;
  if (!reporter) return standing;
  const double now = state.now();
  SQLiteStatement abusive(state.db,
                          "SELECT COUNT(*), MAX(COALESCE(reviewed_at, created_at)) FROM reports "
                          "WHERE reporter_id = ?1 AND status = 'rejected_abusive' AND "
                          "COALESCE(reviewed_at, created_at) > ?2");
  // A report counts from its review, or from its filing when no review time is recorded. Say
  // abusive ones fall on days 10, 50 and 80: on day 95 the window reaches back to day 5, all three
  // count and the measures run until day 110.
  abusive.bind(*reporter, now - kAbuseWindow);
  abusive.step();
  const auto count = abusive.integer(0);
  const double until = abusive.real(1) + kReporterMeasure;
  // Both tests are needed: without abusive reports there is no latest date to build on, and the
  // window of 90 days is longer than the measure of 30. With reports on days 50 and 80, day 111
  // still counts two, but the measures ended on day 110. One more on day 112 makes three at once
  // and brings the cooldown until day 142.
  if (count == 0 || until <= now) return standing;
  standing.warningUntil = until;
  if (count >= 2) standing.shadowedUntil = until;
  if (count >= 3) standing.penaltyUntil = until;
  return standing;
}

// Expects a row of searchColumns and reads it by position. The address is included without any
// check of the viewer, so this record is only for lists that have already required an
// administrator.
json searchRecord(AccountServer::State& state, const SQLiteStatement& row) {
  const double now = state.now();
  json record{{"userID", row.text(1)},
              {"displayName", row.text(2)},
              {"email", row.text(3)},
              {"authProvider", row.text(4)},
              {"role", row.text(5)},
              {"createdAt", isoDate(row.real(7))},
              {"modelCount", row.integer(8)},
              {"totalLikes", row.integer(9)},
              {"totalReports", row.integer(10)},
              {"removedModelCount", row.integer(11)},
              {"reporterReportCount", row.integer(12)},
              {"reporterUpheldReportCount", row.integer(13)},
              {"reporterRejectedReportCount", row.integer(14)},
              {"reporterAbusiveReportCount", row.integer(15)}};
  // A suspension that has run out stays in the table and is merely left out here; nothing clears
  // the column when the time passes. Code that reads the column directly has to compare with the
  // clock in the same way.
  if (const auto until = row.optionalReal(6); until && *until > now) {
    record["uploadSuspendedUntil"] = isoDate(*until);
  }
  // Only the third step of the standing appears in the user search; warnings and shadowing are
  // given with the reports instead.
  putOptional(record, "reportCooldownUntil",
              optionalDate(reporterStanding(state, row.integer(0)).penaltyUntil));
  return record;
}

// Expects a row of kReportSelect. The figures on the reporter's reports come from its subqueries,
// while the standing is worked out separately for each report, with a query of its own.
json reportRecord(AccountServer::State& state, const SQLiteStatement& row) {
  // The reporter's row number is fetched as an optional real because NULL must stay
  // distinguishable from a number; the cast turns it back into the key that reporterStanding
  // expects.
  const auto reporter = row.optionalReal(25);
  const ReporterStanding standing =
      reporterStanding(state, reporter ? std::optional(static_cast<std::int64_t>(*reporter)) : std::nullopt);
  // Title and file name come from the report's own copy, so they survive the model. When the model
  // no longer exists the join yields no moderation status and "removed" stands in for it; modelID
  // is then left out of the record.
  json record{{"id", row.text(0)},
              {"modelTitle", row.text(2)},
              {"moderationStatus", row.optionalText(4).value_or("removed")},
              {"modelReportCount", row.integer(5)},
              {"reason", row.text(6)},
              {"notes", row.text(7)},
              {"status", row.text(8)},
              {"priority", row.text(9)},
              {"reporterShadowed", standing.shadowedUntil.has_value()},
              {"createdAt", isoDate(row.real(12))},
              {"reporterReportCount", row.integer(17)},
              {"reporterUpheldReportCount", row.integer(18)},
              {"reporterRejectedReportCount", row.integer(19)},
              {"reporterAbusiveReportCount", row.integer(20)}};
  putOptional(record, "modelID", row.optionalText(1));
  putOptional(record, "modelSourceFilename", row.optionalText(3));
  putOptional(record, "reviewedAt", optionalDate(row.optionalReal(10)));
  putOptional(record, "reviewedBy", row.optionalText(11));
  putOptional(record, "reporterUserID", row.optionalText(13));
  putOptional(record, "reporterDisplayName", row.optionalText(14));
  putOptional(record, "reporterEmail", row.optionalText(15));
  putOptional(record, "targetUserID", row.optionalText(16));
  putOptional(record, "targetDisplayName", row.optionalText(21));
  putOptional(record, "targetEmail", row.optionalText(22));
  putOptional(record, "targetUploadSuspendedUntil", optionalDate(row.optionalReal(23)));
  putOptional(record, "reporterWarningUntil", optionalDate(standing.warningUntil));
  putOptional(record, "reporterSoftShadowedUntil", optionalDate(standing.shadowedUntil));
  putOptional(record, "reporterPenaltyUntil", optionalDate(standing.penaltyUntil));
  return record;
}

// reportRecord reads these columns by number, and getAdminReports takes the cursor from column 24
// (r.id), so neither order nor count may change without both. The joins are LEFT joins: a report
// stays listed after its model, reporter or target is gone. For a report with no model the count
// of reports on the same model is 0, since a comparison with NULL matches nothing.
const char* const kReportSelect =
    "SELECT r.report_id, m.model_id, r.model_title, r.model_source_filename, "
    "m.moderation_status, "
    "(SELECT COUNT(*) FROM reports o WHERE o.model_id = r.model_id), r.reason, r.notes, "
    "r.status, r.priority, r.reviewed_at, r.reviewed_by, r.created_at, rep.user_id, "
    "rep.display_name, rep.email, tgt.user_id, "
    "(SELECT COUNT(*) FROM reports o WHERE o.reporter_id = r.reporter_id), "
    "(SELECT COUNT(*) FROM reports o WHERE o.reporter_id = r.reporter_id AND o.status = 'upheld'), "
    "(SELECT COUNT(*) FROM reports o WHERE o.reporter_id = r.reporter_id AND o.status IN "
    "('rejected', 'rejected_good_faith')), "
    "(SELECT COUNT(*) FROM reports o WHERE o.reporter_id = r.reporter_id AND o.status = "
    "'rejected_abusive'), tgt.display_name, tgt.email, tgt.upload_suspended_until, r.id, "
    "r.reporter_id "
    "FROM reports r LEFT JOIN models m ON m.id = r.model_id "
    "LEFT JOIN accounts rep ON rep.id = r.reporter_id "
    "LEFT JOIN accounts tgt ON tgt.id = r.target_id ";

// Builds the whole request for the desk: the request, its account, its case, the conversation and
// the timeline. The list handler calls it once per item, and the changing handlers call it after
// their commit to answer with the new state. Columns 0 to 14 come from the request and, for column
// 1, its account; 15 to 18 are the account; 19 to 25 the case, all NULL for a request that has no
// case row.
json supportRecord(AccountServer::State& state, std::int64_t row) {
  SQLiteStatement request(
      state.db,
      "SELECT s.request_id, a.user_id, s.requester_email, s.requester_name, s.category, "
      "s.subject, s.message, s.status, s.priority, s.assigned_admin, s.last_admin_reply_at, "
      "s.last_member_reply_at, s.resolved_at, s.created_at, s.updated_at, a.email, "
      "a.display_name, a.role, a.created_at, c.origin, c.withdrawal_state, c.withdrawal_issue, "
      "c.withdrawal_verified, c.notice_model_id, c.mail_pending, c.mail_failed FROM "
      "support_requests s "
      "LEFT JOIN accounts a ON a.id = s.account_id "
      "LEFT JOIN support_cases c ON c.request_id = s.id WHERE s.id = ?1");
  request.bind(row);
  if (!request.step()) throw notFoundError("The support request");
  // The account's identifier doubles as the test for an account: the LEFT JOIN gives NULL when the
  // request was never linked or the account no longer exists.
  const auto userID = request.optionalText(1);
  json record{{"id", request.text(0)},
              {"requesterDisplayName", request.text(3)},
              {"hasAccount", userID.has_value()},
              {"category", request.text(4)},
              {"subject", request.text(5)},
              {"message", request.text(6)},
              {"status", request.text(7)},
              {"priority", request.text(8)},
              {"createdAt", isoDate(request.real(13))},
              {"updatedAt", isoDate(request.real(14))},
              {"withdrawalVerified", request.optionalReal(22).value_or(0) != 0},
              {"moderationMailPending", request.integer(24)},
              {"moderationMailFailed", request.integer(25)}};
  putOptional(record, "userID", userID);
  putOptional(record, "requesterEmail", request.optionalText(2));
  putOptional(record, "assignedAdminUserID", request.optionalText(9));
  putOptional(record, "lastAdminReplyAt", optionalDate(request.optionalReal(10)));
  putOptional(record, "lastMemberReplyAt", optionalDate(request.optionalReal(11)));
  putOptional(record, "resolvedAt", optionalDate(request.optionalReal(12)));
  putOptional(record, "origin", request.optionalText(19));
  putOptional(record, "withdrawalState", request.optionalText(20));
  putOptional(record, "withdrawalIssue", request.optionalText(21));
  putOptional(record, "noticeModelID", request.optionalText(23));
  // These values are read from the account at the time of the answer, unlike requesterDisplayName
  // and requesterEmail above, which were stored when the request was filed. After a change of
  // address the two can differ.
  if (userID) {
    record["accountSnapshot"] = {{"userID", *userID},
                                 {"email", request.text(15)},
                                 {"displayName", request.text(16)},
                                 {"role", request.text(17)},
                                 {"createdAt", isoDate(request.real(18))}};
  }
  // Ordered by row number, that is by insertion, so messages written at the same moment keep their
  // order.
  json messages = json::array();
  SQLiteStatement messageRows(state.db,
                              "SELECT message_id, direction, sender_user_id, sender_email, body, "
                              "created_at FROM support_messages WHERE request_id = ?1 ORDER BY id");
  messageRows.bind(row);
  while (messageRows.step()) {
    json message{{"id", messageRows.text(0)},
                 {"direction", messageRows.text(1)},
                 {"body", messageRows.text(4)},
                 {"createdAt", isoDate(messageRows.real(5))}};
    putOptional(message, "senderUserID", messageRows.optionalText(2));
    putOptional(message, "senderEmail", messageRows.optionalText(3));
    messages.push_back(std::move(message));
  }
  // The details were stored as dumped JSON and are parsed back into an object here, so whoever
  // writes a support_events row must store valid JSON in that column. Entries written by
  // recordRequestEvent have no actor and come without actorUserID.
  json events = json::array();
  SQLiteStatement eventRows(state.db,
                            "SELECT event_id, actor_user_id, action, details, created_at FROM "
                            "support_events WHERE request_id = ?1 ORDER BY id");
  eventRows.bind(row);
  while (eventRows.step()) {
    json event{{"id", eventRows.text(0)},
               {"action", eventRows.text(2)},
               {"details", json::parse(eventRows.text(3))},
               {"createdAt", isoDate(eventRows.real(4))}};
    putOptional(event, "actorUserID", eventRows.optionalText(1));
    events.push_back(std::move(event));
  }
  record["messages"] = messages;
  record["events"] = events;
  record["attachments"] = json::array();
  return record;
}

// Adds a timeline entry in an administrator's name and moves the request's updated_at with it. The
// handlers that change a request rely on this for the update time, as their own statements do not
// set it; call it inside their transaction so that entry and change are kept together.
void supportEvent(AccountServer::State& state, std::int64_t request, const Account& actor,
                  const std::string& action, const json& details) {
  SQLiteStatement(state.db,
                  "INSERT INTO support_events(event_id, request_id, actor_user_id, action, "
                  "details, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(randomUUID(), request, actor.userID, action, details.dump(), state.now())
      .run();
  SQLiteStatement(state.db, "UPDATE support_requests SET updated_at = ?1 WHERE id = ?2")
      .bind(state.now(), request)
      .run();
}

// Translates the public identifier from a path or body into the row number that messages, events
// and cases refer to, or ends the request with a not-found error.
std::int64_t supportRow(AccountServer::State& state, const std::string& id) {
  SQLiteStatement find(state.db, "SELECT id FROM support_requests WHERE request_id = ?1");
  find.bind(id);
  if (!find.step()) throw notFoundError("The support request");
  return find.integer(0);
}

// The only states a client may set or filter by. "in_progress" and "reviewing" are separate states
// that share a queue, as are "done" and "closed"; a new state also needs a decision in
// isResolvedStatus and in the queue filter of getAdminSupportCases.
const char* const kSupportStatuses[] = {"new",  "in_progress", "reviewing", "waiting_user",
                                        "done", "rejected",    "closed"};
const char* const kSupportPriorities[] = {"normal", "high", "urgent"};

// A request in one of these states is finished; its resolution time is kept.
bool isResolvedStatus(std::string_view status) {
  // Decides two things elsewhere: whether resolved_at is set or cleared with a change of status,
  // and whether a legal notice counts as decided.
  return status == "done" || status == "rejected" || status == "closed";
}

// Where a legal notice stands. A closed one is decided: its decision stands until the notice is
// reactivated, whatever else the desk does with it. An open one ends only through its decision.
enum class NoticeState { none, open, decided };

// Derived from category and status, with no column of its own. A legal notice in "waiting_user" is
// open, one in "done", "rejected" or "closed" is decided. Any other category gives `none`, so a
// notice turned into a withdrawal is no longer held by the rules for notices.
NoticeState noticeState(AccountServer::State& state, std::int64_t request) {
  SQLiteStatement find(state.db, "SELECT category, status FROM support_requests WHERE id = ?1");
  find.bind(request);
  if (!find.step() || find.text(0) != "legal_notice") return NoticeState::none;
  return isResolvedStatus(find.text(1)) ? NoticeState::decided : NoticeState::open;
}

// Thrown as they are from several places, so the same refusal has the same status and code whether
// it comes from a reply, a change of status or a second decision.
const ApiError kNoticeDecided{409, "This legal notice has been decided already. Reactivate it first.",
                              "notice_decided"};
const ApiError kNoticeUndecided{409, "A legal notice closes only with its decision. Record the outcome instead.",
                                "notice_undecided"};

// Takes the array by reference so that its length is known at compile time; a plain pointer would
// not fit. The entries are compared as text, not by address, because the other side is a
// string_view.
template <std::size_t N>
bool oneOf(const char* const (&values)[N], std::string_view text) {
  return std::find(std::begin(values), std::end(values), text) != std::end(values);
}

// A missing, an empty and an all-blank reason are refused alike. The length is counted after
// trimming and in characters: 2,000 pass, 2,001 do not. Callers should store the returned text,
// which is the trimmed one.
std::string checkedReason(const std::optional<std::string>& reason) {
  const auto text = trimmed(reason.value_or(""));
  if (text.empty() || characterCount(text) > kMaxReasonCharacters) {
    throw ApiError{400, "Please enter a specific reason (maximum 2,000 characters).",
                   "reason_required"};
  }
  return text;
}

// Describes how long one decision is kept. The caller must already have found the decision, since
// the result of the step is not checked.
json retentionPolicy(AccountServer::State& state, std::int64_t decision) {
  SQLiteStatement find(state.db,
                       "SELECT until_at, reason, dispute_reason, created_at, model_key FROM "
                       "decisions WHERE id = ?1");
  find.bind(decision);
  find.step();
  // The latest possible end is 1,095 days after the decision was made, not after today, so it does
  // not move when an extension is changed. answerRetention applies the same bound to a new date.
  json policy{{"maximum", isoDate(find.real(3) + kMaximumRetention)}, {"previouslyCompacted", 0}};
  putOptional(policy, "untilAt", optionalDate(find.optionalReal(0)));
  putOptional(policy, "reason", find.optionalText(1));
  putOptional(policy, "disputeReason", find.optionalText(2));
  // Counts the holds on all decisions about the same model, including this one. `IS` instead of
  // `=` makes a missing model key match other missing keys, where `=` would match nothing.
  SQLiteStatement holds(state.db,
                        "SELECT COUNT(*) FROM decisions WHERE model_key IS ?1 AND "
                        "dispute_reason IS NOT NULL");
  holds.bind(find.optionalText(4));
  holds.step();
  policy["caseHoldCount"] = holds.integer(0);
  return policy;
}

}  // namespace

// What the record contains depends on who asks. Anyone gets the name, role and public figures;
// administrators and the user also get the address, the moderation figures and the restrictions.
// Changing handlers call it after their commit to answer with the new state.
json profileRecord(AccountServer::State& state, const std::string& userID, const Viewer& viewer) {
  const auto row = accountOfUserID(state, userID).row;
  const bool self = viewer.signedIn() && viewer.id() == row;
  SQLiteStatement find(state.db, "SELECT " + searchColumns(viewer.isAdmin() || self) +
                                     " FROM accounts a WHERE a.id = ?1");
  find.bind(row);
  find.step();
  // The key for pending mails is always present and starts at 0; the real sum replaces it below
  // only for those allowed to see it, so others cannot tell 0 from withheld.
  json record{{"userID", find.text(1)},
              {"displayName", find.text(2)},
              {"authProvider", find.text(4)},
              {"role", find.text(5)},
              {"modelCount", find.integer(8)},
              {"totalLikes", find.integer(9)},
              {"moderationVersion", 1},
              {"moderationMailPending", 0}};
  // The moderation mails of the account's cases that the provider has not taken.
  SQLiteStatement pending(state.db,
                          "SELECT COALESCE(SUM(c.mail_pending), 0) FROM support_cases c JOIN "
                          "support_requests s ON s.id = c.request_id WHERE s.account_id = ?1");
  pending.bind(row);
  pending.step();
  // The address and the moderation figures are the administrators' and the user's own.
  if (viewer.isAdmin() || self) {
    record["moderationMailPending"] = pending.integer(0);
    record["email"] = find.text(3);
    record["totalReports"] = find.integer(10);
    record["removedModelCount"] = find.integer(11);
    if (const auto until = find.optionalReal(6); until && *until > state.now()) {
      record["uploadSuspendedUntil"] = isoDate(*until);
    }
    SQLiteStatement restriction(state.db,
                                "SELECT suspended_at, reason, deletion_due_at, request_id FROM "
                                "account_restrictions WHERE account_id = ?1");
    restriction.bind(row);
    // A row in account_restrictions is itself the suspension: the account is suspended as long as
    // the row exists. deletionDueAt appears only after the account was marked for deletion.
    if (restriction.step()) {
      json suspension{{"suspendedAt", isoDate(restriction.real(0))},
                      {"reason", restriction.text(1)},
                      {"requestID", restriction.text(3)}};
      putOptional(suspension, "deletionDueAt", optionalDate(restriction.optionalReal(2)));
      record["accountRestriction"] = suspension;
    }
  }
  // The key appears only for a signed-in viewer looking at someone else, so a missing key does not
  // mean "not blocked" but "does not apply".
  if (viewer.signedIn() && !self) {
    SQLiteStatement blocked(state.db,
                            "SELECT 1 FROM publisher_blocks WHERE viewer_id = ?1 AND "
                            "publisher_id = ?2");
    blocked.bind(viewer.id(), row);
    record["viewerHasBlockedPublisher"] = blocked.step();
  }
  return record;
}

namespace {

// {"requestID": ID, "noticeModelID": ID, "mailPending": N, "mailFailed": N}: the model a
// request names, and its moderation mails the provider has not taken (and has given up on).
void postTestSupportCase(AccountServer::State& state, const httplib::Request& request,
                         httplib::Response& response) {
  const auto body = requestObject(request);
  const auto row = supportRow(state, requiredString(body, "requestID", 64));
  // A count that is missing or no integer is taken as 0, and both counts are written each time. A
  // call that names only the model therefore resets them.
  const auto count = [&](const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_number_integer() ? found->template get<std::int64_t>()
                                                             : 0;
  };
  // A request need not have a case row yet. Creating one first, and ignoring the conflict when it
  // exists, makes sure that the UPDATE below has a row to change.
  SQLiteStatement(state.db, "INSERT OR IGNORE INTO support_cases(request_id) VALUES(?1)")
      .bind(row)
      .run();
  // The model behaves differently from the counts: COALESCE keeps the stored one when the body
  // names none, so it can be replaced but not removed here.
  SQLiteStatement(state.db,
                  "UPDATE support_cases SET notice_model_id = COALESCE(?1, notice_model_id), "
                  "mail_pending = ?2, mail_failed = ?3 WHERE request_id = ?4")
      .bind(optionalString(body, "noticeModelID", 64), count("mailPending"), count("mailFailed"),
            row)
      .run();
  sendJson(response, 200, {{"ok", true}});
}

// Lists the viewer's own blocks in fixed pages of 50, oldest first. The order is the opposite of
// the administrators' lists, so the cursor is a lower bound here: rows above it follow, and a
// missing cursor starts from 0.
void getUsersMePublisherBlocks(AccountServer::State& state, const httplib::Request& request,
                               httplib::Response& response) {
  const auto& account = requireAccount(viewerOf(state, request));
  const auto after = queryCursor(request, "after");
  SQLiteStatement rows(state.db,
                       "SELECT b.rowid, a.user_id, a.display_name FROM publisher_blocks b JOIN "
                       "accounts a ON a.id = b.publisher_id WHERE b.viewer_id = ?1 AND "
                       "b.rowid > ?2 ORDER BY b.rowid LIMIT 51");
  rows.bind(account.id, after.value_or(0));
  json items = json::array();
  std::optional<std::int64_t> last;
  bool more = false;
  while (rows.step()) {
    // The 51st row only shows that more follow. `last` then holds the 50th row's number, and since
    // this branch needs 50 items it is never empty when nextCursor is written.
    if (items.size() == 50) {
      more = true;
      break;
    }
    items.push_back({{"id", rows.text(1)}, {"displayName", rows.text(2)}});
    last = rows.integer(0);
  }
  json reply{{"items", items}};
  if (more) reply["nextCursor"] = std::to_string(*last);
  sendJson(response, 200, reply);
}

// Needs no session; profileRecord decides from the viewer which parts are included.
void getUser(AccountServer::State& state, const httplib::Request& request,
             httplib::Response& response) {
  sendJson(response, 200, profileRecord(state, request.matches[1], viewerOf(state, request)));
}

// A publisher's models, newest first, by offset and limit rather than by cursor. A model added
// between two requests shifts the later pages by one.
void getUserModels(AccountServer::State& state, const httplib::Request& request,
                   httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto publisher = accountOfUserID(state, request.matches[1]);
  // The block works in one direction: it hides the publisher from the viewer who set it. A blocked
  // publisher answers with 404 and a code of its own, which lets the client tell it from an
  // unknown user.
  if (viewer.signedIn() && viewer.id() != publisher.row) {
    SQLiteStatement blocked(state.db,
                            "SELECT 1 FROM publisher_blocks WHERE viewer_id = ?1 AND "
                            "publisher_id = ?2");
    blocked.bind(viewer.id(), publisher.row);
    if (blocked.step()) throw ApiError{404, "This publisher is blocked.", "publisher_blocked"};
  }
  const auto offset = queryInteger(request, "offset", 0, 0, 1'000'000);
  const auto limit = queryInteger(request, "limit", 21, 1, 50);
  // The same condition chooses the statement for the count and the one for the page, so total and
  // items agree. Both public variants must keep the same filter as the one in searchColumns, or
  // the profile's modelCount would differ from this total.
  const bool all = viewer.isAdmin() || viewer.id() == publisher.row;
  SQLiteStatement count(state.db, all ? "SELECT COUNT(*) FROM models WHERE owner_id = ?1"
                                      : "SELECT COUNT(*) FROM models WHERE owner_id = ?1 AND "
                                        "published = 1 AND moderation_status = 'public'");
  count.bind(publisher.row);
  count.step();
  SQLiteStatement rows(state.db,
                       all ? "SELECT id FROM models WHERE owner_id = ?1 ORDER BY "
                             "created_at DESC, id DESC LIMIT ?2 OFFSET ?3"
                           : "SELECT id FROM models WHERE owner_id = ?1 AND published = 1 "
                             "AND moderation_status = 'public' ORDER BY created_at DESC, "
                             "id DESC LIMIT ?2 OFFSET ?3");
  rows.bind(publisher.row, limit, offset);
  std::vector<std::int64_t> found;
  while (rows.step()) found.push_back(rows.integer(0));
  json items = json::array();
  // Gathers the tags of the models on this page only, not of all the publisher's models. They go
  // through normalisedTags once, after the loop.
  std::vector<std::string> tags;
  for (const auto row : found) {
    auto record = modelRecord(state, row, viewer);
    for (const auto& tag : record["tags"]) tags.push_back(tag.template get<std::string>());
    items.push_back(std::move(record));
  }
  sendJson(response, 200,
           {{"items", items}, {"total", count.integer(0)}, {"tags", normalisedTags(tags)}});
}

// Changes role and upload suspension independently: a field missing from the body leaves its value
// alone and writes no history event. With both present, two events are written, each with the same
// note.
void patchUser(AccountServer::State& state, const httplib::Request& request,
               httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  const auto target = accountOfUserID(state, request.matches[1]);
  const auto body = requestObject(request);
  const auto role = optionalString(body, "role", 32);
  const auto note = optionalString(body, "note", 8192);
  std::optional<bool> suspended;
  // The presence of the key is tested first because false is a request of its own, namely to lift
  // the suspension, while a missing key means no change.
  if (body.contains("uploadSuspended")) suspended = requiredBool(body, "uploadSuspended");
  if (role && *role != "guest" && *role != "standard" && *role != "admin") {
    throw ApiError{400, "The role is unknown.", "invalid_request"};
  }
  // Opened only after the body has been checked completely, so an unknown role is refused before
  // anything is written. The values and their history events are then committed together.
  SQLiteTransaction transaction(state.db);
  if (role) {
    SQLiteStatement(state.db, "UPDATE accounts SET role = ?1 WHERE id = ?2")
        .bind(*role, target.row)
        .run();
    recordEvent(state, "user.role.update", "warning", viewer, std::nullopt, target.row,
                std::nullopt, {{"role", *role}, {"note", note.value_or("")}});
  }
  if (suspended) {
    // True sets the end to 30 days from now, false writes NULL, which lifts the suspension at
    // once.
    SQLiteStatement(state.db, "UPDATE accounts SET upload_suspended_until = ?1 WHERE id = ?2")
        .bind(*suspended ? std::optional(state.now() + kUploadSuspension) : std::nullopt,
              target.row)
        .run();
    recordEvent(state, "user.upload_suspension.update", "warning", viewer, std::nullopt, target.row,
                std::nullopt,
                {{"uploadSuspended", *suspended ? "true" : "false"}, {"note", note.value_or("")}});
  }
  transaction.commit();
  sendJson(response, 200, profileRecord(state, target.userID, viewer));
}

// An administrator's intervention on an account; every action needs a reason.
void postUserAction(AccountServer::State& state, const httplib::Request& request,
                    httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  const auto target = accountOfUserID(state, request.matches[1]);
  const auto body = requestObject(request);
  const auto action = requiredString(body, "action", 64);
  const auto email = optionalString(body, "email", 320);
  // Read before the action is even looked at, so no branch can run without a reason. The trimmed
  // text goes into the history and, for a suspension, into the restriction shown to the user.
  const auto note = checkedReason(optionalString(body, "note", 16384));
  const bool ageReview = requiredBool(body, "ageReview");
  // Preparing an export is the one action administrators may use on themselves; the others would
  // let them suspend or rename the account they are signed in with.
  if (target.row == viewer.id() && action != "account_prepare_export") {
    throw ApiError{400, "You cannot act on your own account.", "invalid_request"};
  }
  // Used by the two actions that give the account another address. It normalises before it
  // validates and compares, and any account found under the address counts as a conflict; the
  // target itself is not exempt, so entering its current address is refused as well.
  const auto newEmail = [&] {
    const auto address = normalisedEmail(email.value_or(""));
    if (!isValidEmail(address)) {
      throw ApiError{400, "The email address is invalid.", "invalid_email"};
    }
    if (state.accountByEmail(address)) {
      throw ApiError{409, "This email address is already in use.", "email_taken"};
    }
    return address;
  };
  SQLiteTransaction transaction(state.db);
  // Starts as the registered address and is replaced by the new one in the actions that change it.
  // This decides who gets the mail at the end: a password reset goes to the registered address, a
  // transfer to the new one.
  std::string mailTo;
  {
    SQLiteStatement find(state.db, "SELECT email FROM accounts WHERE id = ?1");
    find.bind(target.row);
    find.step();
    mailTo = find.text(0);
  }
  if (action == "upload_unsuspend") {
    SQLiteStatement(state.db, "UPDATE accounts SET upload_suspended_until = NULL WHERE id = ?1")
        .bind(target.row)
        .run();
  } else if (action == "account_suspend") {
    // Suspending an already suspended account replaces only the reason. The first date, the
    // identifier and a deletion date already set stay as they were.
    SQLiteStatement(state.db,
                    "INSERT INTO account_restrictions(account_id, request_id, reason, "
                    "suspended_at) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(account_id) DO UPDATE "
                    "SET reason = ?3")
        .bind(target.row, randomUUID(), note, state.now())
        .run();
    // A suspended account's sessions end; new ones are refused while it stays suspended.
    SQLiteStatement(state.db, "DELETE FROM sessions WHERE account_id = ?1").bind(target.row).run();
  } else if (action == "account_unsuspend") {
    // Deleting the row also drops a deletion date, since that is a column of the same row. The
    // sessions ended by the suspension do not come back; the user has to sign in again.
    SQLiteStatement(state.db, "DELETE FROM account_restrictions WHERE account_id = ?1")
        .bind(target.row)
        .run();
  } else if (action == "account_delete_mark") {
    // Changes an existing restriction only and never creates one. Marking again moves the date to
    // 30 days from the new request.
    SQLiteStatement(state.db,
                    "UPDATE account_restrictions SET deletion_due_at = ?1 WHERE account_id = ?2")
        .bind(state.now() + kDeletionDelay, target.row)
        .run();
    // changes() reports the rows of the most recent INSERT, UPDATE or DELETE, so no other such
    // statement may come between the UPDATE and this query. Zero means there was no restriction to
    // mark.
    SQLiteStatement changed(state.db, "SELECT changes()");
    changed.step();
    if (changed.integer(0) == 0) {
      throw ApiError{409, "Only a suspended account can be marked for deletion.",
                     "account_not_suspended"};
    }
  } else if (action == "account_email_change") {
    mailTo = newEmail();
    SQLiteStatement(state.db, "UPDATE accounts SET email = ?1 WHERE id = ?2")
        .bind(mailTo, target.row)
        .run();
  } else if (action == "account_transfer_to_email") {
    // The account signs in by e-mail from now on; its owner sets a password by a reset link.
    mailTo = newEmail();
    // The three columns have to change together: with the provider's subject and the password hash
    // both gone, the reset link sent below is how the owner gets a password.
    SQLiteStatement(state.db,
                    "UPDATE accounts SET email = ?1, provider = 'email', provider_subject = "
                    "NULL, password_hash = NULL WHERE id = ?2")
        .bind(mailTo, target.row)
        .run();
  } else if (action != "account_password_reset" && action != "account_prepare_export") {
    // Password reset and export change nothing on the account, so they have no branch of their own
    // in this chain; they are excluded here so that they are not taken for unknown actions.
    throw ApiError{400, "The account action is unknown.", "invalid_request"};
  }
  if (action == "account_password_reset" || action == "account_transfer_to_email") {
    // The table receives only the digest, while the token itself leaves in the link, so the link
    // cannot be rebuilt from the database later. It expires after 3600 seconds, one hour.
    const auto token = randomToken();
    SQLiteStatement(state.db,
                    "INSERT INTO password_resets(token_digest, account_id, expires_at) "
                    "VALUES(?1, ?2, ?3)")
        .bind(tokenDigest(token), target.row, state.now() + 3600.0)
        .run();
    const auto link = state.rootURL() + "/password-reset?token=" + token;
    state.sendMail(mailTo, "password-reset", "reset your Tessaria password at " + link,
                   std::nullopt, link);
  } else if (action == "account_prepare_export") {
    state.sendMail(mailTo, "account-export",
                   "the export of your Tessaria account is being prepared", std::nullopt,
                   std::nullopt);
  }
  // The history's name is the action with a prefix in front, so "account_suspend" is recorded as
  // "user.account.account_suspend" and "upload_unsuspend" as "user.account.upload_unsuspend".
  // Search texts and readers of the history depend on these names.
  recordEvent(state, "user.account." + action, "warning", viewer, std::nullopt, target.row,
              std::nullopt, {{"note", note}, {"ageReview", ageReview ? "true" : "false"}});
  transaction.commit();
  sendJson(
      response, 200,
      {{"ok", true}, {"action", action}, {"profile", profileRecord(state, target.userID, viewer)}});
}

// Finds accounts by part of the address or the name, or by the exact identifier, newest first.
void getAdminUsers(AccountServer::State& state, const httplib::Request& request,
                   httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  const auto limit = queryInteger(request, "limit", 50, 1, kMaxListPage);
  const auto cursor = queryCursor(request, "cursor");
  const auto query = trimmed(request.get_param_value("q"));
  const auto pattern = likePattern(query);
  // The total covers all matches, not just those after the cursor, so it stays the same from page
  // to page. Its condition is written out a second time in the query below; both have to be
  // changed together.
  SQLiteStatement total(state.db,
                        "SELECT COUNT(*) FROM accounts WHERE email LIKE ?1 ESCAPE '\\' OR "
                        "display_name LIKE ?1 ESCAPE '\\' OR user_id = ?2");
  total.bind(pattern, query);
  total.step();
  SQLiteStatement rows(state.db, "SELECT " + searchColumns(true) +
                                     " FROM accounts a WHERE (a.email LIKE ?1 ESCAPE '\\' OR "
                                     "a.display_name LIKE ?1 ESCAPE '\\' OR a.user_id = ?2) AND "
                                     "a.id < ?3 ORDER BY a.id DESC LIMIT ?4");
  // Without a cursor the largest 64-bit number is the upper bound, so one statement serves the
  // first page and the later ones.
  rows.bind(pattern, query, cursor.value_or(INT64_MAX), limit + 1);
  const auto page =
      collectPage(rows, limit, 0, [&state](const auto& row) { return searchRecord(state, row); });
  json reply{{"items", page.items}, {"total", total.integer(0)}, {"strategy", "like"}};
  finishPage(reply, page);
  sendJson(response, 200, reply);
}

void getAdminStatistics(AccountServer::State& state, const httplib::Request& request,
                        httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  const double current = state.now();
  // The reporters under each measure of their standing.
  std::vector<ReporterStanding> standings;
  // Only reporters with at least one abusive report can have a standing, which spares a query for
  // each of the others. Those whose reports are too old still enter the list, but with an empty
  // standing that no count below includes.
  SQLiteStatement reporters(state.db,
                            "SELECT DISTINCT reporter_id FROM reports WHERE status = "
                            "'rejected_abusive' AND reporter_id IS NOT NULL");
  while (reporters.step()) standings.push_back(reporterStanding(state, reporters.integer(0)));
  // Takes a pointer to one of the three fields, so one loop serves all measures. As the measures
  // are cumulative, a reporter with three abusive reports is counted under warnings, shadowed and
  // penalties alike; the three figures must not be added up.
  const auto reporterCount = [&](std::optional<double> ReporterStanding::*measure) {
    return std::count_if(standings.begin(), standings.end(),
                         [&](const ReporterStanding& s) { return (s.*measure).has_value(); });
  };
  // Pages times page size gives the size of the whole database, unused pages included; hence the
  // word "estimated" in the reply.
  const auto pageCount = countRows(state, "PRAGMA page_count");
  const auto pageSize = countRows(state, "PRAGMA page_size");
  // The growth periods are rolling: "24h" means since this moment yesterday, not since midnight.
  // In the list of reported models only open reports count, and the inner join leaves out models
  // without any, so it may hold fewer than five.
  json reply{
      {"generatedAt", isoDate(current)},
      {"totals",
       {{"uploads", countRows(state, "SELECT COUNT(*) FROM models WHERE published = 1")},
        {"downloads", countRows(state, "SELECT COALESCE(SUM(download_count), 0) FROM models")},
        {"likes", countRows(state, "SELECT COUNT(*) FROM likes")},
        {"reports", countRows(state, "SELECT COUNT(*) FROM reports")},
        {"users", countRows(state, "SELECT COUNT(*) FROM accounts")},
        {"activeBoosts",
         countSince(state, "SELECT COUNT(*) FROM models WHERE boosted_until > ?1", current)},
        {"removedModels",
         countRows(state, "SELECT COUNT(*) FROM models WHERE moderation_status = 'removed'")},
        {"estimatedDatabaseBytes", pageCount * pageSize}}},
      {"growth",
       {{"newUsers24h",
         countSince(state, "SELECT COUNT(*) FROM accounts WHERE created_at > ?1", current - kDay)},
        {"newUsers7d", countSince(state, "SELECT COUNT(*) FROM accounts WHERE created_at > ?1",
                                  current - 7 * kDay)},
        {"newUsers30d", countSince(state, "SELECT COUNT(*) FROM accounts WHERE created_at > ?1",
                                   current - 30 * kDay)},
        {"uploads24h",
         countSince(state, "SELECT COUNT(*) FROM models WHERE created_at > ?1", current - kDay)},
        {"uploads7d", countSince(state, "SELECT COUNT(*) FROM models WHERE created_at > ?1",
                                 current - 7 * kDay)}}},
      {"topModels",
       {{"downloaded", modelList(state, viewer,
                                 "SELECT id FROM models ORDER BY download_count DESC, id DESC "
                                 "LIMIT 5")},
        {"liked", modelList(state, viewer,
                            "SELECT id FROM models ORDER BY like_count DESC, id DESC LIMIT 5")},
        {"reported", modelList(state, viewer,
                               "SELECT m.id FROM models m JOIN reports r ON r.model_id = m.id "
                               "AND r.status = 'open' GROUP BY m.id ORDER BY COUNT(*) DESC, "
                               "m.id DESC LIMIT 5")}}},
      {"moderation",
       {{"openReports", countRows(state, "SELECT COUNT(*) FROM reports WHERE status = 'open'")},
        {"urgentReports", countRows(state,
                                    "SELECT COUNT(*) FROM reports WHERE status = 'open' "
                                    "AND priority = 'urgent'")},
        {"legalReviewReports", countRows(state,
                                         "SELECT COUNT(*) FROM reports WHERE status = "
                                         "'open' AND priority = 'legal_review'")},
        {"elevatedReports", countRows(state,
                                      "SELECT COUNT(*) FROM reports WHERE status = "
                                      "'open' AND priority = 'elevated'")},
        {"abusiveReports",
         countRows(state, "SELECT COUNT(*) FROM reports WHERE status = 'rejected_abusive'")},
        {"softShadowedReporters", reporterCount(&ReporterStanding::shadowedUntil)},
        {"reporterWarnings", reporterCount(&ReporterStanding::warningUntil)},
        {"reporterPenalties", reporterCount(&ReporterStanding::penaltyUntil)},
        {"removedByReports", countRows(state,
                                       "SELECT COUNT(DISTINCT model_id) FROM reports "
                                       "WHERE status = 'upheld'")},
        {"averageReviewHours", [&] {
           // The times are in seconds, so the division by 3600 gives hours: reviews after 1,800
           // and 5,400 seconds average 3,600, which is 1.0. With no reviewed report AVG would be
           // NULL; COALESCE makes it 0.
           SQLiteStatement average(state.db,
                                   "SELECT COALESCE(AVG(reviewed_at - created_at), 0) FROM "
                                   "reports WHERE reviewed_at IS NOT NULL");
           average.step();
           return average.real(0) / 3600.0;
         }()}}}};
  sendJson(response, 200, reply);
}

// The day a search text names, as the start of that day in seconds (UTC): "31.12.2026" (also
// "1.2.2026") as the search field suggests, or "2026-12-31"; none for any other text.
std::optional<double> searchedDay(std::string_view text) {
  int day = 0, month = 0, year = 0;
  // Reads at most `maxDigits` digits from `at`, leaves `at` behind them and reports whether there
  // were enough. The upper limit keeps the number small enough for an int however long the text
  // is.
  const auto number = [&text](std::size_t& at, std::size_t minDigits, std::size_t maxDigits, int& out) {
    const std::size_t start = at;
    out = 0;
    while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9')
      out = out * 10 + (text[at++] - '0');
    return at - start >= minDigits;
  };
  std::size_t at = 0;
  // A hyphen anywhere selects the form with the year first. In both branches the test against the
  // size stands before text[at++], so the text is never read past its end and the separator is
  // stepped over in the same expression. "1.2.26" fails because the year needs four digits.
  if (text.find('-') != std::string_view::npos) {
    if (!number(at, 4, 4, year) || at >= text.size() || text[at++] != '-' ||
        !number(at, 2, 2, month) || at >= text.size() || text[at++] != '-' || !number(at, 2, 2, day))
      return std::nullopt;
  } else if (!number(at, 1, 2, day) || at >= text.size() || text[at++] != '.' ||
             !number(at, 1, 2, month) || at >= text.size() || text[at++] != '.' ||
             !number(at, 4, 4, year)) {
    return std::nullopt;
  }
  // Text left over after the date, as in "31.12.2026 x", makes it an ordinary search text. The
  // ranges are checked roughly here; whether the month has that day is left to date.ok(), which
  // refuses 30.2.2026.
  if (at != text.size() || month < 1 || month > 12 || day < 1) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  // Days since 1 January 1970 times 86,400: 2 January 1970 gives 1 and therefore 86400. The result
  // is on the same scale as created_at, which the history filter compares it with.
  return static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count()) * kDay;
}

// Lists what was done, newest first, with the people and models concerned. modelID and reportID
// narrow the list, and the search text applies on top of them.
void getModerationHistory(AccountServer::State& state, const httplib::Request& request,
                          httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  const auto limit = queryInteger(request, "limit", 50, 1, kMaxListPage);
  const auto cursor = queryCursor(request, "cursor");
  const auto query = trimmed(request.get_param_value("q"));
  const bool byModel = request.has_param("modelID");
  const bool byReport = request.has_param("reportID");
  // Absent filters compare with themselves; ?1 and ?2 are bound to NULL then. The search text
  // finds what the search field names: the people of an event (name, e-mail or id), its model
  // (title, id or file name), the model's tags, the day it happened, and its code and details.
  const char* const where =
      " FROM moderation_events e LEFT JOIN accounts actor ON actor.id = e.actor_id "
      "LEFT JOIN accounts owner ON owner.id = e.owner_id "
      "LEFT JOIN accounts target ON target.id = e.target_id "
      "LEFT JOIN reports r ON r.id = e.report_id "
      "WHERE (?1 IS NULL OR e.model_key = ?1) AND (?2 IS NULL OR r.report_id = ?2) AND "
      "(e.action LIKE ?3 ESCAPE '\\' OR e.model_title LIKE ?3 ESCAPE '\\' OR e.details LIKE ?3 "
      "ESCAPE '\\' OR e.model_key LIKE ?3 ESCAPE '\\' OR e.model_source_filename LIKE ?3 "
      "ESCAPE '\\' OR e.model_tags LIKE ?3 ESCAPE '\\' OR "
      "actor.display_name LIKE ?3 ESCAPE '\\' OR actor.email LIKE ?3 ESCAPE '\\' OR "
      "owner.display_name LIKE ?3 ESCAPE '\\' OR owner.email LIKE ?3 ESCAPE '\\' OR "
      "target.display_name LIKE ?3 ESCAPE '\\' OR target.email LIKE ?3 ESCAPE '\\' OR "
      "actor.user_id = ?6 OR owner.user_id = ?6 OR target.user_id = ?6 OR "
      "(?7 IS NOT NULL AND e.created_at >= ?7 AND e.created_at < ?7 + 86400.0)) ";
  // A text that names a day widens the search: events of that day are found in addition to those
  // whose texts contain the date. For any other text ?7 is NULL and that part of the condition
  // never matches.
  const auto day = searchedDay(query);
  // Count and page share the filter, so they share its binding. ?4 and ?5 are used only by the
  // page query and are bound after this; the filter therefore continues with ?6 and ?7, and new
  // filter parameters must avoid those two numbers as well.
  const auto bindFilters = [&](SQLiteStatement& statement) {
    statement.bind(byModel ? std::optional(request.get_param_value("modelID")) : std::nullopt,
                   byReport ? std::optional(request.get_param_value("reportID")) : std::nullopt,
                   likePattern(query));
    statement.bindText(6, query);
    if (day) {
      statement.bindReal(7, *day);
    } else {
      statement.bindNull(7);
    }
  };
  SQLiteStatement total(state.db, std::string("SELECT COUNT(*)") + where);
  bindFilters(total);
  total.step();
  SQLiteStatement rows(state.db, std::string("SELECT e.id, e.event_id, e.action, e.level, "
                                             "actor.user_id, actor.display_name, actor.email, "
                                             "e.model_key, e.model_title, e.model_source_filename, "
                                             "e.model_tags, owner.user_id, owner.display_name, "
                                             "owner.email, target.user_id, target.display_name, "
                                             "target.email, e.details, e.created_at") +
                                     where + "AND e.id < ?4 ORDER BY e.id DESC LIMIT ?5");
  bindFilters(rows);
  rows.bindInteger(4, cursor.value_or(INT64_MAX));
  rows.bindInteger(5, limit + 1);
  const auto page = collectPage(rows, limit, 0, [](const SQLiteStatement& rows) {
    json item{{"id", rows.text(1)},
              {"action", rows.text(2)},
              {"level", rows.text(3)},
              {"modelTags", json::parse(rows.text(10))},
              {"createdAt", isoDate(rows.real(18))}};
    json details = json::object();
    const auto stored = json::parse(rows.text(17));
    // Values that are not strings are turned into their JSON text, 5 into "5" and true into
    // "true", so the client can read all details as strings.
    for (const auto& [key, value] : stored.items()) {
      details[key] = value.is_string() ? value.template get<std::string>() : value.dump();
    }
    item["details"] = details;
    const char* const keys[] = {"actorUserID", "actorDisplayName", "actorEmail",
                                "modelID",     "modelTitle",       "modelSourceFilename"};
    // The names stand in the order of the selected columns: 4 to 9 for the actor and the model, 11
    // to 16 for owner and target. Column 10 holds the tags and is read above, which is why there
    // are two runs.
    for (int i = 0; i < 6; ++i) putOptional(item, keys[i], rows.optionalText(4 + i));
    const char* const people[] = {"ownerUserID",  "ownerDisplayName",  "ownerEmail",
                                  "targetUserID", "targetDisplayName", "targetEmail"};
    for (int i = 0; i < 6; ++i) putOptional(item, people[i], rows.optionalText(11 + i));
    return item;
  });
  json reply{{"items", page.items}, {"total", total.integer(0)}, {"strategy", "scan"}};
  finishPage(reply, page);
  sendJson(response, 200, reply);
}

// The report inbox. Without a status it shows the open reports; "all" turns the filter off, and
// any other text is compared as it is, so an unknown status gives an empty list and no error.
void getAdminReports(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  const auto limit = queryInteger(request, "limit", 50, 1, kMaxListPage);
  const auto cursor = queryCursor(request, "cursor");
  const auto status = request.has_param("status") ? request.get_param_value("status") : "open";
  const auto query = trimmed(request.get_param_value("q"));
  const auto optionalParam = [&](const char* key) {
    return request.has_param(key) ? std::optional(request.get_param_value(key)) : std::nullopt;
  };
  // modelID is compared with the joined model, not with the report, so reports whose model is gone
  // are not found by it. Their title is still searchable, since that is the report's own copy.
  const char* const where =
      "WHERE (?1 = 'all' OR r.status = ?1) AND (?2 IS NULL OR m.model_id = ?2) AND "
      "(?3 IS NULL OR r.report_id = ?3) AND (r.model_title LIKE ?4 ESCAPE '\\' OR r.notes LIKE "
      "?4 ESCAPE '\\' OR rep.display_name LIKE ?4 ESCAPE '\\') ";
  const auto bindFilters = [&](SQLiteStatement& statement) {
    statement.bind(status, optionalParam("modelID"), optionalParam("reportID"), likePattern(query));
  };
  SQLiteStatement total(state.db,
                        std::string("SELECT COUNT(*) FROM reports r LEFT JOIN models m ON "
                                    "m.id = r.model_id LEFT JOIN accounts rep ON rep.id = "
                                    "r.reporter_id ") +
                            where);
  bindFilters(total);
  total.step();
  SQLiteStatement rows(
      state.db, std::string(kReportSelect) + where + "AND r.id < ?5 ORDER BY r.id DESC LIMIT ?6");
  bindFilters(rows);
  rows.bindInteger(5, cursor.value_or(INT64_MAX));
  rows.bindInteger(6, limit + 1);
  // The cursor is column 24 of kReportSelect, the report's row number; column 0 is the public
  // identifier and would not fit the condition on r.id.
  const auto page =
      collectPage(rows, limit, 24, [&state](const auto& row) { return reportRecord(state, row); });
  json reply{{"items", page.items}, {"total", total.integer(0)}};
  finishPage(reply, page);
  sendJson(response, 200, reply);
}

// Closes a report whose model has disappeared, so there is nothing left to judge. The status
// "target_missing" is neither upheld nor rejected, so it enters none of the reporter's figures for
// those outcomes and does not affect the standing.
void postAdminReportCloseMissing(AccountServer::State& state, const httplib::Request& request,
                                 httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  SQLiteStatement find(state.db, "SELECT id, model_id FROM reports WHERE report_id = ?1");
  find.bind(std::string(request.matches[1]));
  if (!find.step()) throw notFoundError("The report");
  const auto report = find.integer(0);
  // The report's own reference to the model is the test: it has to be NULL. While it is set the
  // report needs a real review and is refused with 409.
  if (find.optionalText(1)) {
    throw ApiError{409, "The reported model still exists.", "model_exists"};
  }
  SQLiteStatement(state.db,
                  "UPDATE reports SET status = 'target_missing', reviewed_at = ?1, reviewed_by "
                  "= ?2 WHERE id = ?3")
      .bind(state.now(), viewer.account->userID, report)
      .run();
  recordEvent(state, "moderation.report_target_missing", "info", viewer, std::nullopt, std::nullopt,
              report, {{"outcome", "target_missing"}});
  sendJson(response, 200, {{"ok", true}});
}

void getAdminSupportCases(AccountServer::State& state, const httplib::Request& request,
                          httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  const auto limit = queryInteger(request, "limit", 50, 1, kMaxListPage);
  const auto cursor = queryCursor(request, "cursor");
  const auto query = trimmed(request.get_param_value("q"));
  // "queue" names a group of states, "status" one state.
  std::string queue = request.has_param("queue") ? request.get_param_value("queue") : "active";
  std::optional<std::string> status;
  if (request.has_param("status")) {
    status = request.get_param_value("status");
    if (!oneOf(kSupportStatuses, *status)) {
      throw ApiError{400, "The status is unknown.", "invalid_request"};
    }
    queue = "all";
  }
  if (queue != "active" && queue != "all" && !oneOf(kSupportStatuses, queue)) {
    throw ApiError{400, "The queue is unknown.", "invalid_request"};
  }
  // The "In Review" queue holds the requests being worked on: "in_progress" and "reviewing"; the
  // "Closed" queue ("done") every request that ended without a rejection: "done" and "closed".
  const char* const where =
      " FROM support_requests s WHERE (?1 = 'all' OR (?1 = 'active' AND s.status NOT IN "
      "('done', 'rejected', 'closed')) OR (?1 = 'in_progress' AND s.status = 'reviewing') OR "
      "(?1 = 'done' AND s.status = 'closed') OR s.status = ?1) AND (?2 IS NULL OR s.status = ?2) AND "
      "(s.subject LIKE ?3 ESCAPE '\\' OR s.message LIKE ?3 ESCAPE '\\' OR s.requester_email "
      "LIKE ?3 ESCAPE '\\' OR s.requester_name LIKE ?3 ESCAPE '\\') ";
  // The total ignores the cursor and so counts the whole queue, not the rest of it. ?1 to ?3 mean
  // the same in both statements; the page query adds ?4 and ?5.
  SQLiteStatement total(state.db, std::string("SELECT COUNT(*)") + where);
  total.bind(queue, status, likePattern(query));
  total.step();
  SQLiteStatement rows(
      state.db, std::string("SELECT s.id") + where + "AND s.id < ?4 ORDER BY s.id DESC LIMIT ?5");
  rows.bind(queue, status, likePattern(query), cursor.value_or(INT64_MAX), limit + 1);
  std::vector<std::int64_t> found;
  while (rows.step()) found.push_back(rows.integer(0));
  // Follows the same rule as collectPage, on row numbers already gathered: the query fetched limit
  // + 1, and the extra one sets hasMore without a record being built for it.
  CursorPage page;
  for (const auto row : found) {
    if (static_cast<std::int64_t>(page.items.size()) == limit) {
      page.hasMore = true;
      break;
    }
    page.items.push_back(supportRecord(state, row));
    page.last = row;
  }
  json reply{{"items", page.items}, {"total", total.integer(0)}};
  finishPage(reply, page);
  sendJson(response, 200, reply);
}

void getAdminSupportCase(AccountServer::State& state, const httplib::Request& request,
                         httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  sendJson(response, 200, supportRecord(state, supportRow(state, request.matches[1])));
}

// Stores an administrator's answer, moves the request to the status sent along and mails the
// answer. Status, recipient and repetition are checked before the first write, so a refused reply
// leaves no message behind.
void postAdminSupportReply(AccountServer::State& state, const httplib::Request& request,
                           httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& admin = requireAdmin(viewer);
  const auto row = supportRow(state, request.matches[1]);
  const auto body = requestObject(request);
  const auto subject = trimmed(requiredString(body, "subject", 1024));
  const auto message = requiredString(body, "message", 32768);
  const auto status = requiredString(body, "status", 32);
  if (subject.empty() || trimmed(message).empty()) {
    throw ApiError{400, "Please enter a subject and a message.", "invalid_request"};
  }
  if (!oneOf(kSupportStatuses, status)) {
    throw ApiError{400, "The status is unknown.", "invalid_request"};
  }
  // Nor does a reply close an open notice: it would end undecided.
  const auto notice = noticeState(state, row);
  // Only an open notice is held back here. For a decided one any known status passes, because it
  // is not applied further down.
  if (notice == NoticeState::open && isResolvedStatus(status)) throw kNoticeUndecided;
  SQLiteStatement to(state.db, "SELECT requester_email FROM support_requests WHERE id = ?1");
  to.bind(row);
  to.step();
  const auto recipient = to.optionalText(0);
  if (!recipient) throw ApiError{400, "The request has no address to reply to.", "no_email"};
  // The same reply again soon after the provider took it (its answer lost on the way back):
  // it is not mailed twice.
  SQLiteStatement last(state.db,
                       "SELECT body, created_at FROM support_messages WHERE request_id = ?1 AND "
                       "direction = 'admin' ORDER BY id DESC LIMIT 1");
  last.bind(row);
  // Compares with the latest administrator's message only, and by its exact text; a changed
  // subject or status does not make it a new reply. The same text after 10 minutes (600 seconds)
  // is refused, after 16 minutes (960 seconds) it goes out again. A different reply in between
  // also lets it through.
  if (last.step() && last.text(0) == message && state.now() - last.real(1) < kReplyRepeatSeconds) {
    throw ApiError{409, "The mail provider accepted this reply already.", "support_reply_accepted"};
  }
  SQLiteTransaction transaction(state.db);
  SQLiteStatement(state.db,
                  "INSERT INTO support_messages(message_id, request_id, direction, "
                  "sender_user_id, sender_email, body, created_at) VALUES(?1, ?2, 'admin', ?3, "
                  "?4, ?5, ?6)")
      .bind(randomUUID(), row, admin.userID, admin.email, message, state.now())
      .run();
  // A reply to the reporter of a decided notice goes out, and the decision stands: only a
  // reactivation opens the notice again.
  std::string next = status;
  if (notice == NoticeState::decided) {
    SQLiteStatement kept(state.db, "SELECT status FROM support_requests WHERE id = ?1");
    kept.bind(row);
    kept.step();
    // The timeline should name the status that really holds, so the stored one is read back in
    // place of the one requested. Asking for "in_progress" on a notice that is "done" records
    // "done", and resolved_at keeps the time of the decision.
    next = kept.text(0);
    SQLiteStatement(state.db, "UPDATE support_requests SET last_admin_reply_at = ?1 WHERE id = ?2")
        .bind(state.now(), row)
        .run();
  } else {
    // resolved_at follows the status both ways: a finishing status sets it to now, any other
    // clears it, so a reopened request does not keep an old resolution time.
    SQLiteStatement(state.db,
                    "UPDATE support_requests SET status = ?1, last_admin_reply_at = ?2, "
                    "resolved_at = ?3 WHERE id = ?4")
        .bind(status, state.now(), isResolvedStatus(status) ? std::optional(state.now()) : std::nullopt,
              row)
        .run();
  }
  supportEvent(state, row, admin, "reply_sent", {{"status", next}});
  state.sendMail(*recipient, "support-reply", subject + ": " + message, std::nullopt, std::nullopt);
  transaction.commit();
  sendJson(response, 200, {{"ok", true}, {"request", supportRecord(state, row)}});
}

// One entry point for all the desk's actions. Each branch checks its own conditions and changes
// status, priority, assignment or withdrawal; afterwards one event is recorded for whichever
// branch ran. A branch that throws never reaches the event or the commit.
void postAdminSupportAction(AccountServer::State& state, const httplib::Request& request,
                            httplib::Response& response) {
  const auto viewer = viewerOf(state, request);
  const auto& admin = requireAdmin(viewer);
  const auto row = supportRow(state, request.matches[1]);
  const auto body = requestObject(request);
  const auto action = requiredString(body, "action", 64);
  const auto status = optionalString(body, "status", 32);
  const auto priority = optionalString(body, "priority", 32);
  const auto note = optionalString(body, "note", 16384);
  if (status && !oneOf(kSupportStatuses, *status)) {
    throw ApiError{400, "The status is unknown.", "invalid_request"};
  }
  if (priority && !oneOf(kSupportPriorities, *priority)) {
    throw ApiError{400, "The priority is unknown.", "invalid_request"};
  }
  SQLiteTransaction transaction(state.db);
  // A decided notice moves only by a reactivation; every other change of its status is refused.
  // An open one is closed by its decision alone, which records its outcome and mails it.
  const auto notice = noticeState(state, row);
  // Status changes in this handler have to go through here, since this is where the rules for
  // notices are applied. For example "mark_rejected" on an open notice is refused as undecided,
  // "mark_reviewing" on a decided one as decided, while "reactivate" moves the latter to
  // "reviewing" and clears resolved_at.
  const auto setStatus = [&](const std::string& next) {
    if (notice == NoticeState::decided && action != "reactivate") throw kNoticeDecided;
    if (notice == NoticeState::open && isResolvedStatus(next) && action != "decide_legal_notice") {
      throw kNoticeUndecided;
    }
    SQLiteStatement(state.db,
                    "UPDATE support_requests SET status = ?1, resolved_at = ?2 WHERE id = ?3")
        .bind(next, isResolvedStatus(next) ? std::optional(state.now()) : std::nullopt, row)
        .run();
  };
  // Makes sure a case row exists before it reads it: the inner join would otherwise find nothing,
  // and setWithdrawal would update no row. Besides returning the current state it therefore writes
  // to the table.
  const auto caseOf = [&] {
    SQLiteStatement(state.db, "INSERT OR IGNORE INTO support_cases(request_id) VALUES(?1)")
        .bind(row)
        .run();
    SQLiteStatement find(state.db,
                         "SELECT s.category, c.withdrawal_state, c.withdrawal_verified, "
                         "s.account_id FROM support_requests s JOIN support_cases c ON "
                         "c.request_id = s.id WHERE s.id = ?1");
    find.bind(row);
    find.step();
    struct Case {
      std::string category;
      std::optional<std::string> withdrawal;
      bool verified;
      bool hasAccount;
    };
    return Case{find.text(0), find.optionalText(1), find.integer(2) != 0,
                find.optionalReal(3).has_value()};
  };
  // Replaces state and issue together, so passing no issue clears an old one. It needs an existing
  // case row, so caseOf must have run before.
  const auto setWithdrawal = [&](const std::string& withdrawalState,
                                 const std::optional<std::string>& issue) {
    SQLiteStatement(state.db,
                    "UPDATE support_cases SET withdrawal_state = ?1, withdrawal_issue = ?2 "
                    "WHERE request_id = ?3")
        .bind(withdrawalState, issue, row)
        .run();
  };
  const auto requireNote = [&] {
    if (!note || trimmed(*note).empty()) {
      throw ApiError{400, "Please enter a note.", "invalid_request"};
    }
  };
  // What the timeline records; the withdrawal's outcomes have names of their own.
  std::string eventAction = action;
  if (action == "mark_done" || action == "mark_rejected" || action == "mark_waiting_user") {
    // Cuts off the five characters of "mark_": "mark_done" becomes "done" and "mark_waiting_user"
    // becomes "waiting_user". Another action added to this condition must leave a valid status
    // after the cut.
    setStatus(action.substr(5));
  } else if (action == "mark_reviewing" || action == "reactivate") {
    // Both put the request into the "In Review" queue.
    setStatus("reviewing");
  } else if (action == "decide_legal_notice") {
    requireNote();
    if (caseOf().category != "legal_notice") {
      throw ApiError{409, "This request is no legal notice.", "not_legal_notice"};
    }
    // A notice another administrator decided meanwhile is not decided twice, nor mailed twice;
    // one that was reactivated since is open again.
    if (notice == NoticeState::decided) throw kNoticeDecided;
    // The outcome and its grounds go to the contact address the notice gave, if any.
    SQLiteStatement to(state.db, "SELECT requester_email, subject FROM support_requests WHERE id = ?1");
    to.bind(row);
    to.step();
    if (const auto recipient = to.optionalText(0); recipient && !recipient->empty()) {
      state.sendMail(*recipient, "legal-notice-decision", to.text(1) + ": " + *note, std::nullopt,
                     std::nullopt);
    }
    setStatus("done");
    eventAction = "legal_notice_decided";
  } else if (action == "retry_moderation_mail") {
    // The provider takes the mails that waited on the next try.
    SQLiteStatement(state.db,
                    "UPDATE support_cases SET mail_pending = 0, mail_failed = 0 WHERE "
                    "request_id = ?1")
        .bind(row)
        .run();
  } else if (action == "register_email_withdrawal") {
    // The note names the declaration: "original" or one of the member's messages.
    const auto messageID = note.value_or("original");
    // The named message must belong to this request and come from the member; an administrator's
    // reply or a message of another request is no declaration. Without a note the original text
    // counts.
    if (messageID != "original") {
      SQLiteStatement found(state.db,
                            "SELECT 1 FROM support_messages WHERE request_id = ?1 AND "
                            "message_id = ?2 AND direction = 'member'");
      found.bind(row, messageID);
      if (!found.step()) {
        throw ApiError{400, "The declaration is no message of the member.", "invalid_request"};
      }
    }
    // Called for the row it creates; the returned state is not needed here.
    caseOf();
    SQLiteStatement(state.db, "UPDATE support_requests SET category = 'withdrawal' WHERE id = ?1")
        .bind(row)
        .run();
    // A withdrawal begins in "identity", moves to "review" once the account is verified, and ends
    // as "queued" when approved or "closed" when not. On a decided notice the setStatus below
    // throws, so the registration is not committed.
    setWithdrawal("identity", std::nullopt);
    setStatus("in_progress");
  } else if (action == "verify_withdrawal_account") {
    const auto current = caseOf();
    // The state is an optional, and an empty one differs from both texts, so a request without a
    // withdrawal is refused here too.
    if (current.withdrawal != "identity" && current.withdrawal != "review") {
      throw ApiError{409, "No open withdrawal is registered for this request.", "no_withdrawal"};
    }
    requireNote();
    // The verification goes to the registered address of the account named; the stand-in
    // takes it as answered at once when that address is the requester's own.
    SQLiteStatement named(state.db,
                          "SELECT a.email, a.email = s.requester_email OR a.id = "
                          "s.account_id FROM accounts a, support_requests s WHERE "
                          "a.user_id = ?1 AND s.id = ?2");
    named.bind(trimmed(*note), row);
    if (!named.step()) throw notFoundError("The account");
    state.sendMail(named.text(0), "withdrawal-verification",
                   "Please confirm the withdrawal from your account.", std::nullopt, std::nullopt);
    // If the account is not the requester's, the mail goes out but state and verification stay as
    // they are, so an approval is still refused unless the case was verified before.
    if (named.integer(1) != 0) {
      SQLiteStatement(state.db,
                      "UPDATE support_cases SET withdrawal_verified = 1, withdrawal_issue = "
                      "NULL WHERE request_id = ?1")
          .bind(row)
          .run();
      setWithdrawal("review", std::nullopt);
    }
  } else if (action == "approve_withdrawal") {
    const auto current = caseOf();
    // Being verified is not enough: the flag stays set after an approval, and the check of the
    // state is what stops a withdrawal in "queued" or "closed" from being approved again.
    if (!current.withdrawal || !current.verified ||
        (current.withdrawal != "identity" && current.withdrawal != "review")) {
      throw ApiError{409, "Verify the account of the withdrawal first.", "withdrawal_unverified"};
    }
    // Export and closure run later; the case waits for them.
    setWithdrawal("queued", std::nullopt);
    setStatus("done");
    eventAction = "withdrawal_approved";
  } else if (action == "close_withdrawal") {
    const auto current = caseOf();
    if (current.withdrawal != "identity" && current.withdrawal != "review") {
      throw ApiError{409, "No open withdrawal is registered for this request.", "no_withdrawal"};
    }
    requireNote();
    SQLiteStatement to(state.db, "SELECT requester_email FROM support_requests WHERE id = ?1");
    to.bind(row);
    to.step();
    // The note is the text of the mail, hence the demand for one above. A request without an
    // address is closed without a mail.
    if (const auto recipient = to.optionalText(0)) {
      state.sendMail(*recipient, "withdrawal-closed", *note, std::nullopt, std::nullopt);
    }
    setWithdrawal("closed", std::nullopt);
    setStatus("closed");
    eventAction = "withdrawal_closed";
  } else if (action == "update" || action == "set_status" || action == "set_priority") {
    if (status) setStatus(*status);
    if (priority) {
      SQLiteStatement(state.db, "UPDATE support_requests SET priority = ?1 WHERE id = ?2")
          .bind(*priority, row)
          .run();
    }
  } else if (action == "assign_self") {
    SQLiteStatement(state.db, "UPDATE support_requests SET assigned_admin = ?1 WHERE id = ?2")
        .bind(admin.userID, row)
        .run();
  } else if (action == "note") {
    if (!note || trimmed(*note).empty()) {
      throw ApiError{400, "Please enter a note.", "invalid_request"};
    }
  } else {
    throw ApiError{400, "The support action is unknown.", "invalid_request"};
  }
  // Records the fields as the client sent them, whichever of them the action used; for a note this
  // entry is the only place where the text is kept. eventAction can differ from the action, as in
  // "legal_notice_decided".
  json details = json::object();
  if (status) details["status"] = *status;
  if (priority) details["priority"] = *priority;
  if (note) details["note"] = *note;
  supportEvent(state, row, admin, eventAction, details);
  transaction.commit();
  sendJson(response, 200, {{"ok", true}, {"request", supportRecord(state, row)}});
}

// Lists all senders on record, including unblocked and 'legacy' ones; the flag and the source in
// each item tell them apart. The order is by row number, so an entry that is changed later keeps
// its place and does not move to the top.
void getAdminSupportSenders(AccountServer::State& state, const httplib::Request& request,
                            httplib::Response& response) {
  requireAdmin(viewerOf(state, request));
  const auto limit = queryInteger(request, "limit", 50, 1, kMaxListPage);
  const auto cursor = queryCursor(request, "cursor");
  SQLiteStatement rows(state.db,
                       "SELECT rowid, email, blocked, reason, source, actor_user_id, "
                       "created_at, updated_at FROM support_senders WHERE email LIKE ?1 "
                       "ESCAPE '\\' AND rowid < ?2 ORDER BY rowid DESC LIMIT ?3");
  rows.bind(likePattern(trimmed(request.get_param_value("q"))), cursor.value_or(INT64_MAX),
            limit + 1);
  const auto page = collectPage(rows, limit, 0, [](const SQLiteStatement& rows) {
    json sender{{"email", rows.text(1)},
                {"blocked", rows.integer(2) != 0},
                {"reason", rows.text(3)},
                {"source", rows.text(4)},
                {"createdAt", isoDate(rows.real(6))},
                {"updatedAt", isoDate(rows.real(7))}};
    putOptional(sender, "actorUserID", rows.optionalText(5));
    return sender;
  });
  json reply{{"items", page.items}};
  finishPage(reply, page);
  sendJson(response, 200, reply);
}

void postAdminSupportSenders(AccountServer::State& state, const httplib::Request& request,
                             httplib::Response& response) {
  const auto& admin = requireAdmin(viewerOf(state, request));
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const bool blocked = requiredBool(body, "blocked");
  const auto reason = requiredString(body, "reason", 8192);
  optionalString(body, "requestID", 64);
  if (!isValidEmail(email)) {
    throw ApiError{400, "The email address is invalid.", "invalid_email"};
  }
  // One row per address. Saving it again replaces the flag, reason, source and actor but keeps
  // created_at. Unblocking stores blocked = 0 instead of deleting the row, so the entry stays
  // listed with the reason given for it.
  SQLiteStatement(state.db,
                  "INSERT INTO support_senders(email, blocked, reason, source, actor_user_id, "
                  "created_at, updated_at) VALUES(?1, ?2, ?3, 'admin', ?4, ?5, ?5) "
                  "ON CONFLICT(email) DO UPDATE SET blocked = ?2, reason = ?3, source = "
                  "'admin', actor_user_id = ?4, updated_at = ?5")
      .bind(email, blocked, reason, admin.userID, state.now())
      .run();
  sendJson(response, 200, {{"ok", true}});
}

// Both directions can be repeated without an error: a second block is ignored by the INSERT, and
// removing a block that does not exist deletes nothing. The reply states the resulting condition,
// not whether anything changed.
void setPersonalBlock(AccountServer::State& state, const httplib::Request& request,
                      httplib::Response& response, bool blocked) {
  const auto& account = requireMember(viewerOf(state, request));
  const auto publisher = accountOfUserID(state, request.matches[1]);
  if (publisher.row == account.id) {
    throw ApiError{400, "You cannot block yourself.", "invalid_request"};
  }
  if (blocked) {
    SQLiteStatement(state.db,
                    "INSERT OR IGNORE INTO publisher_blocks(viewer_id, publisher_id, "
                    "created_at) VALUES(?1, ?2, ?3)")
        .bind(account.id, publisher.row, state.now())
        .run();
  } else {
    SQLiteStatement(state.db,
                    "DELETE FROM publisher_blocks WHERE viewer_id = ?1 AND publisher_id = ?2")
        .bind(account.id, publisher.row)
        .run();
  }
  sendJson(response, 200, {{"blocked", blocked}});
}
void putUserPersonalBlock(AccountServer::State& state, const httplib::Request& request,
                          httplib::Response& response) {
  setPersonalBlock(state, request, response, true);
}
void deleteUserPersonalBlock(AccountServer::State& state, const httplib::Request& request,
                             httplib::Response& response) {
  setPersonalBlock(state, request, response, false);
}
// Shared by reading and changing: the change, if there is one, is made first, and both answer with
// the policy as it then stands. An extension and a hold are independent of each other; clearing
// one leaves the other in place.
void answerRetention(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response, bool change) {
  const auto viewer = viewerOf(state, request);
  requireAdmin(viewer);
  SQLiteStatement find(state.db, "SELECT id, created_at FROM decisions WHERE decision_id = ?1");
  find.bind(std::string(request.matches[1]));
  if (!find.step()) throw notFoundError("The decision");
  const auto decision = find.integer(0);
  const auto created = find.real(1);
  if (change) {
    const auto body = requestObject(request);
    const auto action = requiredString(body, "action", 64);
    const auto reason = optionalString(body, "reason", 16384);
    const auto until = optionalString(body, "untilAt", 64);
    optionalString(body, "scope", 32);
    if (action == "extend") {
      const auto text = checkedReason(reason);
      const auto date = until ? parseIsoDate(*until) : std::nullopt;
      // A missing and an unreadable date are refused like one out of range. The end must lie in
      // the future and at most 1,095 days after the decision: on day 1,000 an end on day 1,090 is
      // accepted and one on day 1,100 is not.
      if (!date || *date <= state.now() || *date > created + kMaximumRetention) {
        throw ApiError{400, "The end date is not possible.", "invalid_request"};
      }
      SQLiteStatement(state.db, "UPDATE decisions SET until_at = ?1, reason = ?2 WHERE id = ?3")
          .bind(*date, text, decision)
          .run();
    } else if (action == "clear_extension") {
      SQLiteStatement(state.db, "UPDATE decisions SET until_at = NULL, reason = NULL WHERE id = ?1")
          .bind(decision)
          .run();
    } else if (action == "hold") {
      SQLiteStatement(state.db, "UPDATE decisions SET dispute_reason = ?1 WHERE id = ?2")
          .bind(checkedReason(reason), decision)
          .run();
    } else if (action == "release_hold") {
      SQLiteStatement(state.db, "UPDATE decisions SET dispute_reason = NULL WHERE id = ?1")
          .bind(decision)
          .run();
    } else {
      throw ApiError{400, "The retention action is unknown.", "invalid_request"};
    }
    recordEvent(state, "moderation.retention." + action, "info", viewer, std::nullopt, std::nullopt,
                std::nullopt, {{"decisionID", std::string(request.matches[1])}});
  }
  (void)kDefaultRetention;
  sendJson(response, 200, retentionPolicy(state, decision));
}
void getAdminDecisionRetention(AccountServer::State& state, const httplib::Request& request,
                               httplib::Response& response) {
  answerRetention(state, request, response, false);
}
void postAdminDecisionRetention(AccountServer::State& state, const httplib::Request& request,
                                httplib::Response& response) {
  answerRetention(state, request, response, true);
}
}  // namespace

// Connects paths with handlers. The role is not checked here but inside each handler, so a new
// route under /api/admin/ needs its own call of requireAdmin in the function it names.
void AccountServer::State::registerMarketplaceAdminRoutes() {
  auto& api = *server;
  if (options.testEndpoints) {
    // {"requestID": ID, "noticeModelID": ID, "mailPending": N, "mailFailed": N}: the model a
    // request names, and its moderation mails the provider has not taken (and has given up on).
    api.Post("/test/support-case", guarded(*this, postTestSupportCase));
  }

  // ---- users ----

  api.Get("/api/users/me/publisher-blocks", guarded(*this, getUsersMePublisherBlocks));

  // httplib matches the whole path against the pattern and the group stops at a slash, so this
  // route does not take the longer paths such as the one for a user's models. The group arrives in
  // the handler as request.matches[1].
  api.Get("/api/users/([^/]+)", guarded(*this, getUser));

  api.Get("/api/users/([^/]+)/models", guarded(*this, getUserModels));

  api.Put("/api/users/([^/]+)/personal-block", guarded(*this, putUserPersonalBlock));
  api.Delete("/api/users/([^/]+)/personal-block", guarded(*this, deleteUserPersonalBlock));

  api.Patch("/api/users/([^/]+)", guarded(*this, patchUser));

  // An administrator's intervention on an account; every action needs a reason.
  api.Post("/api/users/([^/]+)/action", guarded(*this, postUserAction));

  // ---- administration ----

  api.Get("/api/admin/users", guarded(*this, getAdminUsers));

  api.Get("/api/admin/statistics", guarded(*this, getAdminStatistics));

  api.Get("/api/moderation-history", guarded(*this, getModerationHistory));

  api.Get("/api/admin/decisions/([^/]+)/retention", guarded(*this, getAdminDecisionRetention));
  api.Post("/api/admin/decisions/([^/]+)/retention", guarded(*this, postAdminDecisionRetention));

  api.Get("/api/admin/reports", guarded(*this, getAdminReports));

  api.Post("/api/admin/reports/([^/]+)/close-missing", guarded(*this, postAdminReportCloseMissing));

  // ---- the support desk ----

  api.Get("/api/admin/support", guarded(*this, getAdminSupportCases));

  api.Get("/api/admin/support/([^/]+)", guarded(*this, getAdminSupportCase));

  api.Post("/api/admin/support/([^/]+)/reply", guarded(*this, postAdminSupportReply));

  api.Post("/api/admin/support/([^/]+)/action", guarded(*this, postAdminSupportAction));

  api.Get("/api/admin/support-senders", guarded(*this, getAdminSupportSenders));

  api.Post("/api/admin/support-senders", guarded(*this, postAdminSupportSenders));
}

// Files a mail as a support request and returns its public identifier. An invalid address throws,
// a blocked sender gives an empty result; in both cases nothing is written.
std::optional<std::string> AccountServer::fileSupportMail(const std::string& from,
                                                          const std::string& subject,
                                                          const std::string& message,
                                                          const std::string& category) {
  auto& state = *state_;
  // Held until the function returns, so the check of the sender and the inserts run as one step
  // with respect to other users of this mutex.
  std::lock_guard lock(state.mutex);
  const auto email = normalisedEmail(from);
  if (!isValidEmail(email)) throw std::invalid_argument("the sender address is invalid");
  if (isBlockedSender(state, email)) {
    state.log("support mail from a blocked sender refused: " + logEscaped(email));
    return std::nullopt;
  }
  SQLiteTransaction transaction(state.db);
  const auto id = randomUUID();
  const double now = state.now();
  // One moment is used for the request, its first message and the event, so they carry equal
  // times. The request has to come first because the case and the event refer to its row number.
  const auto row = insertSupportRequest(state, id, email, category, subject, message, now);
  SQLiteStatement(state.db, "INSERT INTO support_cases(request_id, origin) VALUES(?1, 'email')")
      .bind(row)
      .run();
  recordRequestEvent(state, row, "direct_email_received", json{{"from", email}}, now);
  // Request, message, case and event become visible together. The log line follows the commit, so
  // it names only requests that are really stored.
  transaction.commit();
  state.log("support mail filed from " + logEscaped(email) + ": " + id);
  return id;
}

}  // namespace Tessaria::StandIn
