/*
 * Paints and wires the widgets of the account views: framed fields, buttons, a row of buttons that
 * stacks when it gets narrow, a consent check and labels. The text fields report typing and clicks
 * through callbacks, and the owner hands the resulting text and visibility back in. Frames take
 * their colours from the palette at paint time, so they follow a change of scheme. The autofill
 * bridge is no widget itself; it moves the focus to the password field by a series of timed
 * attempts.
 */
#include "account/views/account_controls.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "account/views/login_rules.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::AccountViews {

namespace {

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha * colour.alphaF()));
  return colour;
}

QColor textColour(const QWidget& widget) { return widget.palette().color(QPalette::WindowText); }

// The kit's button style of a look's kind (the Apple button's black or white is a filled one).
UI::ButtonStyle kitStyle(AccountButton::Look look) {
  // Serves the disabled colours; those of a button in use are chosen in paintBackground, so a new
  // look needs a case in both places.
  switch (look) {
    case AccountButton::Look::prominent:
    case AccountButton::Look::apple:
      return UI::ButtonStyle::prominent;
    case AccountButton::Look::bordered:
      return UI::ButtonStyle::bordered;
    case AccountButton::Look::destructive:
      return UI::ButtonStyle::destructive;
    case AccountButton::Look::link:
      return UI::ButtonStyle::link;
    case AccountButton::Look::system:
      break;
  }
  return UI::ButtonStyle::plain;
}

// Fill and stroke are alphas put on the base colour. The inset of 0.5 keeps the 1-wide line whole:
// at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 1, where a path on the edge
// would lose half of it to clipping. The pen and brush stay set on the painter afterwards.
void paintRoundedFrame(QPainter& painter, const QRectF& rect, const QColor& base, double fill,
                       double stroke, qreal radius) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withAlpha(base, stroke), 1));
  painter.setBrush(withAlpha(base, fill));
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QPushButton* plainTextButton(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // Focus comes by Tab and not by click, so pressing such a button leaves the cursor in the text
  // field.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

LoginFieldFrame::LoginFieldFrame(QWidget* parent) : QFrame(parent) {
  setMinimumHeight(48);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(12, 4, 12, 4);
  row_->setSpacing(8);
}

void LoginFieldFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedFrame(painter, rect(), textColour(*this), 0.07, 0.18, 8);
}

TintedPanel::TintedPanel(double fill, double stroke, qreal radius, int padding, int spacing,
                         QWidget* parent)
    : QFrame(parent), fill_(fill), stroke_(stroke), radius_(radius) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(spacing);
}

void TintedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedFrame(painter, rect(), textColour(*this), fill_, stroke_, radius_);
}

LoginLineEdit::LoginLineEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setMinimumHeight(22);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Transparent over the frame's fill.
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  // textEdited reports changes by the user but not those by setText, so a text put in with
  // showText does not come back as an edit. The callbacks are tested when the signal arrives and
  // may be set later or left empty.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (onEdited) onEdited(text.toStdString());
  });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (onSubmit) onSubmit();
  });
}

void LoginLineEdit::showText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // setText moves the cursor to the end and drops the undo history. When the owner echoes what was
  // just typed in the middle of a text, the equal text is skipped and the cursor stays.
  if (this->text() != shown) setText(shown);
}

PasswordField::PasswordField(bool withSavedPasswordButton, QWidget* parent)
    : LoginFieldFrame(parent) {
  edit_ = new LoginLineEdit(this);
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row()->addWidget(edit_, 1);
  if (withSavedPasswordButton) {
    saved_ = plainTextButton(this);
    saved_->setFixedSize(24, 24);
    connect(saved_, &QPushButton::clicked, this, [this] {
      if (onUseSavedPassword) onUseSavedPassword();
    });
    row()->addWidget(saved_);
  }
  toggle_ = plainTextButton(this);
  toggle_->setMinimumSize(44, 24);
  QPalette blue = toggle_->palette();
  blue.setColor(QPalette::ButtonText, UI::uiColors(true).accent);
  toggle_->setPalette(blue);
  // A click changes nothing here by itself; the owner answers it by calling showState with the new
  // visibility.
  connect(toggle_, &QPushButton::clicked, this, [this] {
    if (onToggle) onToggle();
  });
  row()->addWidget(toggle_);
}

void PasswordField::setTexts(const QString& title, const QString& show, const QString& hide,
                             const QString& useSaved) {
  title_ = title;
  show_ = show;
  hide_ = hide;
  edit_->setPlaceholderText(title);
  edit_->setAccessibleName(title);
  if (saved_ != nullptr) {
    saved_->setToolTip(useSaved);
    saved_->setAccessibleName(useSaved);
    saved_->setIcon(UI::symbolIcon("key.fill", UI::uiColors(true).accent, 16));
  }
  // The texts may have changed while the visibility did not, so the toggle is renewed in any case.
  relabel();
}

void PasswordField::showState(const std::string& text, bool visible) {
  edit_->showText(text);
  if (visible != visible_) {
    visible_ = visible;
    edit_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
  }
  relabel();
}

// The toggle names what a click would do, not the present state: a visible password shows the hide
// text. The accessible name puts the title first, as in "Password, Hide".
void PasswordField::relabel() {
  const QString& label = visible_ ? hide_ : show_;
  if (toggle_->text() != label) toggle_->setText(label);
  toggle_->setAccessibleName(title_ + ", " + label);
}

LoginAutofillBridge::LoginAutofillBridge(QObject* owner) : owner_(owner) {}

void LoginAutofillBridge::attach(QLineEdit* email, QLineEdit* password) {
  email_ = email;
  password_ = password;
  // Tab keeps the reading order (the saved-login key in the e-mail row comes before the
  // password); Return and a filled-in address move on to the password through this bridge.
}

// Retries of an earlier call are cancelled even when this change does not move the focus.
// Otherwise one of them could take the focus from the address up to 800 ms later, while the user
// is still typing there.
void LoginAutofillBridge::observe(const std::string& before, const std::string& after,
                                  bool force) {
  cancelFocusRetries();
  if (movesFocusToPassword(before, after, force)) focusPasswordField();
}

void LoginAutofillBridge::focusPasswordField() {
  cancelFocusRetries();
  attempt();
  // The delays all count from this call, so the attempts come at 0, 80, 200, 450 and 800 ms. They
  // cover a field that is not visible yet and a focus that is taken back. A field that already
  // holds text gets no timers.
  for (const int delay : {80, 200, 450, 800}) {
    if (password_ != nullptr && !password_->text().isEmpty()) break;
    auto* timer = new QTimer(owner_);
    timer->setSingleShot(true);
    // The lambda holds the bridge by pointer while the timer is the context of the connection, so
    // the bridge has to exist for as long as a timer can fire. Deletion is deferred because the
    // timer's own signal is still being delivered.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
      timer->deleteLater();
      std::erase_if(timers_, [timer](const QPointer<QTimer>& t) { return t == timer; });
      attempt();
    });
    timer->start(delay);
    timers_.emplace_back(timer);
  }
}

// An invisible field is skipped but the retries go on, so a later one can succeed once it shows. A
// filled field ends them all. After setFocus the remaining timers still run and claim the focus
// again if it has moved.
void LoginAutofillBridge::attempt() {
  if (password_ == nullptr || password_->window() == nullptr || !password_->isVisible()) return;
  if (!password_->text().isEmpty()) {
    cancelFocusRetries();
    return;
  }
  password_->setFocus(Qt::OtherFocusReason);
}

// The list holds QPointers because the timers' owner may have deleted them already. stop keeps a
// timer from firing before its deferred deletion.
void LoginAutofillBridge::cancelFocusRetries() {
  for (const QPointer<QTimer>& timer : timers_) {
    if (timer != nullptr) {
      timer->stop();
      timer->deleteLater();
    }
  }
  timers_.clear();
}

void LoginAutofillBridge::reset() {
  // The retries go first, or a pending one would give the password field its focus back.
  cancelFocusRetries();
  if (password_ != nullptr) password_->clearFocus();
  if (email_ != nullptr) email_->clearFocus();
}

AccountButton::AccountButton(Look look, int height, QWidget* parent)
    : QAbstractButton(parent), look_(look), height_(height) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AccountButton::setLook(Look look) {
  if (look == look_) return;
  look_ = look;
  update();
}

void AccountButton::setSymbol(std::string_view symbol) {
  symbol_ = symbol;
  update();
}

void AccountButton::setGoogleMark(bool shown) {
  google_ = shown;
  update();
}

void AccountButton::setDarkScheme(bool dark) {
  dark_ = dark;
  update();
}

// The timer is made at the first use and kept. Each 16 ms tick turns the arc by 8 degrees, so a
// full turn takes 45 ticks, about 0.72 s. The enabled state is left alone.
void AccountButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy && spinner_ == nullptr) {
    spinner_ = new QTimer(this);
    spinner_->setInterval(16);
    connect(spinner_, &QTimer::timeout, this, [this] {
      spin_ = (spin_ + 8) % 360;
      update();
    });
  }
  if (spinner_ != nullptr) busy ? spinner_->start() : spinner_->stop();
  update();
}

// Measures with the DemiBold font that paintTitle draws with. The 28 covers the widest icon, 19
// for the Google mark and a gap of 8; the 32 covers the 24 that paintTitle keeps clear. A title of
// 100 with a symbol in a bordered button asks for 100 + 28 + 32 = 160.
QSize AccountButton::sizeHint() const {
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  const int symbol = symbol_.empty() && !google_ && !busy_ ? 0 : 28;
  const int padding = look_ == Look::link ? 2 : 32;
  return {QFontMetrics(bold).horizontalAdvance(text()) + symbol + padding, height_};
}

QSize AccountButton::minimumSizeHint() const { return {80, height_}; }

void AccountButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The focus shows as the kit's ring around the button.
  if (!isEnabled()) {
    // The background is the argument, so it is painted before the title and supplies the title's
    // colour.
    paintTitle(painter, paintDisabledBackground(painter, area));
    return;
  }
  paintTitle(painter, paintBackground(painter, area));
}

// Out of use, every look takes the kit's disabled colours of its kind: no colour of its own and
// a title that stands back.
QColor AccountButton::paintDisabledBackground(QPainter& painter, const QRectF& area) const {
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
  const UI::ButtonColours disabled = UI::buttonLook(kitStyle(look_), colours).disabled;
  painter.setPen(disabled.border.alpha() > 0 ? QPen(disabled.border, 1) : QPen(Qt::NoPen));
  painter.setBrush(disabled.fill);
  if (disabled.fill.alpha() > 0 || disabled.border.alpha() > 0) painter.drawRoundedRect(area, 8, 8);
  return disabled.text;
}

// The button's fill or frame by its look; returns the colour of its symbol and title.
QColor AccountButton::paintBackground(QPainter& painter, const QRectF& area) const {
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
  QColor content;
  switch (look_) {
    case Look::prominent: {
      QColor fill = colours.accent;
      if (isDown()) fill = fill.darker(115);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(area, 8, 8);
      content = Qt::white;
      break;
    }
    case Look::bordered:
    case Look::destructive: {
      const QColor tint = look_ == Look::destructive ? colours.danger : colours.accent;
      paintRoundedFrame(painter, area, tint, isDown() ? 0.2 : 0.12, 0.5, 8);
      content = tint;
      break;
    }
    case Look::system: {
      const QColor base = textColour(*this);
      paintRoundedFrame(painter, area, base, isDown() ? 0.12 : 0.06, isDown() ? 0.22 : 0.14, 8);
      content = base;
      break;
    }
    case Look::link:
      content = isDown() ? colours.accent.darker(120) : colours.accent;
      break;
    case Look::apple: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(dark_ ? QColor(Qt::white) : QColor(Qt::black));
      painter.drawRoundedRect(area, 8, 8);
      content = dark_ ? QColor(Qt::black) : QColor(Qt::white);
      break;
    }
  }
  return content;
}

// The symbol (or the spinner, or the Google mark) and the title after it, centred together.
void AccountButton::paintTitle(QPainter& painter, const QColor& content) const {
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  painter.setFont(bold);
  const bool hasIcon = busy_ || google_ || !symbol_.empty();
  // The spinner takes the side length of the icon it replaces, so the title does not move when a
  // button with an icon becomes busy.
  const int iconSide = google_ ? 19 : 16;
  const bool titled = !text().isEmpty();
  const int gap = hasIcon && titled ? 8 : 0;
  // The title gets what the icon and 12 on either side leave. In a button 200 wide with a symbol
  // that is 200 - 24 - 24 = 152: a title of 120 is drawn in full, the group of 144 starting at
  // (200 - 144) / 2 = 28, while one of 300 is cut to 152 and its group of 176 starts at 12. The
  // outer max keeps a very narrow button from a negative width.
  const int textWidth =
      titled ? std::max(0, std::min(painter.fontMetrics().horizontalAdvance(text()),
                                    width() - (look_ == Look::link ? 0 : 24) -
                                        (hasIcon ? iconSide + gap : 0)))
             : 0;
  const int total = textWidth + (hasIcon ? iconSide + gap : 0);
  // A symbol alone is centred in its button, however small; a title keeps 12 points clear.
  int x = look_ == Look::link ? 0
          : titled            ? std::max((width() - total) / 2, 12)
                              : (width() - total) / 2;
  if (hasIcon) {
    const QRectF icon(x, (height() - iconSide) / 2.0, iconSide, iconSide);
    if (busy_) {
      painter.setPen(QPen(content, 2, Qt::SolidLine, Qt::RoundCap));
      painter.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes
      // a growing spin_ turn clockwise.
      painter.drawArc(icon.adjusted(2, 2, -2, -2), -spin_ * 16, 100 * 16);
    } else if (google_) {
      painter.save();
      // The mark has fixed colours and ignores content, so opacity shows that it is out of use;
      // restore lifts it before the title is drawn.
      if (!isEnabled()) painter.setOpacity(0.45);
      paintGoogleMark(painter, icon);
      painter.restore();
    } else {
      UI::paintSymbol(painter, icon, symbol_, content);
    }
    x += iconSide + gap;
  }
  painter.setPen(content);
  painter.drawText(QRect(x, 0, textWidth + 1, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth + 1));
}

ButtonRow::ButtonRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth, and stacked buttons would not get the
  // height they need.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ButtonRow::addButton(QAbstractButton* button) {
  button->setParent(this);
  button->installEventFilter(this);
  buttons_.push_back(button);
  updateGeometry();
}

std::vector<QAbstractButton*> ButtonRow::shown() const {
  std::vector<QAbstractButton*> result;
  for (QAbstractButton* button : buttons_) {
    // isHidden and not isVisible: while the row itself is not on screen none of its buttons is
    // visible, and the size hint would come out as zero.
    if (!button->isHidden()) result.push_back(button);
  }
  return result;
}

// Buttons in a row are equally wide, so the widest decides. At width 300 with spacing 10, three
// buttons get (300 - 20) / 3 = 93 each; a hint of 100 for one of them stacks all three, however
// small the others are.
bool ButtonRow::fitsRow(int width) const {
  const std::vector<QAbstractButton*> buttons = shown();
  if (buttons.empty()) return true;
  const int count = static_cast<int>(buttons.size());
  const int share = (width - spacing_ * (count - 1)) / count;
  return std::all_of(buttons.begin(), buttons.end(),
                     [share](const QAbstractButton* button) { return button->sizeHint().width() <= share; });
}

QSize ButtonRow::sizeHint() const {
  int width = 0, height = 0, widest = 0;
  const std::vector<QAbstractButton*> buttons = shown();
  for (const QAbstractButton* button : buttons) {
    widest = std::max(widest, button->sizeHint().width());
    height = std::max(height, button->sizeHint().height());
  }
  // The smallest width at which fitsRow holds: hints of 80 and 100 with spacing 8 give 2 * 100 + 8
  // = 208, not 188.
  width = widest * static_cast<int>(buttons.size()) +
          spacing_ * std::max(0, static_cast<int>(buttons.size()) - 1);
  return {width, height};
}

QSize ButtonRow::minimumSizeHint() const {
  int widest = 0;
  for (const QAbstractButton* button : shown()) widest = std::max(widest, button->sizeHint().width());
  return {widest, heightForWidth(widest)};
}

// Asks the same fitsRow as place, so the height reserved matches the arrangement. Two buttons of
// height 40 with spacing 8 need 40 in a row and 88 stacked.
int ButtonRow::heightForWidth(int width) const {
  const std::vector<QAbstractButton*> buttons = shown();
  int row = 0, column = 0;
  for (const QAbstractButton* button : buttons) {
    row = std::max(row, button->sizeHint().height());
    column += button->sizeHint().height();
  }
  column += spacing_ * std::max(0, static_cast<int>(buttons.size()) - 1);
  return fitsRow(width) ? row : column;
}

bool ButtonRow::event(QEvent* event) {
  // The buttons stand in no QLayout, so a child's changed size hint reaches the row as this event.
  // place runs directly because the row's own size may stay the same, and then no resize event
  // would follow.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

bool ButtonRow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    updateGeometry();
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void ButtonRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ButtonRow::place() {
  const std::vector<QAbstractButton*> buttons = shown();
  if (buttons.empty()) return;
  const int count = static_cast<int>(buttons.size());
  if (fitsRow(width())) {
    const int share = (width() - spacing_ * (count - 1)) / count;
    int x = 0;
    for (QAbstractButton* button : buttons) {
      button->setGeometry(x, 0, share, button->sizeHint().height());
      x += share + spacing_;
    }
    return;
  }
  int y = 0;
  for (QAbstractButton* button : buttons) {
    button->setGeometry(0, y, width(), button->sizeHint().height());
    y += button->sizeHint().height() + spacing_;
  }
}

void paintGoogleMark(QPainter& painter, const QRectF& rect) {
  // Four arcs of the ring and the bar: blue, green, yellow and red clockwise from the bar.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = rect.width() * 0.2;
  const QRectF ring = rect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  struct Arc {
    int start, span;
    QColor colour;
  };
  // Starts and spans are in degrees, negative spans run clockwise, and each arc starts where the
  // one before ends. Together they cover 45 + 100 + 80 + 95 = 320 degrees, which leaves 40 open
  // above the bar.
  const std::array<Arc, 4> arcs{{{0, -45, QColor(66, 133, 244)},
                                 {-45, -100, QColor(52, 168, 83)},
                                 {-145, -80, QColor(251, 188, 5)},
                                 {-225, -95, QColor(234, 67, 53)}}};
  for (const Arc& arc : arcs) {
    painter.setPen(QPen(arc.colour, line, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(ring, arc.start * 16, arc.span * 16);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(66, 133, 244));
  painter.drawRect(QRectF(rect.center().x(), rect.center().y() - line / 2,
                          rect.width() / 2 - line / 4, line));
  painter.restore();
}

ConsentCheck::ConsentCheck(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ConsentCheck::setTexts(const QString& text, const QString& checkedText,
                            const QString& uncheckedText) {
  setText(text);
  setAccessibleName(text);
  checkedText_ = checkedText;
  uncheckedText_ = uncheckedText;
  // New texts change the description while the checked state stays as it is, so it is renewed by
  // hand.
  checkStateSet();
  updateGeometry();
}

void ConsentCheck::checkStateSet() {
  setAccessibleDescription(isChecked() ? checkedText_ : uncheckedText_);
  update();
}

QSize ConsentCheck::sizeHint() const { return {240, heightForWidth(240)}; }

int ConsentCheck::heightForWidth(int width) const {
  // Wraps the text in the column that paintEvent starts at 30, with ample height so that no line
  // is lost. Three lines of 16 give 48 + 24 = 72, the 24 being 12 above and below; a single line
  // gives 40 and is raised to 44.
  const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(width - 30, 40), 10000),
                                                Qt::TextWordWrap, this->text());
  return std::max(44, text.height() + 24);
}

void ConsentCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
  if (!isEnabled()) painter.setOpacity(0.55);
  // The box beside the first line of the text.
  const int lineHeight = fontMetrics().height();
  // With a line height of 16 the box starts at 12 - 1 = 11 and its middle lies at 20, like that of
  // the first line.
  const QRectF box(1, 12 + (lineHeight - 18) / 2.0, 18, 18);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.accent);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + 4.5, box.center().y());
    tick.lineTo(box.left() + 8, box.bottom() - 5);
    tick.lineTo(box.right() - 4, box.top() + 5);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    painter.setPen(QPen(colours.secondaryText, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
  painter.setPen(textColour(*this));
  painter.drawText(QRect(30, 12, width() - 30, height() - 12),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
  if (hasFocus()) {
    painter.setPen(QPen(withAlpha(colours.accent, 0.8), 2));
    painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
  }
}

QLabel* secondaryLabel(QWidget* parent, double scale) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  // setFont marks the font as set on the label itself, which remadeInPlace looks for when it
  // carries a font over to a new widget.
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* headlineLabel(QWidget* parent, double scale) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

// Puts a widget built by make in old's place in its box layout, with the same stretch, alignment
// and hidden state. On success old is deleted at once, so callers must go on with the returned
// pointer and must not call this from a signal of old or its children. When no box layout holds
// old, or make is empty or returns null, old stays and is returned; a null old comes back as null.
QWidget* remadeInPlace(QWidget* old, const std::function<QWidget*(QWidget* parent)>& make) {
  QWidget* parent = old != nullptr ? old->parentWidget() : nullptr;
  // The part may stand in a layout nested in the parent's.
  std::function<QBoxLayout*(QLayout*)> holder = [&](QLayout* within) -> QBoxLayout* {
    if (within == nullptr) return nullptr;
    // indexOf finds direct members only, hence the search through nested layouts. A layout of
    // another kind, such as a grid, fails the cast.
    if (within->indexOf(old) >= 0) return qobject_cast<QBoxLayout*>(within);
    for (int i = 0; i < within->count(); ++i)
      if (QBoxLayout* found = holder(within->itemAt(i)->layout())) return found;
    return nullptr;
  };
  QBoxLayout* layout = holder(parent != nullptr ? parent->layout() : nullptr);
  if (layout == nullptr || !make) return old;
  // Position, alignment and stretch are lost once takeAt removes the item, so they are read first.
  const int index = layout->indexOf(old);
  const Qt::Alignment alignment = layout->itemAt(index)->alignment();
  const int stretch = layout->stretch(index);
  QWidget* made = make(parent);
  if (made == nullptr) return old;
  if (old->testAttribute(Qt::WA_SetFont)) made->setFont(old->font());
  // takeAt hands the layout item to the caller, and deleting it leaves the widget alive; old is
  // still read below.
  delete layout->takeAt(index);
  layout->insertWidget(index, made, stretch, alignment);
  made->setVisible(!old->isHidden());
  delete old;
  return made;
}

}  // namespace Tessaria::AccountViews
