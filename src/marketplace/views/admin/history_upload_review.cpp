/*
 * Fetches one model and shows it in a card whose content is rebuilt from model_, error_ and
 * decidedHere_. load() and applyDecision() change that state and then call rebuild(), which drops
 * the old body and picks a view in a fixed order: pending review, summary, error with retry,
 * loading. The model is tested before the error, so a failed reload does not push out a model
 * already shown. Retries and decisions start inside the body and are therefore queued, since the
 * rebuild deletes the widgets they come from.
 */
#include "marketplace/views/admin/history_upload_review.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

}  // namespace

// load() comes last because it rebuilds at once and needs panel_ and covers_ in place. The
// language is read from services_, as the parameter has been moved from by then.
HistoryUploadReview::HistoryUploadReview(ModerationHistoryServices services, std::string modelID,
                                         std::string token, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      modelID_(std::move(modelID)),
      token_(std::move(token)),
      language_(services_.languageCode()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = moderationCard("uploadReviewCard", this);
  outer->addWidget(card);
  panel_ = qobject_cast<QVBoxLayout*>(card->layout());
  // Without a UI thread runner there is no cover loader, and the summary keeps its placeholder.
  if (services_.uiThread)
    covers_ = std::make_unique<MarketplaceCoverImages>(services_.store.covers(), services_.uiThread);
  load();
}

// Defined here, where MarketplaceCoverImages is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
HistoryUploadReview::~HistoryUploadReview() = default;

// False as well while no summary is on screen, since the cover label is then not found.
bool HistoryUploadReview::showsCover() const {
  const auto* cover = findChild<QLabel*>("uploadReviewCover");
  return cover && cover->property("coverLoaded").toBool();
}

void HistoryUploadReview::retry() {
  QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

// Rebuilds immediately, so a caller inside the embedded detail must queue this call. decidedHere_
// is not reset afterwards, so later rebuilds of the summary can still word the decision.
void HistoryUploadReview::applyDecision(const MarketplaceModel& model) {
  model_ = model;
  decidedHere_ = true;
  rebuild();
}

void HistoryUploadReview::load() {
  error_.reset();
  // Each load takes a new number, and only the newest may write its answer. If load 1 is still
  // running when a retry starts load 2, the answer to load 1 finds generation_ at 2 and is
  // dropped.
  const std::uint64_t generation = ++generation_;
  rebuild();
  // The store's fetch puts the model into its lists and fails as cancelled when the listing's
  // session changed meanwhile.
  services_.store.fetchModel(
      modelID_, token_, true,
      [self = QPointer(this), generation](std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (!self || generation != self->generation_) return;
        if (auto* model = std::get_if<MarketplaceModel>(&result)) {
          self->model_ = *model;
        } else {
          self->error_ = failureText(std::get<std::exception_ptr>(result), self->language_);
        }
        self->rebuild();
      });
}

void HistoryUploadReview::rebuild() {
  // Every change arrives queued, never from inside a widget that goes here.
  delete body_;
  body_ = new QWidget;
  panel_->addWidget(body_);
  auto* content = new QVBoxLayout(body_);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(12);
  // If the host supplies no review detail, a pending model falls through to the summary below,
  // with this title above it.
  if (model_ && isPendingUploadReview(*model_)) {
    auto* title = headingLabel(localized("admin.upload.reviewTitle", language_));
    title->setObjectName("uploadReviewTitle");
    content->addWidget(title);
    if (services_.makeReviewDetail) {
      QWidget* detail = services_.makeReviewDetail(
          *model_, [self = QPointer(this)](const MarketplaceModel& decided) {
            if (!self) return;
            // The decision comes from inside the detail this replaces: apply it afterwards.
            QMetaObject::invokeMethod(
                self, [self, decided] { if (self) self->applyDecision(decided); },
                Qt::QueuedConnection);
          });
      content->addWidget(detail);
      return;
    }
  }
  if (model_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The cover in its 88-point tile as the queue's rows show one, in the scheme (no render's pale
    // backdrop in the dark); the scheme's placeholder until it arrives or when there is none.
    CoverLoader load;
    if (covers_) {
      // Capturing `this` is enough here: coverTile() calls the loader before it returns and does
      // not keep it.
      load = [this](const MarketplaceModel& model, const std::string& token,
                    std::function<void(const QImage&)> arrived) { covers_->load(model, token, std::move(arrived)); };
    }
    QLabel* cover = coverTile(load, token_, *model_, 88, 12);
    cover->setObjectName("uploadReviewCover");
    row->addWidget(cover);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* title = headingLabel(qs(model_->title));
    title->setObjectName("uploadReviewModelTitle");
    texts->addWidget(title);
    auto* status = plainLabel(
        qs(moderationStatusTitle(rawValue(model_->moderationStatus), language_)));
    status->setObjectName("uploadReviewStatus");
    texts->addWidget(status);
    // A decision taken here says what became of the model.
    if (const auto decidedText = decidedHere_ ? uploadDecisionText(*model_, language_) : std::nullopt) {
      auto* decided = secondaryLabel(qs(*decidedText));
      decided->setObjectName("uploadReviewDecided");
      texts->addWidget(decided);
    }
    if (services_.openModel) {
      auto* open = new QPushButton(localized("admin.upload.openPreview", language_));
      open->setObjectName("uploadReviewOpen");
      connect(open, &QPushButton::clicked, this, [this] {
        // Reads model_ at the time of the click.
        if (model_ && services_.openModel) services_.openModel(*model_);
      });
      texts->addWidget(open, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    content->addLayout(row);
    return;
  }
  if (error_) {
    auto* text = secondaryLabel(qs(*error_));
    text->setObjectName("uploadReviewError");
    content->addWidget(text);
    auto* again = new QPushButton(localized("retry", language_));
    again->setObjectName("uploadReviewRetry");
    connect(again, &QPushButton::clicked, this, [this] { retry(); });
    content->addWidget(again, 0, Qt::AlignLeft);
    return;
  }
  // Reached with neither a model nor an error, which is the state between load() and its first
  // answer.
  auto* loading = new UI::LoadingIndicator(localized("market.detail.loadingPreview", language_));
  loading->setObjectName("uploadReviewLoading");
  content->addWidget(loading, 0, Qt::AlignLeft);
}

}  // namespace Tessaria
