/*
 * Keeps the state of two paged lists and decides which server answers may still change them. A
 * begin call sets the loading flags and hands out a ticket, and the answer comes back with it
 * through applyPage, applyFailure or, for the inbox, abandon. The inbox tells a superseded load by
 * a generation counter, the user list by comparing trimmed search texts and cursors. The card
 * marks at the end keep no state and depend only on the user, the time and the language passed in.
 */
#include "marketplace/views/support_list_paging.hpp"

#include <unordered_set>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

// Appends the items whose id the list does not hold yet, in their order.
template <typename Item>
void appendNew(std::vector<Item>& list, std::vector<Item> page) {
  // Holds copies of the ids, so moving an item into the list does not disturb it. It also takes in
  // each id as it is added, so a repeat inside the page is dropped too: list a, b with page b, c,
  // c becomes a, b, c.
  std::unordered_set<std::string> known;
  known.reserve(list.size() + page.size());
  for (const auto& item : list) known.insert(item.id);
  for (auto& item : page)
    if (known.insert(item.id).second) list.push_back(std::move(item));
}

}  // namespace

// --- The support inbox.

SupportInboxPaging::FilterChange SupportInboxPaging::changeFilter(const MarketplaceInboxFilter& filter) {
  const std::optional<MarketplaceInboxFilter> previous = lastFilter_;
  lastFilter_ = filter;
  // Tickets handed out before this stop matching, and finish() ignores them from now on. That is
  // why loadingCursor_ is cleared here: the old next page can no longer do it.
  ++generation_;
  loadingCursor_.reset();
  nextCursor_.reset();
  hasMore_ = false;
  loadMoreError_.reset();
  FilterChange change;
  // On the first call there is no previous filter, which counts as no session: a first filter with
  // a token is an account change, one without is not.
  const std::optional<std::string> previousToken = previous ? previous->sessionToken : std::nullopt;
  if (previousToken != filter.sessionToken) {
    change.accountChanged = true;
    items_.clear();
    errorMessage_.reset();
  }
  change.debounces = previous && !change.accountChanged && previous->status == filter.status &&
                     previous->query != filter.query;
  return change;
}

std::optional<SupportInboxPaging::Ticket> SupportInboxPaging::beginFirstPage(
    const MarketplaceInboxFilter& current) {
  if (!current.sessionToken) {
    isLoading_ = false;
    return std::nullopt;
  }
  // A reload may overtake a running load, even for the same filter; the new number makes the older
  // ticket stale.
  ++generation_;
  loadingCursor_.reset();
  isLoading_ = true;
  errorMessage_.reset();
  loadMoreError_.reset();
  return Ticket{current, std::nullopt, generation_};
}

std::optional<SupportInboxPaging::Ticket> SupportInboxPaging::beginNextPage(
    const MarketplaceInboxFilter& current) {
  // The cursor decides, not hasMore_: an answer that promises more but brings no cursor ends
  // paging here.
  if (isLoading_ || loadingCursor_ || !current.sessionToken || !nextCursor_) return std::nullopt;
  // nextCursor_ keeps its value until a page arrives, so after a failure the next call asks for
  // the same page.
  loadingCursor_ = nextCursor_;
  loadMoreError_.reset();
  return Ticket{current, nextCursor_, generation_};
}

bool SupportInboxPaging::stillCurrent(const Ticket& ticket, const MarketplaceInboxFilter& current) const {
  // The generation catches a reload under an unchanged filter; the filter comparison catches a
  // screen whose filter has moved on before changeFilter() was called.
  return ticket.generation == generation_ && ticket.filter == current;
}

void SupportInboxPaging::finish(const Ticket& ticket) {
  // A superseded load must not clear the flags, as they belong to the newer one by now.
  if (ticket.generation != generation_) return;
  if (ticket.cursor)
    loadingCursor_.reset();
  else
    isLoading_ = false;
}

void SupportInboxPaging::applyPage(const Ticket& ticket, const MarketplaceInboxFilter& current,
                                   MarketplaceSupportRequestPage page) {
  if (stillCurrent(ticket, current)) {
    if (ticket.cursor)
      appendNew(items_, std::move(page.items));
    else {
      // Clearing and appending, instead of assigning, also removes repeats within the first page.
      items_.clear();
      appendNew(items_, std::move(page.items));
    }
    nextCursor_ = std::move(page.nextCursor);
    hasMore_ = page.hasMore;
  }
  // Runs for a dropped page too: with the generation unchanged but another filter in effect, the
  // flag would otherwise stay set.
  finish(ticket);
}

void SupportInboxPaging::applyFailure(const Ticket& ticket, const MarketplaceInboxFilter& current,
                                      std::string message) {
  if (stillCurrent(ticket, current)) (ticket.cursor ? loadMoreError_ : errorMessage_) = std::move(message);
  finish(ticket);
}

void SupportInboxPaging::abandon(const Ticket& ticket) { finish(ticket); }

void SupportInboxPaging::replace(const MarketplaceSupportRequest& request) {
  for (auto& item : items_)
    if (item.id == request.id) item = request;
}

// --- The user list.

void AdminUserPaging::changeQuery() {
  hasMore_ = false;
  nextCursor_.reset();
  lastRequestedCursor_.reset();
}

std::optional<AdminUserPaging::Ticket> AdminUserPaging::beginFirstPage(std::string_view query,
                                                                       bool viewerIsAdmin) {
  if (!viewerIsAdmin) return std::nullopt;
  Ticket ticket{trimWhitespaceAndNewlines(query), std::nullopt, pageSize};
  isLoading_ = true;
  // Tells applyPage() and applyFailure() which text's answer may end the loading state.
  loadingQuery_ = ticket.query;
  errorMessage_.reset();
  loadMoreError_.reset();
  return ticket;
}

std::optional<AdminUserPaging::Ticket> AdminUserPaging::beginNextPage(std::string_view query,
                                                                      bool viewerIsAdmin) {
  // The last comparison stops a loop when the server returns the cursor it was just given. Both
  // sides are filled by then, since an empty nextCursor_ has already returned.
  if (!hasMore_ || isLoading_ || isLoadingMore_ || !nextCursor_ || lastRequestedCursor_ == nextCursor_)
    return std::nullopt;
  if (!viewerIsAdmin) return std::nullopt;
  lastRequestedCursor_ = nextCursor_;
  isLoadingMore_ = true;
  loadMoreError_.reset();
  return Ticket{trimWhitespaceAndNewlines(query), nextCursor_, pageSize};
}

void AdminUserPaging::applyPage(const Ticket& ticket, std::string_view query,
                                MarketplaceHTTPClient::UserSearchPage page) {
  const bool sameQuery = trimWhitespaceAndNewlines(query) == ticket.query;
  if (ticket.cursor) {
    isLoadingMore_ = false;
    // A first page that arrived meanwhile, or changeQuery(), has changed nextCursor_, so this page
    // no longer continues the list shown.
    if (!sameQuery || nextCursor_ != ticket.cursor) return;
    appendNew(users_, std::move(page.items));
    hasMore_ = page.hasMore;
    nextCursor_ = std::move(page.nextCursor);
    return;
  }
  if (!sameQuery) return;
  users_ = std::move(page.items);
  hasMore_ = page.hasMore;
  nextCursor_ = std::move(page.nextCursor);
  // The fresh list may hand out a cursor that was asked for before; it must be allowed again.
  lastRequestedCursor_.reset();
  if (loadingQuery_ == ticket.query) isLoading_ = false;
}

void AdminUserPaging::applyFailure(const Ticket& ticket, std::string_view query, std::string message) {
  if (ticket.cursor) {
    isLoadingMore_ = false;
    // Without this, beginNextPage() would take the failed cursor as already asked for and refuse
    // the retry.
    if (lastRequestedCursor_ == ticket.cursor) lastRequestedCursor_.reset();
    loadMoreError_ = std::move(message);
    return;
  }
  if (trimWhitespaceAndNewlines(query) != ticket.query) return;
  // The cards of the last good answer stay; only paging ends until the next load.
  hasMore_ = false;
  nextCursor_.reset();
  errorMessage_ = std::move(message);
  if (loadingQuery_ == ticket.query) isLoading_ = false;
}

AdminUserPaging::Area AdminUserPaging::area() const {
  if (isLoading_ && users_.empty()) return Area::loading;
  if (users_.empty()) return errorMessage_ ? Area::error : Area::empty;
  return Area::list;
}

namespace AdminUserCards {

bool uploadSuspended(const MarketplaceUserSearchResult& user, SessionTime now) {
  // The comparison is strict: a suspension ending exactly at `now` is over.
  return user.uploadSuspendedUntil && *user.uploadSuspendedUntil > now;
}

std::vector<Mark> statusMarks(const MarketplaceUserSearchResult& user, SessionTime now,
                              std::string_view languageCode) {
  std::vector<Mark> marks;
  if (uploadSuspended(user, now))
    marks.push_back({"lock.fill", localizedString("market.user.uploadSuspended", {}, languageCode)});
  if (user.reportCooldownUntil && *user.reportCooldownUntil > now) {
    marks.push_back({"flag.slash.fill", localizedString("admin.users.reportCooldown", {}, languageCode)});
  } else if (user.reporterRejectedReportCount > 0 || user.reporterAbusiveReportCount > 0) {
    // Abusive reports choose the symbol but are not counted in the text: 0 upheld, 0 rejected and
    // 1 abusive give the triangle beside two zeros.
    marks.push_back({user.reporterAbusiveReportCount > 0 ? "exclamationmark.triangle.fill" : "flag",
                     localizedString("admin.users.reportQuality",
                                     {user.reporterUpheldReportCount, user.reporterRejectedReportCount},
                                     languageCode)});
  }
  return marks;
}

}  // namespace AdminUserCards

}  // namespace Tessaria
