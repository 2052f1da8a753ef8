/*
 * Draws and lays out the floating controls of the placement screen: a plate with the edit mode,
 * supports and confirm buttons, and beside it a pad of movement keys around a rotate key. Clicks
 * leave through the callbacks, and what the buttons show comes back through refresh(), which
 * stores the state, sets texts and enabled flags, then restyles and places everything. Positions
 * are computed by hand in place() instead of by a Qt layout, and sizeHint() repeats the same
 * arithmetic, so the two have to change together. Palette changes restyle, resizes place again.
 */
#include "worlds/views/placement_controls.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>

#include "localization/views/ui_text.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using D = PlacementMoveDirection;

// Inner margin of a plate at the sides, and all round for the pad; the actions plate uses 8 at its
// top and bottom.
constexpr int padding = 12;
constexpr int spacing = 12;

// A rounded plate of the thin material behind a group of controls.
class Plate : public QWidget {
 public:
  Plate(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = UI::isDarkPalette(palette());
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.82);
    QColor line = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    line.setAlphaF(dark ? 0.12 : 0.08);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    // The half-pixel inset centres the one-pixel outline on the edge pixels; on the bare rectangle
    // half of it would fall outside the widget and be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  qreal radius_;
};

// Up and down share one grey, while the four horizontal directions each have their own colour.
QColor directionColour(D direction) {
  switch (direction) {
    case D::forward: return {0, 122, 255};
    case D::backward: return {52, 199, 89};
    case D::left: return {175, 82, 222};
    case D::right: return {255, 149, 0};
    case D::up:
    case D::down: return {142, 142, 147};
  }
  // Reached just for a value outside the enumeration; the result is an invalid colour.
  return {};
}

// The round-cornered rotate key in the accent colour.
class RotateButton : public QAbstractButton {
 public:
  explicit RotateButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
  // The same 44 × 36 that place() gives each key of the pad.
  QSize sizeHint() const override { return {44, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
    const UI::ButtonColours colours = UI::buttonColours(
        UI::buttonLook(UI::ButtonStyle::prominent, colors), isEnabled(), isDown(), false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The 20 × 20 symbol box is centred in the key: at 44 × 36 it starts at 12, 8.
    UI::paintSymbol(painter, QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), "rotate.right", colours.text);
  }
};

// Filled with `tint`; disabled, the kit's quiet look (a paler tint still reads as pressable).
void styleTinted(QPushButton* button, const QColor& tint, const UI::UiColors& colors) {
  button->setStyleSheet(UI::buttonStyleSheet(UI::ButtonStyle::tinted, colors, tint));
}

}  // namespace

// Reports on pressed and released instead of clicked, so holding the button gives one true at the
// start and one false at the end. Both lambdas keep their own copy of `report` and call it
// untested, so it must hold a callable.
MoveButton::MoveButton(PlacementMoveDirection direction, std::string_view symbol, QColor fill,
                       std::function<void(PlacementMoveDirection, bool)> report, QWidget* parent)
    : QAbstractButton(parent), direction_(direction), symbol_(symbol), fill_(fill) {
  setCursor(Qt::PointingHandCursor);
  // Taking the focus on a click would move it away from the widget that has it, and
  // MovementKeyCapture lets go of its held keys whenever the focus moves.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::pressed, this, [this, report] { report(direction_, true); });
  connect(this, &QAbstractButton::released, this, [this, report] { report(direction_, false); });
}

// Colours are looked up at each paint from the current palette, so this button needs no part in
// restyle().
void MoveButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const UI::ButtonColours colours = UI::buttonColours(
      UI::buttonLook(UI::ButtonStyle::tinted, colors, fill_), isEnabled(), isDown(), false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.fill);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  UI::paintSymbol(painter, QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), symbol_, colours.text);
}

PlacementControls::PlacementControls(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  // Every child gets a Qt parent, which deletes it; the member pointers and moves_ merely refer to
  // them.
  actions_ = new Plate(16, this);
  pad_ = new Plate(18, this);
  placeMode_ = new QPushButton(actions_);
  carveMode_ = new QPushButton(actions_);
  for (QPushButton* segment : {placeMode_, carveMode_}) {
    segment->setCheckable(true);
    segment->setFocusPolicy(Qt::NoFocus);
  }
  connect(placeMode_, &QPushButton::clicked, this, [this] {
    // Qt has already toggled a checkable button when clicked arrives. Setting it back to the
    // stored mode keeps the display unchanged until refresh() brings a new mode. For example, a
    // click on carve while placing checks it, this handler's twin unchecks it, and it is checked
    // again once the state says remove.
    placeMode_->setChecked(state_.mode == WorldEditMode::place);
    if (callbacks_.chooseEditMode) callbacks_.chooseEditMode(WorldEditMode::place);
  });
  connect(carveMode_, &QPushButton::clicked, this, [this] {
    carveMode_->setChecked(state_.mode == WorldEditMode::remove);
    if (callbacks_.chooseEditMode) callbacks_.chooseEditMode(WorldEditMode::remove);
  });
  supports_ = new QPushButton(actions_);
  supports_->setMinimumWidth(150);
  supports_->setFocusPolicy(Qt::NoFocus);
  connect(supports_, &QPushButton::clicked, this, [this] {
    if (callbacks_.toggleSupports) callbacks_.toggleSupports();
  });
  setInWorld_ = new QPushButton(actions_);
  setInWorld_->setMinimumWidth(190);
  setInWorld_->setFocusPolicy(Qt::NoFocus);
  connect(setInWorld_, &QPushButton::clicked, this, [this] {
    if (callbacks_.setInWorld) callbacks_.setInWorld();
  });
  // The callback is tested at each press, so a missing one simply makes the keys do nothing.
  const auto report = [this](D direction, bool pressed) {
    if (callbacks_.move) callbacks_.move(direction, pressed);
  };
  // The order here does not affect positions, as place() looks each key up by direction. It does
  // need all six to be present.
  const std::pair<D, std::string_view> keys[] = {
      {D::up, "arrow.up.to.line.compact"}, {D::down, "arrow.down.to.line.compact"}, {D::forward, "arrow.up"},
      {D::left, "arrow.left"},            {D::right, "arrow.right"},             {D::backward, "arrow.down"}};
  for (const auto& [direction, symbol] : keys) {
    moves_.push_back(new MoveButton(direction, symbol, directionColour(direction), report, pad_));
  }
  rotate_ = new RotateButton(pad_);
  rotate_->setFocusPolicy(Qt::NoFocus);
  connect(rotate_, &QAbstractButton::clicked, this, [this] {
    if (callbacks_.rotate) callbacks_.rotate();
  });
  // Has to come last: it runs refresh() and place(), which touch every button created above. It
  // also gives the controls their first texts, size and colours.
  setTexts("en");
}

// Null when no key has the direction. place() uses the result unchecked, relying on the
// constructor having made a key for each direction.
MoveButton* PlacementControls::moveButton(PlacementMoveDirection direction) const {
  for (MoveButton* button : moves_) {
    if (button->direction() == direction) return button;
  }
  return nullptr;
}

void PlacementControls::setTexts(std::string_view code) {
  // Kept because refresh() needs the language again: the confirm button's text changes with the
  // mode, not just with the language.
  languageCode_ = code;
  placeMode_->setText(UI::localized("worldPreview.bedrock.place", code));
  carveMode_->setText(UI::localized("worldPreview.bedrock.remove", code));
  placeMode_->setAccessibleDescription(UI::localized("worldPreview.editMode", code));
  carveMode_->setAccessibleDescription(UI::localized("worldPreview.editMode", code));
  supports_->setText(UI::localized("worldPreview.supports", code));
  for (MoveButton* button : moves_) {
    const QString label = UI::localized(
        "worldPreview.move." + std::string(placementMoveDirectionRawValue(button->direction())), code);
    button->setAccessibleName(label);
    button->setToolTip(label);
  }
  rotate_->setAccessibleName(UI::localized("worldPreview.rotate", code));
  rotate_->setToolTip(rotate_->accessibleName());
  // Sets the confirm button's text in the new language and places everything again, since other
  // texts mean other button widths.
  refresh(state_);
}

// The order matters: restyle() picks icon colours by isEnabled(), so the flags are set before it,
// and place() measures size hints, so texts, icons and style sheets must be final by then.
void PlacementControls::refresh(const State& state) {
  state_ = state;
  const bool carving = state.mode == WorldEditMode::remove;
  placeMode_->setChecked(!carving);
  carveMode_->setChecked(carving);
  placeMode_->setEnabled(!state.busy);
  carveMode_->setEnabled(!state.busy);
  // Supports cannot be toggled while carving, even when nothing is busy.
  supports_->setEnabled(!state.busy && !carving);
  // `busy` is not consulted here; canSetInWorld alone decides.
  setInWorld_->setEnabled(state.canSetInWorld);
  setInWorld_->setText(UI::localized(carving ? "worldPreview.bedrock.remove" : "worldPreview.placeModel", languageCode_));
  for (MoveButton* button : moves_) button->setEnabled(!state.busy);
  rotate_->setEnabled(!state.busy);
  restyle();
  place();
}

// Style sheets and icons have their colours baked in, unlike the painted keys, so they must be
// rebuilt when the mode, an enabled flag or the palette changes.
void PlacementControls::restyle() {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const bool carving = state_.mode == WorldEditMode::remove;
  // Grey marks supports as switched off; the button can still be pressed.
  styleTinted(supports_, state_.supportsEnabled ? colors.warning : QColor(142, 142, 147), colors);
  styleTinted(setInWorld_, carving ? colors.danger : colors.success, colors);
  // The symbols in the title's colour, which fades with the button.
  const UI::ButtonLook look = UI::buttonLook(UI::ButtonStyle::tinted, colors, colors.success);
  const auto symbolColour = [&](const QPushButton* button) {
    return button->isEnabled() ? look.normal.text : look.disabled.text;
  };
  supports_->setIcon(UI::symbolIcon("building.columns", symbolColour(supports_), 18));
  setInWorld_->setIcon(UI::symbolIcon(carving ? "minus.circle" : "externaldrive.badge.plus", symbolColour(setInWorld_), 18));
  // Six colours fill seven places, as %5 serves both disabled rules. The border and the disabled
  // colours are written with their alpha, which a plain name() would drop.
  const QString segment = QString(
                              "QPushButton { border: 1px solid %1; padding: 5px 12px; color: %2; background: transparent; }"
                              " QPushButton:checked { background: %3; color: %4; }"
                              " QPushButton:disabled { color: %5; }"
                              " QPushButton:checked:disabled { background: %6; color: %5; }")
                              .arg(colors.cardBorder.name(QColor::HexArgb), colors.text.name(),
                                   colors.accent.name(), colors.accentText.name(),
                                   look.disabled.text.name(QColor::HexArgb),
                                   look.disabled.fill.name(QColor::HexArgb));
  // Each half rounds its outer corners and stays square where the two meet, so they read as one
  // switch.
  placeMode_->setStyleSheet(segment + " QPushButton { border-top-left-radius: 7px; border-bottom-left-radius: 7px; }");
  carveMode_->setStyleSheet(segment + " QPushButton { border-top-right-radius: 7px; border-bottom-right-radius: 7px; }");
}

void PlacementControls::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours alone change here, so there is no need to place the buttons again.
  if (event->type() == QEvent::PaletteChange) restyle();
}

// Depends on column_, the arrangement that place() chose last, so the hint changes when the
// buttons switch between row and column.
QSize PlacementControls::sizeHint() const {
  const QSize segments(placeMode_->sizeHint().width() + carveMode_->sizeHint().width(),
                       std::max(placeMode_->sizeHint().height(), carveMode_->sizeHint().height()));
  // The size hint ignores setMinimumWidth(), so it is raised to the minimum by hand: at least 150
  // here and 190 for the confirm button.
  const QSize a = supports_->sizeHint().expandedTo(supports_->minimumSize());
  const QSize b = setInWorld_->sizeHint().expandedTo(setInWorld_->minimumSize());
  const int rowWidth = a.width() + spacing + b.width();
  const int rowHeight = std::max(a.height(), b.height());
  const int colWidth = std::max(a.width(), b.width());
  const int colHeight = a.height() + spacing + b.height();
  // Margins, the up/down column, a gap and three keys with 8 between them: 24 + 44 + 12 + 132 + 16
  // = 228. The height is 24 + 108 + 16 = 148.
  const int padWidth = 2 * padding + 44 + spacing + 3 * 44 + 2 * 8;
  const int padHeight = 2 * padding + 3 * 36 + 2 * 8;
  const int actionsWidth = 2 * padding + std::max(segments.width(), column_ ? colWidth : rowWidth);
  const int actionsHeight = 2 * 8 + segments.height() + spacing + (column_ ? colHeight : rowHeight);
  return {actionsWidth + spacing + padWidth, std::max(actionsHeight, padHeight)};
}

void PlacementControls::resizeEvent(QResizeEvent*) { place(); }

// Measures the buttons, chooses row or column, then sets both plates and their children. The
// children's coordinates are relative to their plate, so they do not depend on where the plate
// lies.
void PlacementControls::place() {
  const int padWidth = 2 * padding + 44 + spacing + 3 * 44 + 2 * 8;
  const int padHeight = 2 * padding + 3 * 36 + 2 * 8;
  const QSize a = supports_->sizeHint().expandedTo(supports_->minimumSize());
  const QSize b = setInWorld_->sizeHint().expandedTo(setInWorld_->minimumSize());
  // The buttons in a row when that fits beside the pad, else in a column.
  const int rowWidth = a.width() + spacing + b.width();
  // With both buttons at their minimum widths the row takes 150 + 12 + 190 = 352. The pad, the gap
  // and the margins take 228 + 12 + 24 = 264, so the row is used from a width of 616 and the
  // column below it.
  const bool column = width() - padWidth - spacing - 2 * padding < rowWidth;
  // The parent layout is told about the new size hint just when the arrangement flips; doing so on
  // every resize would make it lay out again for nothing.
  if (column != column_) {
    column_ = column;
    updateGeometry();
  }
  const int segmentHeight = std::max(placeMode_->sizeHint().height(), carveMode_->sizeHint().height());
  const int segmentWidth = placeMode_->sizeHint().width() + carveMode_->sizeHint().width();
  const int buttonsWidth = column ? std::max(a.width(), b.width()) : rowWidth;
  const int buttonsHeight = column ? a.height() + spacing + b.height() : std::max(a.height(), b.height());
  const int actionsWidth = 2 * padding + std::max(segmentWidth, buttonsWidth);
  const int actionsHeight = 2 * 8 + segmentHeight + spacing + buttonsHeight;
  const int totalHeight = std::max(actionsHeight, padHeight);
  // The plates sit at the right edge. When the widget is too narrow, the clamp keeps the left side
  // visible and lets the pad run over on the right.
  const int x0 = std::max(width() - (actionsWidth + spacing + padWidth), 0);
  // totalHeight cancels out, leaving height() - actionsHeight: the plate rests on the bottom edge,
  // level with the pad.
  actions_->setGeometry(x0, totalHeight - actionsHeight + (height() - totalHeight), actionsWidth, actionsHeight);
  pad_->setGeometry(x0 + actionsWidth + spacing, height() - padHeight, padWidth, padHeight);
  const int segmentX = (actionsWidth - segmentWidth) / 2;
  placeMode_->setGeometry(segmentX, 8, placeMode_->sizeHint().width(), segmentHeight);
  carveMode_->setGeometry(segmentX + placeMode_->sizeHint().width(), 8, carveMode_->sizeHint().width(), segmentHeight);
  const int y = 8 + segmentHeight + spacing;
  if (column) {
    // Stacked, both buttons take the wider one's width so that their edges line up.
    const int w = std::max(a.width(), b.width());
    supports_->setGeometry((actionsWidth - w) / 2, y, w, a.height());
    setInWorld_->setGeometry((actionsWidth - w) / 2, y + a.height() + spacing, w, b.height());
  } else {
    const int x = (actionsWidth - rowWidth) / 2;
    supports_->setGeometry(x, y, a.width(), a.height());
    setInWorld_->setGeometry(x + a.width() + spacing, y, b.width(), b.height());
  }
  // The pad: up over down in the first column, then forward, left-rotate-right and backward.
  const auto key = [this](D direction) { return moveButton(direction); };
  const int rowY = padding;
  // Counted from the bottom, so up and down line up with the two lower rows of the other keys:
  // with a pad 148 high, up is at 56 and down at 100.
  key(D::up)->setGeometry(padding, padHeight - padding - 2 * 36 - 8, 44, 36);
  key(D::down)->setGeometry(padding, padHeight - padding - 36, 44, 36);
  // The three columns start at 68, 120 and 172; the last key ends at 216, which leaves the margin
  // of 12 inside the width of 228.
  const int cx = padding + 44 + spacing;
  key(D::forward)->setGeometry(cx + 44 + 8, rowY, 44, 36);
  key(D::left)->setGeometry(cx, rowY + 36 + 8, 44, 36);
  rotate_->setGeometry(cx + 44 + 8, rowY + 36 + 8, 44, 36);
  key(D::right)->setGeometry(cx + 2 * (44 + 8), rowY + 36 + 8, 44, 36);
  key(D::backward)->setGeometry(cx + 44 + 8, rowY + 2 * (36 + 8), 44, 36);
}

}  // namespace Tessaria
