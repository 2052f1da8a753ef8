#include "marketplace/views/support_detail_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/screen_of_the_moment.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

// Replaces a rebuilt part: the old one may be running the click that led here. The focus it holds
// stays on the screen.
void retire(QWidget*& part) {
  if (!part) return;
  UI::keepFocusIn(part->parentWidget(), part);
  if (QWidget* parent = part->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(part);
  part->hide();
  part->deleteLater();
  part = nullptr;
}

// A value of at most two lines, broken anywhere when a word (an address) is longer than the
// line; the rest is cut at the end of the second.
class TwoLineLabel : public QLabel {
 public:
  explicit TwoLineLabel(const QString& value) : full_(value) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setText(full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const QString shown = fitted(width());
    if (shown != text()) setText(shown);
  }

 private:
  QString fitted(int width) const {
    if (width <= 0) return full_;
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 3; line = layout.createLine()) {
      line.setLineWidth(width);
      lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() <= 1) return full_;
    const QString first = full_.mid(lines[0].first, lines[0].second).trimmed();
    if (lines.size() == 2) return first + '\n' + full_.mid(lines[1].first).trimmed();
    return first + '\n' + fontMetrics().elidedText(full_.mid(lines[1].first).trimmed(), Qt::ElideRight, width);
  }

  QString full_;
};

// The side panel's ground: a gradient from the blue at the top left into white, with a thin
// blue edge.
class AccountPanelFrame : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    const bool dark = UI::isDarkPalette(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    QLinearGradient fill(rect().topLeft(), rect().bottomRight());
    QColor blue = UI::uiColors(dark).accent;
    QColor white(Qt::white);
    blue.setAlphaF(dark ? 0.13 : 0.12);
    white.setAlphaF(dark ? 0.055 : 0.68);
    fill.setColorAt(0, blue);
    fill.setColorAt(1, white);
    painter.fillPath(shape, fill);
    QColor edge = UI::uiColors(dark).accent;
    edge.setAlphaF(dark ? 0.18 : 0.12);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
  }
};

QString css(const QColor& colour) {
  return QString("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

// A field of the reply composer: on a ground of its own with a faint hairline while it takes
// text. A closed case's fields take the kit's look of a filled control out of use, the one the
// disabled send button below them has (a quiet grey plate, no outline, faded text), so they no
// longer read as fields to type in.
QString composerFieldSheet(const char* type, bool dark, bool enabled) {
  const auto& colors = UI::uiColors(dark);
  if (!enabled) {
    const UI::ButtonColours off = UI::buttonLook(UI::ButtonStyle::prominent, colors).disabled;
    return QString("%1 { background: %2; border: 1px solid %3; border-radius: 12px; padding: 12px; color: %4; }")
        .arg(type, css(off.fill), css(off.border), css(off.text));
  }
  const QColor ground = dark ? UI::withAlpha(Qt::black, 0.16) : UI::withAlpha(Qt::white, 0.9);
  return QString("%1 { background: %2; border: 1px solid %3; border-radius: 12px; padding: 12px; }")
      .arg(type, css(ground), css(UI::withAlpha(colors.text, 0.09)));
}

// The colours of a case action's tone: the plate's fill, its 1-point edge and the title with its
// symbol.
UI::ButtonColours toneColours(SupportDesk::ActionTone tone, const UI::UiColors& colors) {
  using SupportDesk::ActionTone;
  switch (tone) {
    case ActionTone::accent:
      return {colors.accent, UI::withAlpha(colors.accent, 0.2), QColor(Qt::white)};
    case ActionTone::destructive:
      return {UI::withAlpha(colors.danger, 0.12), UI::withAlpha(colors.danger, 0.22), colors.danger};
    case ActionTone::positive:
      return {UI::withAlpha(colors.success, 0.12), UI::withAlpha(colors.success, 0.22), colors.success};
    case ActionTone::neutral:
      break;
  }
  return {UI::withAlpha(colors.secondaryText, 0.11), UI::withAlpha(colors.secondaryText, 0.18), colors.text};
}

// A title that asks for its one line's width and wraps only where it is given less.
class WrappingTitle : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const int line = fontMetrics().horizontalAdvance(text()) + 2;
    return {line, heightForWidth(line)};
  }
};

// A case action's button: its symbol beside its title, centred over the whole width, on a plate
// of radius 10 in its tone's colours, inside 9 points above and below and 10 at the sides. The
// title wraps onto further lines where the side panel is too narrow for it. While the screen is
// busy the whole button is faded; one held back for a reason of its own (a decision waiting for
// its outcome) keeps its look and only stops taking clicks.
class CaseActionButton : public QPushButton {
 public:
  CaseActionButton(const QString& title, std::string symbol, SupportDesk::ActionTone tone)
      : symbol_(std::move(symbol)), tone_(tone) {
    setAccessibleName(title);
    setObjectName("supportCaseAction");
    setProperty("focusRingRadius", 10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(6);
    row->addStretch(1);
    symbolLabel_ = new QLabel;
    symbolLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(symbolLabel_, 0, Qt::AlignVCenter);
    title_ = new WrappingTitle(title);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = title_->font();
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    restyle();
  }

  const std::string& symbol() const { return symbol_; }
  SupportDesk::ActionTone tone() const { return tone_; }
  // Busy: out of use and drawn at 0.55 opacity.
  void setBusy(bool busy) {
    if (busy == (graphicsEffect() != nullptr)) return;
    if (busy) {
      auto* faded = new QGraphicsOpacityEffect(this);
      faded->setOpacity(0.55);
      setGraphicsEffect(faded);
    } else {
      setGraphicsEffect(nullptr);
    }
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
  QSize sizeHint() const override { return layout()->totalSizeHint(); }
  QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const UI::ButtonColours colours = toneColours(tone_, UI::uiColors(UI::isDarkPalette(palette())));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(plate, colours.fill);
    painter.setPen(QPen(colours.border, 1));
    painter.drawPath(plate);
  }
  void changeEvent(QEvent* event) override {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
  }

 private:
  // The title and the symbol in the tone's text colour of the scheme.
  void restyle() {
    const UI::ButtonColours colours = toneColours(tone_, UI::uiColors(UI::isDarkPalette(palette())));
    title_->setStyleSheet(QString("QLabel { color: %1; }").arg(css(colours.text)));
    const QIcon icon = UI::symbolIcon(symbol_, colours.text, 16);
    symbolLabel_->setVisible(!icon.isNull());
    symbolLabel_->setPixmap(icon.pixmap(16, 16));
    update();
  }

  std::string symbol_;
  SupportDesk::ActionTone tone_;
  QLabel* symbolLabel_ = nullptr;
  QLabel* title_ = nullptr;
};

// Out of use while the screen is busy (and then faded) or while `blocked`.
void setCaseActionState(QPushButton* button, bool busy, bool blocked) {
  button->setEnabled(!busy && !blocked);
  static_cast<CaseActionButton*>(button)->setBusy(busy);
}

}  // namespace

QWidget* SupportDetailView::accountField(const QString& label, const std::string& value) {
  auto* field = new QWidget;
  auto* column = new QVBoxLayout(field);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  auto* caption = sizedLabel(label, 0.8, QFont::Bold);
  caption->setWordWrap(true);
  tint(caption, UI::uiColors(UI::isDarkPalette(field->palette())).secondaryText);
  column->addWidget(caption);
  auto* shown = new TwoLineLabel(value.empty() ? QStringLiteral("-") : fromStd(value));
  QFont font = shown->font();
  font.setWeight(QFont::Medium);
  shown->setFont(font);
  column->addWidget(shown);
  return field;
}

struct SupportDetailSending : UI::ScreenOfTheMoment<SupportDetailView> {
  bool inFlight = false;
};

SupportDetailView::SupportDetailView(Services services, MarketplaceSupportRequest request, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      request_(std::move(request)),
      sending_(std::make_shared<SupportDetailSending>()) {
  sending_->screen = this;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  holder_ = new QWidget;
  auto* layout = new QVBoxLayout(holder_);
  layout->setContentsMargins(28, 24, 28, 36);
  layout->setSpacing(24);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  scroll->setWidget(holder_);
  // The case stands on the window's own surface, as every screen does.
  scroll->viewport()->setAutoFillBackground(false);
  holder_->setAutoFillBackground(false);
  buildReasonBlock(layout);
  buildColumns(layout);
  layout->addStretch(1);
  // F5 refreshes the request as its Refresh button does (the button is made anew with each redraw).
  UI::addCommand(this, UI::CommandKeys::refresh(), [this] {
    if (!isBusy()) refreshRequest();
  });
  redraw();
  // What was typed here before the screen went (Back, another page, a switch, the case closed by
  // a decision) comes back with the request, and is kept again when the screen goes.
  UI::keepFields(kept_, std::string(draftKind), request_.id,
                 {{"subject", subject_},
                  {"body", body_},
                  {"reason", reason_},
                  {"accountID", accountID_},
                  {"closeReason", closeReason_}});
}

QString SupportDetailView::text(const char* key) const { return UI::localized(key, services_.languageCode); }

QPushButton* SupportDetailView::actionButton(const std::string& action) const {
  for (const auto& [name, button] : actions_)
    if (name == action) return button;
  return nullptr;
}

void SupportDetailView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Side by side while the main column keeps 560 next to the panel's 330; stacked below that.
  const bool wide = width() - 56 >= 560 + 24 + 330;
  columns_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  sidePanel_->setFixedWidth(wide ? 330 : QWIDGETSIZE_MAX);
  if (!wide) sidePanel_->setMinimumWidth(0);
}

void SupportDetailView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first time, whoever opened the screen has started its read already.
  if (event->spontaneous()) return;
  if (shownBefore_) refreshRequest();
  shownBefore_ = true;
}

void SupportDetailView::buildColumns(QVBoxLayout* layout) {
  auto* columns = new QWidget;
  columns_ = new QBoxLayout(QBoxLayout::TopToBottom, columns);
  columns_->setContentsMargins(0, 0, 0, 0);
  columns_->setSpacing(24);
  auto* mainColumn = new QWidget;
  main_ = new QVBoxLayout(mainColumn);
  main_->setContentsMargins(0, 0, 0, 0);
  main_->setSpacing(24);
  columns_->addWidget(mainColumn, 1, Qt::AlignTop);
  sidePanel_ = new AccountPanelFrame;
  side_ = new QVBoxLayout(sidePanel_);
  side_->setContentsMargins(16, 16, 16, 16);
  side_->setSpacing(18);
  columns_->addWidget(sidePanel_, 0, Qt::AlignTop);
  layout->addWidget(columns);

  // The button that opens the model a request names, between the request and the composer.
  reviewModel_ = new QPushButton(text("support.notice.reviewModel"));
  reviewModel_->setObjectName("supportReviewModel");
  reviewModel_->setIcon(UI::symbolIcon("cube", UI::uiColors(UI::isDarkPalette(palette())).accent, 16));
  connect(reviewModel_, &QPushButton::clicked, this, [this] {
    if (request_.noticeModelID) openNoticeModel(*request_.noticeModelID);
  });
  main_->addWidget(reviewModel_, 0, Qt::AlignLeft);

  // The composer lives as long as the screen, so typed text survives every redraw.
  auto* composer = new UI::Card;
  composer->contentLayout()->setContentsMargins(22, 22, 22, 22);
  composer->contentLayout()->setSpacing(16);
  composer->contentLayout()->addWidget(sizedLabel(text("support.reply"), 1.25, QFont::DemiBold));
  subject_ = new QLineEdit(fromStd(request_.subject));
  subject_->setPlaceholderText(text("support.subject"));
  composer->contentLayout()->addWidget(subject_);
  body_ = new QPlainTextEdit;
  // Tab moves on to the next field; no tab character reaches the text.
  body_->setTabChangesFocus(true);
  body_->setMinimumHeight(260);
  composer->contentLayout()->addWidget(body_);
  send_ = new QPushButton;
  send_->setObjectName("supportSendReply");
  composer->contentLayout()->addWidget(send_);
  restyleComposer();
  connect(send_, &QPushButton::clicked, this, [this] { sendReply(); });
  connect(body_, &QPlainTextEdit::textChanged, this, [this] {
    send_->setEnabled(SupportDesk::canSendReply(request_.status, isBusy(), body_->toPlainText().toStdString()));
  });
  main_->addWidget(composer);
  buildActionsCard();
}

void SupportDetailView::restyleComposer() {
  const bool dark = UI::isDarkPalette(palette());
  // Each state its own sheet: a text edit's ground does not follow a change of its enabled state.
  const bool open = !SupportDesk::isClosed(request_.status);
  subject_->setStyleSheet(composerFieldSheet("QLineEdit", dark, open));
  body_->setStyleSheet(composerFieldSheet("QPlainTextEdit", dark, open));
  // Filled with the accent; out of use it loses fill and contrast as every kit button does.
  send_->setStyleSheet(UI::buttonStyleSheet(UI::ButtonStyle::prominent, UI::uiColors(dark)));
}

void SupportDetailView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && send_) restyleComposer();
}

void SupportDetailView::buildReasonBlock(QVBoxLayout* layout) {
  reasonBlock_ = new QWidget;
  auto* column = new QVBoxLayout(reasonBlock_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The one text every case decision of the screen is sent with; it keeps its text while the
  // screen shows, and grows from three to six lines.
  reason_ = new QPlainTextEdit;
  // Tab moves on to the next field; no tab character reaches the text.
  reason_->setTabChangesFocus(true);
  reason_->setObjectName("supportModerationReason");
  const auto fit = [this] {
    const int lines = std::clamp(static_cast<int>(reason_->document()->documentLayout()->documentSize().height()), 3, 6);
    reason_->setFixedHeight(reason_->fontMetrics().lineSpacing() * lines + 14);
  };
  fit();
  connect(reason_, &QPlainTextEdit::textChanged, this, [this, fit] {
    moderationReason_ = reason_->toPlainText().toStdString();
    fit();
    updateDecisionButtons();
  });
  column->addWidget(reason_);
  mailNotice_ = new QWidget;
  auto* notice = new QVBoxLayout(mailNotice_);
  notice->setContentsMargins(0, 0, 0, 0);
  notice->setSpacing(8);
  mailText_ = plainLabel({});
  mailText_->setObjectName("supportMailNotice");
  mailText_->setWordWrap(true);
  notice->addWidget(mailText_);
  mailRetry_ = new CaseActionButton(text("moderation.mail.retry"), "envelope.arrow.triangle.branch",
                                    SupportDesk::ActionTone::neutral);
  mailRetry_->setObjectName("supportMailRetry");
  connect(mailRetry_, &QPushButton::clicked, this, [this] { runAction("retry_moderation_mail"); });
  notice->addWidget(mailRetry_);
  column->addWidget(mailNotice_);
  layout->addWidget(reasonBlock_);
}

void SupportDetailView::redrawReasonBlock() {
  reasonBlock_->setVisible(SupportDesk::showsModerationReason(request_));
  reason_->setPlaceholderText(
      text(std::string(SupportDesk::moderationReasonTitleKey(request_)).c_str()));
  // A closed case takes no decision, but its reactivation goes with the field's text: it stays a
  // field to type in, titled as that note.
  reason_->setEnabled(!isBusy());
  const SupportDesk::MailNotice notice = SupportDesk::mailNotice(request_);
  mailNotice_->setVisible(notice != SupportDesk::MailNotice::none);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const bool failed = notice == SupportDesk::MailNotice::failed;
  mailText_->setText(text(failed ? "moderation.mail.failed" : "moderation.mail.pending"));
  tint(mailText_, failed ? colors.danger : colors.warning);
  setCaseActionState(mailRetry_, isBusy(), false);
  reviewModel_->setVisible(SupportDesk::offersNoticeModel(request_, services_.adminToken().has_value()));
  reviewModel_->setEnabled(!isBusy());
}

// The decisions that wait for a reason follow the field as it is typed.
void SupportDetailView::updateDecisionButtons() {
  const auto panel = SupportDesk::actionsPanel(request_, moderationReason_, services_.languageCode);
  for (const auto& action : panel.actions)
    if (QPushButton* button = actionButton(action.action)) setCaseActionState(button, isBusy(), action.blocked);
}

void SupportDetailView::buildActionsCard() {
  auto* card = new UI::Card;
  actionsLayout_ = card->contentLayout();
  actionsLayout_->setContentsMargins(16, 16, 16, 16);
  actionsLayout_->setSpacing(12);
  actionsLayout_->addWidget(sizedLabel(text("support.actions"), 1.1, QFont::DemiBold));
  senderButton_ = new QPushButton(text("support.senders.manage"));
  connect(senderButton_, &QPushButton::clicked, this, [this] {
    if (services_.openSenders) services_.openSenders(request_.requesterEmail.value_or(""), request_.id);
  });
  actionsLayout_->addWidget(senderButton_);
  buildEmailWithdrawal();
  buildWithdrawalPanel();
  fixedActions_ = actions_.size();
  side_->addWidget(card);
}

QString SupportDetailView::withdrawalText(std::string_view name) const {
  return fromStd(localizedString(std::string("support.withdrawal.") + std::string(name), {},
                                 services_.languageCode));
}

QPushButton* SupportDetailView::caseButton(const QString& title, std::string symbol, SupportDesk::ActionTone tone,
                                          const std::string& action) {
  auto* button = new CaseActionButton(title, std::move(symbol), tone);
  connect(button, &QPushButton::clicked, this, [this, action] { runAction(action); });
  actions_.emplace_back(action, button);
  return button;
}

// A declaration that came in by mail: which message holds it.
void SupportDetailView::buildEmailWithdrawal() {
  emailWithdrawal_ = new QWidget;
  auto* email = new QVBoxLayout(emailWithdrawal_);
  email->setContentsMargins(0, 0, 0, 0);
  email->setSpacing(8);
  pickerTitle_ = plainLabel(withdrawalText("declarationByEmail"));
  email->addWidget(pickerTitle_);
  messagePicker_ = new QComboBox;
  email->addWidget(messagePicker_);
  connect(messagePicker_, &QComboBox::activated, this, [this] {
    withdrawal_.messageID = messagePicker_->currentData().toString().toStdString();
  });
  record_ = caseButton(withdrawalText("record"), "envelope", SupportDesk::ActionTone::neutral,
                       "register_email_withdrawal");
  email->addWidget(record_);
  actionsLayout_->addWidget(emailWithdrawal_);
}

// A withdrawal case: its state, the server's warning and the next steps.
void SupportDetailView::buildWithdrawalPanel() {
  withdrawalPanel_ = new QWidget;
  auto* panel = new QVBoxLayout(withdrawalPanel_);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(12);
  withdrawalTitle_ = sizedLabel({}, 1.0, QFont::DemiBold);
  withdrawalTitle_->setWordWrap(true);
  panel->addWidget(withdrawalTitle_);
  withdrawalIssue_ = plainLabel({});
  withdrawalIssue_->setWordWrap(true);
  panel->addWidget(withdrawalIssue_);
  withdrawalButtons_ = new QWidget;
  auto* steps = new QVBoxLayout(withdrawalButtons_);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->setSpacing(12);
  verifiedNote_ = sizedLabel(withdrawalText("ownershipConfirmed"), 0.85, QFont::Normal);
  verifiedNote_->setWordWrap(true);
  steps->addWidget(verifiedNote_);
  approve_ = caseButton(withdrawalText("approve"), "checkmark.circle", SupportDesk::ActionTone::positive,
                        "approve_withdrawal");
  steps->addWidget(approve_);
  accountID_ = new QLineEdit;
  accountID_->setPlaceholderText(withdrawalText("accountIDPlaceholder"));
  steps->addWidget(accountID_);
  verify_ = caseButton(withdrawalText("requestConfirmation"), "envelope", SupportDesk::ActionTone::neutral,
                       "verify_withdrawal_account");
  steps->addWidget(verify_);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  steps->addWidget(divider);
  closeReason_ = new QPlainTextEdit;
  // Tab moves on to the next field; no tab character reaches the text.
  closeReason_->setTabChangesFocus(true);
  closeReason_->setPlaceholderText(withdrawalText("closeReasonPlaceholder"));
  closeReason_->setFixedHeight(closeReason_->fontMetrics().lineSpacing() * 3 + 14);
  steps->addWidget(closeReason_);
  closeCase_ = caseButton(withdrawalText("closeCase"), "xmark.circle", SupportDesk::ActionTone::destructive,
                          "close_withdrawal");
  steps->addWidget(closeCase_);
  panel->addWidget(withdrawalButtons_);
  actionsLayout_->addWidget(withdrawalPanel_);
  connect(accountID_, &QLineEdit::textChanged, this, [this](const QString& typed) {
    withdrawal_.accountID = typed.toStdString();
    updateWithdrawalButtons();
  });
  connect(closeReason_, &QPlainTextEdit::textChanged, this, [this] {
    withdrawal_.closeReason = closeReason_->toPlainText().toStdString();
    updateWithdrawalButtons();
  });
}

void SupportDetailView::redraw() {
  actions_.resize(fixedActions_);
  historyRows_.clear();
  redrawHeader();
  redrawReasonBlock();
  redrawAccountCard();
  redrawActions();
  redrawHistory();
  // The composer's lock follows the request.
  const bool closed = SupportDesk::isClosed(request_.status);
  subject_->setEnabled(!closed);
  body_->setEnabled(!closed);
  restyleComposer();
  send_->setText(text(isBusy() ? "support.sending" : "support.sendReply"));
  send_->setEnabled(SupportDesk::canSendReply(request_.status, isBusy(), body_->toPlainText().toStdString()));
  send_->parentWidget()->setVisible(SupportDesk::showsReplyComposer(request_));
}

void SupportDetailView::redrawHeader() {
  const std::string& code = services_.languageCode;
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  retire(header_);
  header_ = new QWidget;
  auto* top = new QVBoxLayout(header_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  if (services_.back) {
    // The capsule of every pushed detail; the window's Escape goes back through it.
    auto* back = new UI::InlineBackButton;
    back->setTitle(text("back"));
    back->setProperty("backAction", true);
    // Back (and Escape through it) closes the screen, which keeps what was typed for the request.
    connect(back, &QAbstractButton::clicked, this, [this] { services_.back(); });
    titleRow->addWidget(back, 0, Qt::AlignTop);
  }
  auto* subject = sizedLabel(fromStd(request_.subject), 2.0, QFont::Bold);
  subject->setWordWrap(true);
  titleRow->addWidget(subject, 1);
  auto* refresh = new QPushButton(text("support.refresh"));
  refresh->setEnabled(!isBusy());
  connect(refresh, &QPushButton::clicked, this, [this] { refreshRequest(); });
  titleRow->addWidget(refresh);
  auto* badge = sizedLabel(fromStd(SupportDesk::statusTitle(request_.status, code)), 0.9, QFont::Bold);
  tint(badge, colors.secondaryText);
  titleRow->addWidget(badge);
  top->addLayout(titleRow);
  auto* requester = plainLabel(fromStd(SupportDesk::requesterLine(request_, code)));
  tint(requester, colors.secondaryText);
  top->addWidget(requester);
  if (error_) {
    auto* line = plainLabel(fromStd(*error_));
    line->setWordWrap(true);
    tint(line, colors.danger);
    top->addWidget(line);
  }
  static_cast<QVBoxLayout*>(holder_->layout())->insertWidget(0, header_);

  retire(requestCard_);
  auto* card = new UI::Card;
  card->contentLayout()->setContentsMargins(22, 22, 22, 22);
  auto* heading = new QHBoxLayout;
  heading->addWidget(sizedLabel(text("support.request"), 1.25, QFont::DemiBold), 1);
  auto* category = sizedLabel(fromStd(SupportDesk::categoryTitle(request_.category, code)), 0.9, QFont::Bold);
  tint(category, colors.secondaryText);
  heading->addWidget(category);
  card->contentLayout()->addLayout(heading);
  auto* message = plainLabel(fromStd(request_.message));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  card->contentLayout()->addWidget(message);
  requestCard_ = card;
  main_->insertWidget(0, requestCard_);
}

void SupportDetailView::redrawAccountCard() {
  retire(accountCard_);
  openAccount_ = nullptr;
  const auto& snapshot = request_.accountSnapshot;
  if (!snapshot) return;
  auto* card = new UI::Card;
  card->contentLayout()->setContentsMargins(16, 16, 16, 16);
  card->contentLayout()->setSpacing(14);
  card->contentLayout()->addWidget(sizedLabel(text("support.account"), 1.1, QFont::DemiBold));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(10);
  const std::string name = snapshot->displayName.empty()
                               ? localizedString("support.noName", {}, services_.languageCode)
                               : snapshot->displayName;
  rows->addWidget(accountField(text("support.account.username"), name));
  rows->addWidget(accountField(text("support.account.mail"), snapshot->email));
  card->contentLayout()->addLayout(rows);
  if (snapshot->userID) {
    openAccount_ = new QPushButton(QString::fromUtf8("\u2197 ") + text("support.account.open"));
    openAccount_->setEnabled(!isBusy());
    connect(openAccount_, &QPushButton::clicked, this, [this] { loadProfile(); });
    card->contentLayout()->addWidget(openAccount_);
  }
  accountCard_ = card;
  side_->insertWidget(0, accountCard_);
}

void SupportDetailView::redrawActions() {
  const std::string& code = services_.languageCode;
  const auto panel = SupportDesk::actionsPanel(request_, moderationReason_, code);
  senderButton_->setVisible(panel.senderButton);

  emailWithdrawal_->setVisible(panel.emailWithdrawalPanel);
  if (panel.emailWithdrawalPanel) {
    const auto options = SupportDesk::withdrawalMessageOptions(
        request_, [&](SessionTime date) { return formattedDate(date, true, code); }, code);
    messagePicker_->clear();
    int chosen = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
      messagePicker_->addItem(fromStd(options[i].text), fromStd(options[i].value));
      if (options[i].value == withdrawal_.messageID) chosen = static_cast<int>(i);
    }
    // A chosen message that is gone leaves the original one.
    messagePicker_->setCurrentIndex(chosen);
    withdrawal_.messageID = options[static_cast<std::size_t>(chosen)].value;
  }
  withdrawalPanel_->setVisible(panel.body == SupportDesk::ActionsBody::withdrawalPanel);
  if (panel.body == SupportDesk::ActionsBody::withdrawalPanel) redrawWithdrawal();
  updateWithdrawalButtons();

  retire(statusActions_);
  if (panel.actions.empty()) return;
  statusActions_ = new QWidget;
  auto* column = new QVBoxLayout(statusActions_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (panel.body == SupportDesk::ActionsBody::statusGroup) {
    auto* caption = sizedLabel(text("support.status"), 0.85, QFont::Bold);
    tint(caption, UI::uiColors(UI::isDarkPalette(palette())).secondaryText);
    column->addWidget(caption);
  }
  for (const auto& action : panel.actions) {
    auto* button = new CaseActionButton(fromStd(action.title), action.symbol, action.tone);
    setCaseActionState(button, isBusy(), action.blocked);
    connect(button, &QPushButton::clicked, this, [this, name = action.action] { runAction(name); });
    column->addWidget(button);
    actions_.emplace_back(action.action, button);
  }
  actionsLayout_->addWidget(statusActions_);
}

void SupportDetailView::redrawWithdrawal() {
  const std::string& code = services_.languageCode;
  withdrawalTitle_->setText(fromStd(SupportDesk::withdrawalStateTitle(request_.withdrawalState, code)));
  const auto issue = SupportDesk::withdrawalIssueText(request_.withdrawalIssue, code);
  withdrawalIssue_->setVisible(issue.has_value());
  if (issue) {
    withdrawalIssue_->setText(QString::fromUtf8("\u26A0 ") + fromStd(*issue));
    tint(withdrawalIssue_, UI::uiColors(UI::isDarkPalette(palette())).warning);
  }
  withdrawalButtons_->setVisible(SupportDesk::withdrawalOffersButtons(request_.withdrawalState));
  verifiedNote_->setVisible(request_.withdrawalVerified);
  approve_->setVisible(request_.withdrawalVerified);
  accountID_->setVisible(!request_.withdrawalVerified);
  verify_->setVisible(!request_.withdrawalVerified);
}

void SupportDetailView::updateWithdrawalButtons() {
  const bool busy = isBusy();
  setCaseActionState(record_, busy, false);
  setCaseActionState(approve_, busy, false);
  setCaseActionState(verify_, busy, !SupportDesk::isAccountID(withdrawal_.accountID));
  setCaseActionState(closeCase_, busy, !SupportDesk::isCloseReasonValid(withdrawal_.closeReason));
  accountID_->setEnabled(!busy);
  closeReason_->setEnabled(!busy);
  messagePicker_->setEnabled(!busy);
}

void SupportDetailView::redrawHistory() {
  const std::string& code = services_.languageCode;
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  retire(history_);
  auto* history = new UI::Card;
  history->contentLayout()->setContentsMargins(22, 22, 22, 22);
  const auto items = SupportDesk::timelineItems(request_, code);
  auto* historyHeading = new QHBoxLayout;
  historyHeading->addWidget(sizedLabel(text("support.history"), 1.25, QFont::DemiBold), 1);
  historyHeading->addWidget(plainLabel(
      fromStd(makeNumberFormatter(services_.languageCode).format(static_cast<std::int64_t>(items.size())))));
  history->contentLayout()->addLayout(historyHeading);
  for (const auto& item : items) {
    const bool open = expanded_.count(item.id) > 0;
    auto* row = new QPushButton(QString::fromUtf8(open ? "\u25BE " : "\u25B8 ") + fromStd(item.title) + "   " +
                                fromStd(formattedDate(item.date, true, code)));
    row->setFlat(true);
    row->setStyleSheet("text-align: left");
    connect(row, &QPushButton::clicked, this, [this, id = item.id] {
      if (!expanded_.erase(id)) expanded_.insert(id);
      redraw();
    });
    history->contentLayout()->addWidget(row);
    historyRows_.push_back(row);
    if (open && !item.detail.empty()) {
      auto* detail = plainLabel(fromStd(item.detail));
      detail->setWordWrap(true);
      tint(detail, colors.secondaryText);
      history->contentLayout()->addWidget(detail);
    }
  }
  history_ = history;
  main_->addWidget(history_);
}

void SupportDetailView::loadProfile() {
  const auto token = services_.adminToken();
  if (!token || busy_ || !request_.accountSnapshot || !request_.accountSnapshot->userID) return;
  busy_ = true;
  redraw();
  services_.store.userProfile(
      *request_.accountSnapshot->userID, *token,
      lifetime_.guard([this, token](std::variant<MarketplaceUserProfile, std::exception_ptr> result) {
        busy_ = false;
        // An answer for an account that left shows nothing.
        if (services_.adminToken() == token) {
          if (auto* profile = std::get_if<MarketplaceUserProfile>(&result)) {
            selectedProfile_ = std::move(*profile);
            if (services_.showProfile) services_.showProfile(*selectedProfile_);
          } else {
            error_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), services_.languageCode);
          }
        }
        redraw();
      }));
}

void SupportDetailView::refreshRequest(std::function<void()> then) {
  const auto token = services_.adminToken();
  if (!token) {
    if (then) then();
    return;
  }
  // A refresh already on its way serves this one too.
  if (then) afterRefresh_.push_back(std::move(then));
  if (refreshing_) return;
  refreshing_ = true;
  redraw();
  services_.store.supportRequest(
      request_.id, *token,
      lifetime_.guard([this, token](std::variant<MarketplaceSupportRequest, std::exception_ptr> result) {
        refreshing_ = false;
        // A refresh leaves an earlier message standing and the typed texts as they are.
        if (services_.adminToken() == token) {
          if (auto* fresh = std::get_if<MarketplaceSupportRequest>(&result))
            request_ = std::move(*fresh);
          else
            error_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), services_.languageCode);
        }
        redraw();
        for (auto& next : std::exchange(afterRefresh_, {})) next();
      }));
}

void SupportDetailView::openNoticeModel(const std::string& modelID) {
  if (busy_) return;
  busy_ = true;
  redraw();
  // The store puts the moderator's copy into its lists and drops an answer for a listing whose
  // session changed meanwhile. The load is not the screen's: a model that arrives after the
  // screen went still opens, judged by the request as the screen last held it.
  services_.store.fetchModel(
      modelID, services_.adminToken(), true,
      [self = QPointer<SupportDetailView>(this), open = services_.openModel, request = request_,
       code = services_.languageCode](std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (self) self->busy_ = false;
        if (auto* model = std::get_if<MarketplaceModel>(&result)) {
          if (self) self->selectedModel_ = *model;
          if (open) open(*model, SupportDesk::reviewsNotice(self ? self->request_ : request, model->id));
        } else if (self) {
          self->error_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), code);
        }
        if (self) self->redraw();
      });
}

void SupportDetailView::apply(const std::optional<std::string>& askedWith,
                              std::variant<MarketplaceHTTPClient::SupportRequestResponse, std::exception_ptr> result,
                              bool clearsBody, std::string_view action) {
  busy_ = false;
  // Another account signed in meanwhile: its screen shows nothing of this answer.
  if (services_.adminToken() != askedWith) {
    redraw();
    return;
  }
  auto* answer = std::get_if<MarketplaceHTTPClient::SupportRequestResponse>(&result);
  if (!answer) {
    const std::exception_ptr failure = std::get<std::exception_ptr>(result);
    if (clearsBody && SupportDesk::isReplyAlreadyAccepted(failure)) {
      // The reply went out already: the case is read again, the reply cannot go twice, and the
      // message says not to send it again.
      busy_ = true;
      refreshRequest([this, failure] {
        busy_ = false;
        body_->clear();
        error_ = MarketplaceAdmin::failureText(failure, services_.languageCode);
        if (services_.changed) services_.changed(request_);
        redraw();
      });
      return;
    }
    error_ = MarketplaceAdmin::failureText(failure, services_.languageCode);
  } else if (answer->ok == false || !answer->request) {
    error_ = localizedString("market.client.invalidResponse", {}, services_.languageCode);
  } else {
    error_.reset();
    request_ = *answer->request;
    // What went out is no draft any more: a reply, or the note an action was sent with. A reply
    // typed beside an action was not sent and stays, on a case the action closed too.
    if (clearsBody) {
      body_->clear();
    } else if (action == "close_withdrawal") {
      closeReason_->clear();
    } else if (SupportDesk::actionNote(action, {}, "reason") == "reason") {
      // The action went with the reason field's text.
      reason_->clear();
    }
    if (services_.changed) services_.changed(request_);
  }
  redraw();
}

bool SupportDetailView::asks(const SupportDesk::Question& question) const {
  return !services_.confirm || services_.confirm(fromStd(question.title), fromStd(question.message),
                                                 fromStd(question.confirm), question.destructive);
}

SupportDetailView::~SupportDetailView() { sending_->leftBy(*this); }

void SupportDetailView::takeOverSending(std::shared_ptr<SupportDetailSending> sending) {
  if (!sending || sending == sending_ || sending->screen == this) return;
  sending_ = std::move(sending);
  if (sending_->inFlight) {
    busy_ = true;
    redraw();
  }
  sending_->takenOverBy(*this);
}

void SupportDetailView::sendReply() {
  const auto token = services_.adminToken();
  const std::string body = body_->toPlainText().toStdString();
  if (!token || !SupportDesk::canSendReply(request_.status, busy_, body)) return;
  if (!asks(SupportDesk::replyQuestion(request_, services_.languageCode))) return;
  busy_ = true;
  sending_->inFlight = true;
  redraw();
  services_.store.supportReply(request_.id, subject_->text().toStdString(), body, *token,
                               [sending = sending_, token](auto result) {
                                 sending->inFlight = false;
                                 sending->deliver([token, result](SupportDetailView& screen) {
                                   screen.apply(token, result, true);
                                 });
                               });
}

void SupportDetailView::runAction(const std::string& action) {
  const auto token = services_.adminToken();
  // The note is checked before anything is asked or sent.
  const std::string note = SupportDesk::actionNote(action, withdrawal_, moderationReason_);
  if (!SupportDesk::isActionNoteAccepted(action, note)) {
    error_ = text("moderation.reason.required").toStdString();
    redraw();
    return;
  }
  if (!token || busy_) return;
  if (SupportDesk::needsConfirmation(action) &&
      !asks(SupportDesk::actionQuestion(action, withdrawal_.accountID, services_.languageCode)))
    return;
  busy_ = true;
  sending_->inFlight = true;
  redraw();
  MarketplaceHTTPClient::SupportActionRequestBody body;
  body.action = action;
  body.note = note;
  services_.store.supportAction(request_.id, body, *token, [sending = sending_, token, action](auto result) {
    sending->inFlight = false;
    sending->deliver([token, action, result](SupportDetailView& screen) {
      const bool done = std::holds_alternative<MarketplaceHTTPClient::SupportRequestResponse>(result);
      screen.apply(token, result, false, action);
      // A request closed by the action goes back to the inbox; a decided notice says how it ended.
      const Services& services = screen.services_;
      if (done && !screen.error_ && services.back && services.adminToken() == token &&
          (action == "mark_done" || action == "mark_rejected" || action == "decide_legal_notice")) {
        if (action == "decide_legal_notice" && services.announce)
          services.announce(SupportDesk::noticeDecidedMessage(screen.request_, services.languageCode));
        services.back();
      }
    });
  });
}

}  // namespace Tessaria
