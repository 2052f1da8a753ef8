// The plain rules of the administrators' upload review queue, without Qt: who may see it, how a
// page of quarantined models joins the queue, what its footer offers and when a decision may go
// out. Only uploads held for review (quarantined with a review reason) are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria::UploadReview {

inline constexpr std::int64_t queuePageSize = 40;
// A search text waits this long before it goes to the server.
inline constexpr int searchSettleMilliseconds = 300;
// One load follows at most this many pages that hold nothing pending.
inline constexpr int maxPagesPerLoad = 10;

// Only an administrator whose own token is the queue's sees it.
bool isAuthorized(const std::optional<AppSessionUser>& user, std::string_view token);

// A model held for a human review of its upload.
bool isPendingUpload(const MarketplaceModel& model);

struct QueueState {
  std::vector<MarketplaceModel> models;
  // Server items consumed so far, kept or not.
  std::int64_t offset = 0;
  bool hasMore = true;
};

// Applies one page: the offset advances by every item received, the pending uploads not listed
// yet are appended in server order. Returns whether the next page should follow at once (none
// kept and the server has more).
bool applyQueuePage(QueueState& state, const MarketplaceHTTPClient::ModelsPage& page);

// What the queue's footer offers after a load.
enum class QueueFooter : std::uint8_t { loading, error, loadMore, empty, none };
QueueFooter queueFooter(const QueueState& state, bool loading, bool failed);

// Whether a decision on an upload may be sent: a removal needs a reason; every note is at most
// 2,000 UTF-16 code units.
bool mayDecide(std::string_view action, std::string_view note);

struct DecisionTexts {
  std::string title;
  // What happens, then the note the uploader will read (or that none is sent).
  std::string confirmation;
  std::string confirmButton;
  bool destructive = false;
  bool operator==(const DecisionTexts&) const = default;
};
// The confirmation of an approval ("release") or a removal ("remove").
DecisionTexts decisionTexts(std::string_view action, std::string_view note,
                            std::string_view languageCode);

}  // namespace Tessaria::UploadReview
