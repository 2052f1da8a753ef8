/*
 * Works out what the review screens may show and send, from plain values passed in and with no
 * state of its own. The caller keeps one QueueState per queue: applyQueuePage folds a server page
 * into it, and queueFooter reads it together with the caller's loading and failure flags. For a
 * decision, mayDecide comes first and decisionTexts then words the question to confirm.
 */
#include "marketplace/views/admin/upload_review_rules.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria::UploadReview {

bool isAuthorized(const std::optional<AppSessionUser>& user, std::string_view token) {
  return user && user->role == AppUserRole::admin && user->sessionToken == token;
}

bool isPendingUpload(const MarketplaceModel& model) {
  return model.moderationStatus == MarketplaceModerationStatus::quarantined &&
         model.uploadReviewReason.has_value();
}

bool applyQueuePage(QueueState& state, const MarketplaceHTTPClient::ModelsPage& page) {
  // Skipped items count too, because the offset is a position in the server's list.
  state.offset += static_cast<std::int64_t>(page.items.size());
  // An empty page ends the queue whatever the total says; otherwise the same offset would be asked
  // for again and again.
  state.hasMore = !page.items.empty() && state.offset < page.total;
  std::unordered_set<std::string> listed;
  for (const auto& model : state.models) listed.insert(model.id);
  std::size_t kept = 0;
  for (const auto& model : page.items) {
    // The insert also records the id, so a repeat inside this same page is dropped as well.
    if (!isPendingUpload(model) || !listed.insert(model.id).second) continue;
    state.models.push_back(model);
    ++kept;
  }
  return kept == 0 && state.hasMore;
}

QueueFooter queueFooter(const QueueState& state, bool loading, bool failed) {
  // The order is the precedence: a reload after a failure shows loading, and an empty list with
  // pages left offers more.
  if (loading) return QueueFooter::loading;
  if (failed) return QueueFooter::error;
  if (state.hasMore) return QueueFooter::loadMore;
  if (state.models.empty()) return QueueFooter::empty;
  return QueueFooter::none;
}

bool mayDecide(std::string_view action, std::string_view note) {
  return MarketplaceAdmin::isModerationReasonValid(action, note);
}

DecisionTexts decisionTexts(std::string_view action, std::string_view note,
                            std::string_view languageCode) {
  const auto text = [&](std::string_view key, const std::vector<FormatArgument>& arguments = {}) {
    return localizedString(key, arguments, languageCode);
  };
  DecisionTexts texts;
  if (action == "remove") {
    texts.title = text("market.moderation.remove.title");
    texts.confirmation = text("market.moderation.remove.message");
    texts.confirmButton = text("market.moderation.remove");
    texts.destructive = true;
  } else {
    texts.title = text("admin.upload.reviewTitle");
    texts.confirmation = text("admin.upload.confirmRelease");
    texts.confirmButton = text("admin.upload.release");
  }
  texts.confirmation += "\n\n";
  // Trimming only decides whether there is a note; the text shown is the note as typed.
  texts.confirmation += trimWhitespaceAndNewlines(note).empty()
                            ? text("admin.reports.confirm.noNote")
                            : text("admin.reports.confirm.note", {std::string(note)});
  return texts;
}

}  // namespace Tessaria::UploadReview
