// The paging of the administrators' two long lists, without Qt: the support inbox (a filter of
// search text, status and session; pages of 50 by cursor) and the user list (a search text; pages
// of 20 by cursor). Each load is started here, which says what to ask the server for, and its
// answer is handed back with the ticket it was started with; answers for a filter or query that
// is no longer shown, or from a superseded load, are dropped. Pages are de-duplicated by id, and
// a failed next page keeps the list and leaves the same page to be asked for again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria {

class SupportInboxPaging {
 public:
  static constexpr std::int64_t pageSize = 50;
  static constexpr int searchDebounceMilliseconds = 350;

  struct Ticket {
    MarketplaceInboxFilter filter;
    std::optional<std::string> cursor;
    std::uint64_t generation = 0;
  };

  // A new filter: paging starts over. An account change empties the list (and the screen closes
  // an open detail); the old rows stay otherwise until the new first page replaces them. Returns
  // whether the first page waits for the typing to settle (only the search text changed).
  struct FilterChange {
    bool accountChanged = false;
    bool debounces = false;
  };
  FilterChange changeFilter(const MarketplaceInboxFilter& filter);

  // None without an administrator's session: nothing is sent and nothing is shown as an error.
  std::optional<Ticket> beginFirstPage(const MarketplaceInboxFilter& current);
  // None while any load runs, without a session or without a next cursor.
  std::optional<Ticket> beginNextPage(const MarketplaceInboxFilter& current);
  // `current` is the filter in effect when the answer arrives.
  void applyPage(const Ticket& ticket, const MarketplaceInboxFilter& current,
                 MarketplaceSupportRequestPage page);
  void applyFailure(const Ticket& ticket, const MarketplaceInboxFilter& current, std::string message);
  // A load that ended without an answer to show (cancelled): only its flags are released.
  void abandon(const Ticket& ticket);

  const std::vector<MarketplaceSupportRequest>& items() const { return items_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  // The failure of the last next page: the rows stay and the same page can be asked for again.
  const std::optional<std::string>& loadMoreError() const { return loadMoreError_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return loadingCursor_.has_value(); }
  bool hasMore() const { return hasMore_; }
  const std::optional<std::string>& nextCursor() const { return nextCursor_; }
  // Replaces one row with the server's newer copy of it (after a change in the detail).
  void replace(const MarketplaceSupportRequest& request);

 private:
  bool stillCurrent(const Ticket& ticket, const MarketplaceInboxFilter& current) const;
  void finish(const Ticket& ticket);

  std::vector<MarketplaceSupportRequest> items_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> loadMoreError_;
  std::optional<std::string> nextCursor_;
  std::optional<std::string> loadingCursor_;
  std::optional<MarketplaceInboxFilter> lastFilter_;
  std::uint64_t generation_ = 0;
  bool hasMore_ = false;
  bool isLoading_ = false;
};

class AdminUserPaging {
 public:
  static constexpr std::int64_t pageSize = 20;
  static constexpr int searchDebounceMilliseconds = 250;

  struct Ticket {
    // The trimmed search text.
    std::string query;
    std::optional<std::string> cursor;
    std::int64_t limit = pageSize;
  };

  // The search text changed (spaces count): paging starts over; the cards stay.
  void changeQuery();
  // None unless the viewer is an administrator.
  std::optional<Ticket> beginFirstPage(std::string_view query, bool viewerIsAdmin);
  // The next page once the end of the list comes into view, or for the retry button; none while
  // a load runs, at the end, or when that cursor was asked for already.
  std::optional<Ticket> beginNextPage(std::string_view query, bool viewerIsAdmin);
  // `query` is the search text as it stands when the answer arrives.
  void applyPage(const Ticket& ticket, std::string_view query, MarketplaceHTTPClient::UserSearchPage page);
  void applyFailure(const Ticket& ticket, std::string_view query, std::string message);

  enum class Area { loading, error, empty, list };
  // What the list area shows: a first-page failure over a filled list keeps the cards (the
  // error shows above them); the error panel only replaces an empty list.
  Area area() const;

  const std::vector<MarketplaceUserSearchResult>& users() const { return users_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& loadMoreError() const { return loadMoreError_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool hasMore() const { return hasMore_; }

 private:
  std::vector<MarketplaceUserSearchResult> users_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> loadMoreError_;
  std::optional<std::string> nextCursor_;
  std::optional<std::string> lastRequestedCursor_;
  // The trimmed query of the newest first-page load.
  std::optional<std::string> loadingQuery_;
  bool hasMore_ = false;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
};

// The marks of a card in the administrators' user list, worked out against `now`: a dated
// restriction is in force while its date lies ahead.
namespace AdminUserCards {

bool uploadSuspended(const MarketplaceUserSearchResult& user, SessionTime now);

struct Mark {
  std::string symbol;
  // Already localised.
  std::string text;
  bool operator==(const Mark&) const = default;
};
// After the creation date: the upload suspension while in force; then the report cooldown while
// in force, else, once any report was rejected or judged abusive, the upheld and rejected counts
// (a warning triangle when one was abusive, else a flag).
std::vector<Mark> statusMarks(const MarketplaceUserSearchResult& user, SessionTime now,
                              std::string_view languageCode);

}  // namespace AdminUserCards

}  // namespace Tessaria
