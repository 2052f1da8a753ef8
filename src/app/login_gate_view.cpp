#include "app/login_gate_view.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell_layout.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

// The full product logo: the mark over the product's name.
class GateLogo : public QWidget {
 public:
  explicit GateLogo(QWidget* parent) : QWidget(parent) {
    setFixedHeight(166);
    setAccessibleName("Tessaria");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark((width() - 96) / 2.0, 8, 96, 96);
    // The logo's soft shadow.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(mark.translated(0, 4).adjusted(-2, -2, 2, 2), 24, 24);
    UI::paintProductMark(painter, mark);
    QFont font = this->font();
    font.setPixelSize(40);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 112, width(), 52), Qt::AlignCenter, "Tessaria");
  }
};

UI::StatusBanner* gateBanner(QWidget* parent) {
  auto* banner = new UI::StatusBanner(parent, UI::StatusBanner::Style::gate);
  banner->hide();
  return banner;
}

// A banner padded 10 on both sides, as the card's rows are.
QWidget* padded(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(child);
  return box;
}

void showOrHide(UI::StatusBanner* banner, QWidget* row, const std::optional<std::string>& text,
                UI::StatusBanner::Kind kind) {
  // A present text shows its banner, an empty one too.
  if (text) banner->show(*text, kind);
  row->setVisible(text.has_value());
}

}  // namespace

LoginGateView::LoginGateView(UserSessionStore& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  // The gate is dark whatever the theme.
  setPalette(UI::uiPalette(true));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  scroll_ = UI::transparentScrollArea(this, page);
  column_ = new QVBoxLayout(page);
  column_->setSpacing(0);
  card_ = new QWidget(page);
  auto* card = new QVBoxLayout(card_);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(22);

  auto* header = new QVBoxLayout;
  header->setSpacing(10);
  header->addWidget(new GateLogo(card_));
  subtitle_ = new QLabel(card_);
  subtitle_->setWordWrap(true);
  subtitle_->setAlignment(Qt::AlignHCenter);
  QFont subtitleFont = subtitle_->font();
  subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 1.25);
  subtitle_->setFont(subtitleFont);
  QPalette subtitlePalette = subtitle_->palette();
  subtitlePalette.setColor(QPalette::WindowText, QColor(255, 255, 255, 184));
  subtitle_->setPalette(subtitlePalette);
  header->addWidget(subtitle_);
  card->addLayout(header);

  warning_ = new QWidget(card_);
  auto* warning = new QVBoxLayout(warning_);
  warning->setContentsMargins(10, 0, 10, 0);
  warning->setSpacing(10);
  warningBanner_ = gateBanner(warning_);
  retry_ = new QPushButton(warning_);
  QObject::connect(retry_, &QPushButton::clicked, this,
                   [this] { session_.flushPendingLogouts(); });
  warning->addWidget(warningBanner_);
  warning->addWidget(retry_, 0, Qt::AlignHCenter);

  form_ = new QVBoxLayout;
  form_->setContentsMargins(0, 0, 0, 0);
  card->addLayout(form_);
  error_ = gateBanner(card_);
  QWidget* errorRow = padded(error_, card_);
  // The retry of a kept session that could not be read (a locked keyring): the same flush,
  // which reads it again first.
  restoreRetry_ = new QPushButton(errorRow);
  QObject::connect(restoreRetry_, &QPushButton::clicked, this,
                   [this] { session_.flushPendingLogouts(); });
  errorRow->layout()->addWidget(restoreRetry_);
  errorRow->layout()->setAlignment(restoreRetry_, Qt::AlignHCenter);
  card->addWidget(errorRow);
  info_ = gateBanner(card_);
  card->addWidget(padded(info_, card_));
  // The messages stand under the form, the server's pending sign-out last: it comes and goes
  // with the server's answer, and the form must not move under the pointer when it does.
  card->addWidget(warning_);

  // Centred between stretches rather than by alignment: a column asks an aligned item for its
  // height at the column's whole width, where the card's wrapped lines take fewer rows than at
  // its own, and the card got less than it needs (the form's fields touched).
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(card_);
  centred->addStretch(1);
  column_->addLayout(centred);
  column_->addStretch(1);
  outer->addWidget(scroll_);
}

int LoginGateView::topPadding() const {
  return static_cast<int>(loginGateTopPadding(height()));
}

int LoginGateView::cardWidth() const {
  return static_cast<int>(loginGateCardWidth(width()));
}

void LoginGateView::placeCard() {
  column_->setContentsMargins(24, topPadding(), 24, 32);
  card_->setFixedWidth(cardWidth());
}

void LoginGateView::refresh(std::string_view code) {
  subtitle_->setText(UI::localized("auth.gate.subtitle", code));
  retry_->setText(UI::localized("retry", code));
  restoreRetry_->setText(UI::localized("retry", code));
  restoreRetry_->setVisible(session_.retriesCredentialRestore() && !session_.signOutWarning());
  showOrHide(warningBanner_, warning_, session_.signOutWarning(), UI::StatusBanner::Kind::warning);
  showOrHide(error_, error_->parentWidget(), session_.errorMessage(), UI::StatusBanner::Kind::error);
  showOrHide(info_, info_->parentWidget(), session_.infoMessage(), UI::StatusBanner::Kind::success);
  placeCard();
  // A message that comes (a sign-in refused) stands under the form, which may reach below the
  // window: it is brought into sight, once the page is laid out with it.
  for (auto& [banner, shown] : {std::pair(error_, &shownError_), std::pair(info_, &shownInfo_)}) {
    std::optional<QString> now = banner->isVisibleTo(this) ? std::optional(banner->message()) : std::nullopt;
    if (now == *shown) continue;
    *shown = now;
    if (now) bringIntoSight(banner->parentWidget());
  }
}

void LoginGateView::bringIntoSight(QWidget* row) {
  QTimer::singleShot(0, row, [this, row] {
    if (isVisible() && row->isVisible()) scroll_->ensureWidgetVisible(row, 0, 24);
  });
}

void LoginGateView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
  // The place scrolled to belonged to the old size (the reason the gate opened on, a field
  // brought into sight): resized, the gate shows from its logo again, with the control that
  // has the focus in sight. Once the scroll area has laid out its page anew.
  if (!isVisible()) return;
  QTimer::singleShot(0, this, [this] {
    scroll_->verticalScrollBar()->setValue(0);
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && scroll_->widget()->isAncestorOf(focus)) scroll_->ensureWidgetVisible(focus, 0, 24);
  });
}

void LoginGateView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A gate that comes with its reason (a session the server ended, a locked keyring) opens on
  // it: the message stands under the form, which may reach below the window. Once the store's
  // message of the moment is shown.
  bringIntoSight(error_->parentWidget());
}

void LoginGateView::paintEvent(QPaintEvent*) {
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(0.5, QColor::fromRgbF(0.10F, 0.10F, 0.10F));
  gradient.setColorAt(1, QColor::fromRgbF(0.18F, 0.18F, 0.18F));
  QPainter(this).fillRect(rect(), gradient);
}

}  // namespace Tessaria
