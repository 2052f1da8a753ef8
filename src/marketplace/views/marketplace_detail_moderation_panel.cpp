/*
 * Builds and updates the panel in which an administrator states a reason and decides about a
 * model. The constructor creates the widgets once, and setModel then fills in the status, the
 * reports and which decisions are open. Clicks and typing leave through the callbacks in setup_;
 * the panel carries out no decision itself. The status kept in shownStatus_ links setModel with
 * restyle and paintEvent, which derive the icon and the plate's tint from it. The reason field's
 * height is worked out again on each edit and each resize.
 */
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace MarketplaceViews {

// Only exactly one report takes the singular text, which needs no argument; zero goes through the
// general text with its number.
std::string reportCountText(std::int64_t count, std::string_view languageCode) {
  if (count == 1) return localizedString("market.moderation.reportCount.one", {}, languageCode);
  return localizedString("market.moderation.reportCount", {count}, languageCode);
}

// The code becomes the last part of the key: "nsfw" looks up "market.upload.review.nsfw".
std::string uploadReviewReasonText(std::string_view code, std::string_view languageCode) {
  return localizedString("market.upload.review." + std::string(code), {}, languageCode);
}

}  // namespace MarketplaceViews

namespace {

using AdminViewParts::plainLabel;
using AdminViewParts::qs;

constexpr int reasonMinimumLines = 2;
constexpr int reasonMaximumLines = 5;

}  // namespace

MarketplaceModerationPanel::MarketplaceModerationPanel(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
  // Read from the member, because the constructor's parameter has already been moved from.
  const std::string& code = setup_.languageCode;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  reason_ = new QPlainTextEdit(this);
  reason_->setObjectName("moderation.reason");
  reason_->setPlaceholderText(UI::localized(
      setup_.reviewingNotice ? "support.notice.publisherReason" : "moderation.reason.input", code));
  reason_->setAccessibleName(reason_->placeholderText());
  // Tab moves on to the next control instead of typing a tab into the reason.
  reason_->setTabChangesFocus(true);
  // Runs for text set by setReason as well as for typing, so the callback hears of both. Callbacks
  // that were not set are skipped, here and in the buttons below.
  connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
    fitReasonField();
    if (setup_.reasonChanged) setup_.reasonChanged(reason());
  });
  column->addWidget(reason_);

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(6);
  statusIcon_ = new QLabel(this);
  status_ = plainLabel({}, this);
  QFont headline = status_->font();
  headline.setWeight(QFont::DemiBold);
  status_->setFont(headline);
  statusRow->addWidget(statusIcon_);
  statusRow->addWidget(status_, 1);
  column->addLayout(statusRow);

  reviewReason_ = plainLabel({}, this);
  reviewReason_->setWordWrap(true);
  column->addWidget(reviewReason_);
  reportCount_ = plainLabel({}, this);
  reportCount_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(reportCount_);
  // Stays empty until setModel brings reasons; the rows are added and removed by
  // rebuildReasonRows.
  reasons_ = new QVBoxLayout;
  reasons_->setContentsMargins(0, 2, 0, 0);
  reasons_->setSpacing(6);
  column->addLayout(reasons_);

  auto* decisions = new QHBoxLayout;
  decisions->setSpacing(10);
  release_ = new QPushButton(
      UI::localized(setup_.uploadReview ? "admin.upload.release" : "market.moderation.release", code),
      this);
  release_->setDefault(true);
  connect(release_, &QPushButton::clicked, this, [this] {
    if (setup_.requestDecision) setup_.requestDecision("release");
  });
  remove_ = new QPushButton(UI::localized("market.moderation.remove", code), this);
  // Removal has its own callback and passes no decision name, unlike release and the abusive
  // rejection.
  connect(remove_, &QPushButton::clicked, this, [this] {
    if (setup_.requestRemoval) setup_.requestRemoval();
  });
  for (QPushButton* button : {release_, remove_}) {
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    decisions->addWidget(button);
  }
  column->addLayout(decisions);
  abuse_ = new QPushButton(UI::localized("market.moderation.rejectAbusive", code), this);
  abuse_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(abuse_, &QPushButton::clicked, this, [this] {
    if (setup_.requestDecision) setup_.requestDecision("reject_abusive");
  });
  column->addWidget(abuse_);
  // Settled once from the setup. setModel changes only whether this button is enabled, so an
  // upload review never brings it back.
  abuse_->setVisible(!setup_.uploadReview);

  messages_ = plainLabel({}, this);
  messages_->setWordWrap(true);
  messages_->hide();
  column->addWidget(messages_);
  fitReasonField();
  // Has to follow the creation of the status icon and the three buttons, since it styles all of
  // them.
  restyle();
}

void MarketplaceModerationPanel::setModel(const MarketplaceModel& model) {
  const std::string& code = setup_.languageCode;
  // Stored before restyle and update at the end, which both lead to code that reads it.
  shownStatus_ = model.moderationStatus;
  status_->setText(qs(localizedString(MarketplaceViews::moderationStatusLook(model.moderationStatus).titleKey,
                                      {}, code)));
  reviewReason_->setVisible(model.uploadReviewReason.has_value());
  if (model.uploadReviewReason) {
    reviewReason_->setText(qs(MarketplaceViews::uploadReviewReasonText(*model.uploadReviewReason, code)));
  }
  reportCount_->setText(qs(MarketplaceViews::reportCountText(model.reportCount, code)));
  // An upload review hides a count of zero; otherwise the line is shown even for no reports.
  reportCount_->setVisible(!setup_.uploadReview || model.reportCount >= 1);

  // One row per reason, in the order the server sent them.
  if (!shownReasons_ || *shownReasons_ != model.reportReasonCounts) {
    // Must be set before the rebuild, which dereferences it. Comparing first keeps the existing
    // row widgets when a refresh brings the same counts.
    shownReasons_ = model.reportReasonCounts;
    rebuildReasonRows();
  }

  release_->setEnabled(!setup_.reviewingNotice);
  // A model already removed offers no second removal.
  remove_->setVisible(model.moderationStatus != MarketplaceModerationStatus::removed);
  // In notice review, two reports disable removal and none leave it enabled. Outside notice review
  // reports do not matter here, whereas release and the abusive rejection are disabled for the
  // whole of a notice review.
  remove_->setEnabled(!(setup_.reviewingNotice && model.reportCount > 0));
  abuse_->setEnabled(!setup_.reviewingNotice);
  restyle();
  // restyle touches only the child widgets, so the plate painted by the panel itself needs its own
  // repaint.
  update();
}

void MarketplaceModerationPanel::rebuildReasonRows() {
  const std::string& code = setup_.languageCode;
  // Deleting the row widget deletes its title and count with it. The stored pointers dangle from
  // then on, so the list is cleared at once.
  for (auto& [title, count] : reasonRows_) delete title->parentWidget();
  reasonRows_.clear();
  const NumberFormatter numbers = makeNumberFormatter(code);
  for (const MarketplaceReportReasonCount& entry : *shownReasons_) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* title = plainLabel(UI::localized(titleKey(entry.reason), code), row);
    title->setWordWrap(true);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    QLabel* count = AdminViewParts::chip(qs(numbers.format(entry.count)),
                                         AdminViewParts::tintColor(MarketplaceAdmin::Tint::orange, palette()));
    count->setParent(row);
    line->addWidget(title, 1);
    line->addWidget(count);
    reasons_->addWidget(row);
    // The title's parent must remain the row widget, as the next rebuild finds the row through it.
    reasonRows_.emplace_back(title, count);
  }
}

void MarketplaceModerationPanel::setReason(const std::string& reason) {
  // Setting the text would reset the cursor and the undo history and announce a change, so handing
  // back what the field already holds does nothing.
  if (this->reason() == reason) return;
  reason_->setPlainText(qs(reason));
}

std::string MarketplaceModerationPanel::reason() const { return reason_->toPlainText().toStdString(); }

void MarketplaceModerationPanel::setMessages(const std::string& text, bool failure) {
  messages_->setVisible(!text.empty());
  messages_->setText(qs(text));
  // The failure colour must be cleared here, or a later ordinary message would keep it in place of
  // the muted palette role set below.
  messages_->setStyleSheet(failure ? "QLabel { color: #d70015; }" : "");
  if (!failure) messages_->setForegroundRole(QPalette::PlaceholderText);
}

void MarketplaceModerationPanel::fitReasonField() {
  // Two to five lines, growing with what is typed (or with the prompt while nothing is).
  int lines = 0;
  if (reason_->document()->isEmpty()) {
    // The lower bound keeps the measurement usable while the field is still very narrow, and the
    // tall rectangle leaves the prompt room to wrap.
    const int width = std::max(120, reason_->viewport()->width() - 8);
    const QRect prompt = reason_->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                             reason_->placeholderText());
    // Rounds up to whole lines: a prompt 33 pixels high at a spacing of 16 gives 48 / 16 = 3.
    lines = (prompt.height() + reason_->fontMetrics().lineSpacing() - 1) / reason_->fontMetrics().lineSpacing();
  }
  for (QTextBlock block = reason_->document()->begin(); block.isValid(); block = block.next()) {
    // Counts wrapped lines, not just paragraphs. A block not laid out yet reports none and still
    // counts as one.
    lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
  }
  // One line is raised to two and nine are cut to five; beyond that the field scrolls.
  lines = std::clamp(lines, reasonMinimumLines, reasonMaximumLines);
  const int lineHeight = reason_->fontMetrics().lineSpacing();
  const QMargins margins = reason_->contentsMargins();
  // The document margin applies above and below the text, hence twice. With 3 lines of 16, no
  // contents margins and a document margin of 4 this is 48 + 8 + 4 = 60.
  reason_->setFixedHeight(lines * lineHeight + margins.top() + margins.bottom() +
                          2 * static_cast<int>(reason_->document()->documentMargin()) + 4);
}

void MarketplaceModerationPanel::restyle() {
  const bool dark = UI::isDarkPalette(palette());
  const UI::UiColors& colors = UI::uiColors(dark);
  const MarketplaceViews::ModerationStatusLook look = MarketplaceViews::moderationStatusLook(shownStatus_);
  const QColor tint = AdminViewParts::tintColor(look.tint, palette());
  statusIcon_->setPixmap(UI::symbolIcon(look.symbol, tint, 18).pixmap(18, 18));
  // The kit's looks, disabled state included: a decision that notice review keeps out of reach
  // loses its colour, its outline and its contrast, as every button out of use does.
  release_->setIcon(UI::symbolIcon("checkmark.seal", colors.accentText, 16));
  release_->setStyleSheet(UI::buttonStyleSheet(UI::ButtonStyle::prominent, colors, QColor(), {8, 7, 12, true}));
  for (QPushButton* button : {remove_, abuse_}) {
    button->setIcon(UI::symbolIcon(button == remove_ ? "trash" : "flag.slash", colors.danger, 16));
    button->setStyleSheet(UI::buttonStyleSheet(UI::ButtonStyle::destructive, colors, QColor(), {8, 6, 12, false}));
  }
}

void MarketplaceModerationPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width wraps the text differently, so the line count has to be taken again.
  fitReasonField();
}

void MarketplaceModerationPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Icons and style sheets hold fixed colours and do not follow the palette unless they are made
  // again.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void MarketplaceModerationPanel::paintEvent(QPaintEvent*) {
  // The status's tint, faint, on a rounded plate.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = AdminViewParts::tintColor(MarketplaceViews::moderationStatusLook(shownStatus_).tint, palette());
  fill.setAlphaF(0.12F);
  QPainterPath plate;
  // The half-pixel inset keeps the smoothed edge inside the widget, where it is not cut off.
  plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  painter.fillPath(plate, fill);
}

}  // namespace Tessaria
