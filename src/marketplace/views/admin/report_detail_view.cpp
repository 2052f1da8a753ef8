#include "marketplace/views/admin/report_detail_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/report_model_history.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/shared_controls.hpp"

namespace tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

QLabel* heading(const QString& text) {
  auto* label = plainLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* secondary(const QString& text) {
  auto* label = plainLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

ReportDetailView::ReportDetailView(ReportDetailServices services, MarketplaceReportInboxItem report,
                                   QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      report_(std::move(report)),
      language_(services_.languageCode()) {
  if (!services_.confirm) {
    services_.confirm = [this](const QString& title, const QString& message, const QString& confirm,
                               bool destructive) {
      return askWithMessageBox(this, title, message, confirm, destructive);
    };
  }
  busy_.onChange = [this](bool busy) { content_->setEnabled(!busy); };
  build();
  refresh();
  // The screen's load runs once it is shown.
  QMetaObject::invokeMethod(this, [this] { loadReviewData(); }, Qt::QueuedConnection);
}

std::string ReportDetailView::effectiveStatus() const {
  return state_.localStatusOverride.value_or(report_.status);
}

void ReportDetailView::build() {
  QVBoxLayout* column = buildPage();
  addHeader(column);
  column->addWidget(makeSummaryCard());
  if (report_.reason == MarketplaceReportReason::copyrightOrLicense) {
    licenceCard_ = makeLicenceCard();
    column->addWidget(licenceCard_);
  }

  message_ = plainLabel({});
  message_->setObjectName("reportMessage");
  message_->setWordWrap(true);
  column->addWidget(message_);

  // A report whose model is gone has no decisions, only its closing.
  closeMissing_ = new QPushButton(localized("admin.reports.missing.close", language_), content_);
  closeMissing_->setObjectName("reportCloseMissing");
  connect(closeMissing_, &QPushButton::clicked, this, [this] { closeMissing(); });
  column->addWidget(closeMissing_, 0, Qt::AlignLeft);

  column->addWidget(makeDecisionCard());
  relatedCard_ = makeRelatedCard();
  column->addWidget(relatedCard_);
  addModelHistory(column);
}

QVBoxLayout* ReportDetailView::buildPage() {
  // The cards scroll when they are taller than the screen.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  outer->addWidget(ui::transparentScrollArea(this, page));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(24, 24, 24, 24);
  content_ = new QWidget(page);
  pageLayout->addWidget(content_);
  pageLayout->addStretch();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  return column;
}

// The way back and the model's title.
void ReportDetailView::addHeader(QVBoxLayout* column) {
  auto* back = new ui::InlineBackButton(content_);
  back->setObjectName("reportDetailBack");
  back->setTitle(localized("back", language_));
  connect(back, &QAbstractButton::clicked, this, [this] {
    // The host removes this screen: it happens once the press has been handled.
    QMetaObject::invokeMethod(
        this, [this] { if (services_.onBack) services_.onBack(); }, Qt::QueuedConnection);
  });
  column->addWidget(back, 0, Qt::AlignLeft);

  auto* title = plainLabel(qs(report_.modelTitle));
  title->setObjectName("reportDetailTitle");
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title);
}

// The report as filed: its reason, parties, notes, the case's status and the model's visibility.
QWidget* ReportDetailView::makeSummaryCard() {
  auto* summary = new ui::Card(content_);
  auto* summaryLayout = summary->contentLayout();
  summaryLayout->setSpacing(8);
  summaryLayout->addWidget(heading(localized(titleKey(report_.reason), language_)));
  summaryLayout->addWidget(secondary(qs(partiesLine(report_, language_))));
  summaryLayout->addWidget(heading(localized("admin.reports.description", language_)));
  auto* notes = plainLabel(qs(report_.notes));
  notes->setObjectName("reportNotes");
  notes->setWordWrap(true);
  notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summaryLayout->addWidget(notes);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(secondary(localized("admin.reports.caseStatus", language_)));
  status_ = plainLabel({});
  status_->setObjectName("reportCaseStatus");
  statusRow->addWidget(status_);
  statusRow->addStretch();
  visibility_ = plainLabel({});
  visibility_->setObjectName("reportVisibility");
  statusRow->addWidget(visibility_);
  summaryLayout->addLayout(statusRow);
  return summary;
}

// The decisions' buttons, and the reason a decision asks for in their place.
QWidget* ReportDetailView::makeDecisionCard() {
  auto* decisionCard = new ui::Card(content_);
  decisionCard_ = decisionCard;
  auto* cardLayout = decisionCard->contentLayout();
  cardLayout->addWidget(heading(localized("admin.reports.actions", language_)));
  panel_ = new QStackedWidget(decisionCard_);
  // The panel keeps the height of its page; the screen scrolls instead.
  panel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  cardLayout->addWidget(panel_);
  panel_->addWidget(makeDecisionButtons());
  panel_->addWidget(makeReasonPage());
  return decisionCard_;
}

QWidget* ReportDetailView::makeDecisionButtons() {
  auto* buttons = new QWidget(panel_);
  auto* buttonsLayout = new QVBoxLayout(buttons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  buttonsLayout->setSpacing(10);
  first_ = new QPushButton(buttons);
  first_->setObjectName("reportFirstDecision");
  first_->setToolTip(localized("admin.reports.action.noViolation.subtitle", language_));
  connect(first_, &QPushButton::clicked, this, [this] { chooseFirstDecision(); });
  buttonsLayout->addWidget(first_);
  hide_ = new QPushButton(localized("admin.reports.hold", language_), buttons);
  hide_->setObjectName("reportHold");
  connect(hide_, &QPushButton::clicked, this, [this] { openReasonPanel(ReportDecision::hold); });
  buttonsLayout->addWidget(hide_);
  auto* remove = new QPushButton(localized("admin.reports.remove", language_), buttons);
  remove->setObjectName("reportRemove");
  remove->setToolTip(localized("admin.reports.action.violation.subtitle", language_));
  connect(remove, &QPushButton::clicked, this, [this] { openReasonPanel(ReportDecision::remove); });
  buttonsLayout->addWidget(remove);
  buttonsLayout->addWidget(heading(localized("admin.reports.reportAbuse", language_)));
  buttonsLayout->addWidget(secondary(localized("admin.reports.autoPenaltyHint", language_)));
  auto* abusive = new QPushButton(localized("admin.reports.action.abusive", language_), buttons);
  abusive->setObjectName("reportAbusive");
  connect(abusive, &QPushButton::clicked, this,
          [this] { openReasonPanel(ReportDecision::rejectAbusive); });
  buttonsLayout->addWidget(abusive);
  return buttons;
}

QWidget* ReportDetailView::makeReasonPage() {
  auto* reasonPage = new QWidget(panel_);
  auto* reasonLayout = new QVBoxLayout(reasonPage);
  reasonLayout->setContentsMargins(0, 0, 0, 0);
  reasonPrompt_ = plainLabel({});
  reasonPrompt_->setWordWrap(true);
  reasonLayout->addWidget(reasonPrompt_);
  reason_ = new QPlainTextEdit(reasonPage);
  reason_->setObjectName("reportReason");
  reason_->setPlaceholderText(localized("moderation.reason.input", language_));
  reason_->setFixedHeight(reason_->fontMetrics().lineSpacing() * 5 + 12);
  connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
    state_.moderationReason = reason_->toPlainText().toStdString();
    if (state_.reasonAction)
      reasonConfirm_->setEnabled(
          isModerationReasonValid(serverAction(*state_.reasonAction), state_.moderationReason));
  });
  reasonLayout->addWidget(reason_);
  auto* reasonButtons = new QHBoxLayout;
  auto* cancel = new QPushButton(localized("cancel", language_), reasonPage);
  cancel->setObjectName("reportReasonCancel");
  connect(cancel, &QPushButton::clicked, this, [this] {
    state_.reasonAction.reset();
    reason_->clear();
    refresh();
  });
  reasonButtons->addWidget(cancel);
  reasonButtons->addStretch();
  reasonConfirm_ = new QPushButton(reasonPage);
  reasonConfirm_->setObjectName("reportReasonConfirm");
  connect(reasonConfirm_, &QPushButton::clicked, this, [this] {
    if (state_.reasonAction) submit(*state_.reasonAction);
  });
  reasonButtons->addWidget(reasonConfirm_);
  reasonLayout->addLayout(reasonButtons);
  return reasonPage;
}

void ReportDetailView::addModelHistory(QVBoxLayout* column) {
  auto* card = new ui::Card(content_);
  history_ = new ReportModelHistory(services_.store, services_.sessions, language_, report_, card);
  card->contentLayout()->addWidget(history_);
  column->addWidget(card);
  history_->loadHistory(std::nullopt);
}

void ReportDetailView::refresh() {
  const std::string status = effectiveStatus();
  status_->setText(qs(reportCaseStatusTitle(status, language_)));
  const std::string visibility = modelVisibility(report_, model_);
  visibility_->setText(qs(visibilityTitle(visibility, language_)));
  message_->setText(qs(state_.message));
  message_->setVisible(!state_.message.empty());
  // Decisions are offered on open cases of a model only.
  decisionCard_->setVisible(status == "open" && !report_.modelID.empty());
  closeMissing_->setVisible(status == "open" && report_.modelID.empty());
  first_->setText(localized(releaseTitleKey(report_, model_), language_));
  hide_->setVisible(visibility == "public");
  if (state_.reasonAction) {
    const ReportDecision decision = *state_.reasonAction;
    reasonPrompt_->setText(localized(confirmationKey(decision), language_));
    reasonConfirm_->setText(qs(decisionTexts(decision, {}, 0, {}, language_).buttonTitle));
    reasonConfirm_->setEnabled(
        isModerationReasonValid(serverAction(decision), state_.moderationReason));
    if (reason_->toPlainText().toStdString() != state_.moderationReason)
      reason_->setPlainText(qs(state_.moderationReason));
    panel_->setCurrentIndex(1);
  } else {
    panel_->setCurrentIndex(0);
  }
  refreshSections();
}

void ReportDetailView::chooseFirstDecision() {
  if (modelVisibility(report_, model_) == "public") {
    perform("dismiss_public", std::nullopt);
  } else if (confirmDecision(ReportDecision::release)) {
    submit(ReportDecision::release);
  }
}

bool ReportDetailView::confirmDecision(ReportDecision decision) {
  const DecisionTexts texts = decisionTexts(decision, releaseTitleKey(report_, model_), 1,
                                            state_.moderationReason, language_);
  return services_.confirm(localized("admin.reports.confirm.title", language_),
                           qs(texts.confirmation), qs(texts.buttonTitle),
                           confirmsDestructively(decision));
}

void ReportDetailView::openReasonPanel(ReportDecision decision) {
  state_.reasonAction = decision;
  refresh();
  reason_->setFocus();
}

void ReportDetailView::submit(ReportDecision decision) {
  std::optional<MarketplaceRemovalReason> removal;
  if (decision == ReportDecision::remove) removal = removalReason(report_.reason);
  perform(std::string(serverAction(decision)), removal);
}

void ReportDetailView::perform(const std::string& action,
                               std::optional<MarketplaceRemovalReason> removal,
                               std::optional<std::vector<std::string>> reportIDs) {
  const auto& user = services_.sessions.currentUser();
  switch (decisionStart(action, state_.moderationReason, user.has_value(), busy_.isBusy(),
                        effectiveStatus())) {
    case DecisionStart::reasonRequired:
      state_.message = localized("moderation.reason.required", language_).toStdString();
      refresh();
      return;
    case DecisionStart::ignored:
      return;
    case DecisionStart::proceed:
      break;
  }
  auto hold = std::make_shared<BusyCount::Hold>(busy_.hold());
  MarketplaceStore::ModerationDecision decision;
  decision.action = action;
  decision.reason = removal;
  decision.note = state_.moderationReason;
  if (reportIDs)
    decision.reportIDs = std::move(reportIDs);
  else
    decision.reportID = report_.id;
  services_.store.moderate(
      report_.modelID, std::move(decision), user->sessionToken,
      [self = QPointer(this), hold,
       action](std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (!self) return;
        auto* model = std::get_if<MarketplaceModel>(&result);
        if (model) self->model_ = *model;
        self->applyAnswer(action, model ? nullptr : std::get<std::exception_ptr>(result), *hold);
      });
  refresh();
}

void ReportDetailView::closeMissing() {
  const auto& user = services_.sessions.currentUser();
  if (decisionStart("close_missing", state_.moderationReason, user.has_value(), busy_.isBusy(),
                    effectiveStatus()) != DecisionStart::proceed ||
      !confirmDecision(ReportDecision::closeMissing)) {
    return;
  }
  auto hold = std::make_shared<BusyCount::Hold>(busy_.hold());
  services_.store.closeMissingReport(
      report_.id, user->sessionToken,
      [self = QPointer(this), hold](std::variant<bool, std::exception_ptr> result) {
        if (!self) return;
        const auto* failure = std::get_if<std::exception_ptr>(&result);
        self->applyAnswer("close_missing", failure ? *failure : nullptr, *hold);
      });
}

void ReportDetailView::applyAnswer(const std::string& action, std::exception_ptr failure,
                                   BusyCount::Hold& hold) {
  if (failure) {
    // A failure keeps the reason panel and its text for another try.
    applyDecisionFailure(state_, failureText(failure, language_));
    refresh();
    hold.release();
    return;
  }
  applyDecisionSuccess(state_, action, effectiveStatus(), language_);
  reason_->clear();
  refresh();
  hold.release();
  // A hidden model's events change: the history starts again from its first page, and the
  // screen stays on the model.
  if (action == "hold_model") history_->loadHistory(std::nullopt);
  const QPointer self(this);
  if (services_.didChange) services_.didChange();
  if (self && action != "hold_model" && services_.onBack) services_.onBack();
}

}  // namespace tessaria
