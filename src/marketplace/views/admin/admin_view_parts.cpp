/*
 * Builds the small widgets the administrators' screens are put together from. The text helpers
 * start from plainLabel(), so the plain format is set before any font or colour. Symbols pass
 * through symbolIcon(), which swaps in a related name and then a clock if the icon set has
 * neither. PressableFrame runs one callback from its own mouse release, from the filtered events
 * of its parts, or from the keyboard. coverTile() returns at once with a placeholder and repaints
 * the same label when the loader answers.
 */
#include "marketplace/views/admin/admin_view_parts.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::AdminViewParts {

using MarketplaceAdmin::Tint;

QString localized(std::string_view key, std::string_view language,
                  const std::vector<FormatArgument>& arguments) {
  return qs(localizedString(key, arguments, language));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QHBoxLayout* captionedValueRow(const QString& caption, QLabel* value, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->setContentsMargins(0, 3, 0, 3);
  auto* label = plainLabel(caption, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  // The fixed width lines up the values of successive rows in one column.
  label->setFixedWidth(120);
  row->addWidget(label, 0, Qt::AlignTop);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(value, 1);
  return row;
}

// The named tints are the same in light and dark; `secondary` alone follows the palette, by
// leaving the switch for the return below it.
QColor tintColor(MarketplaceAdmin::Tint tint, const QPalette& palette) {
  switch (tint) {
    case Tint::blue:
      return QColor(0x2F, 0x7B, 0xF6);
    case Tint::orange:
      return QColor(0xF0, 0x8A, 0x24);
    case Tint::red:
      return QColor(0xE0, 0x3E, 0x3E);
    case Tint::purple:
      return QColor(0x9B, 0x5D, 0xE5);
    case Tint::green:
      return QColor(0x2E, 0xA0, 0x5A);
    case Tint::teal:
      return QColor(0x1F, 0xA3, 0xA8);
    case Tint::indigo:
      return QColor(0x5B, 0x5F, 0xE0);
    case Tint::yellow:
      return QColor(0xD4, 0xA0, 0x17);
    case Tint::secondary:
      break;
  }
  return UI::uiColors(UI::isDarkPalette(palette)).secondaryText;
}

QLabel* chip(const QString& text, QColor color) {
  auto* label = plainLabel(text);
  QColor fill = color;
  fill.setAlphaF(0.14F);
  // The fill is the text colour at 14% opacity. It is written as HexArgb because the default
  // name() drops the alpha and would give a solid background that hides the text.
  label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px;"
                     " font-weight: bold; font-size: 11px; }")
          .arg(color.name(), fill.name(QColor::HexArgb)));
  return label;
}

QLabel* headingLabel(const QString& text) {
  auto* label = plainLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* secondaryLabel(const QString& text) {
  auto* label = plainLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

namespace {

// The moderation symbols the icon set draws under another name.
std::string_view drawnSymbol(std::string_view symbol) {
  static constexpr std::pair<std::string_view, std::string_view> relatives[] = {
      {"plus.app", "plus"},
      {"envelope.badge.shield.half.filled", "envelope"},
      {"flag.slash", "flag"},
      {"checkmark.seal", "checkmark.circle"},
      {"lock", "shield"},
      {"person.badge.key", "person.crop.circle"},
      {"person.crop.circle.badge.checkmark", "person.crop.circle"},
      {"scope", "person.crop.circle"},
      {"link", "arrow.up.right.square"},
      {"list.bullet.rectangle", "doc"},
  };
  // Names match whole, so "lock" draws as "shield" while "lock.open" would pass through unchanged.
  // The result views either a literal or the caller's own text, so it must not outlive the
  // argument.
  for (const auto& [name, relative] : relatives)
    if (name == symbol) return relative;
  return symbol;
}

}  // namespace

QIcon symbolIcon(std::string_view symbol, QColor color, int side) {
  QIcon icon = UI::symbolIcon(drawnSymbol(symbol), color, side);
  // A name without a picture still gets a visible icon, so rows keep their symbol column.
  if (icon.isNull()) icon = UI::symbolIcon("clock", color, side);
  return icon;
}

// Adding `text` to the layout makes the new box its parent. The box itself has no parent yet, so
// the caller has to put it into a layout or delete it.
QWidget* symbolBeside(std::string_view symbol, QColor color, int side, QLabel* text, int spacing) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  auto* icon = new QLabel;
  icon->setPixmap(symbolIcon(symbol, color, side).pixmap(side, side));
  layout->addWidget(icon);
  layout->addWidget(text);
  // As wide as its symbol and text: left in a column, side by side in a row.
  box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  return box;
}

QLabel* symbolTile(std::string_view symbol, QColor color, int side, int iconSide) {
  auto* tile = new QLabel;
  tile->setFixedSize(side, side);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(symbolIcon(symbol, color, iconSide).pixmap(iconSide, iconSide));
  QColor fill = color;
  fill.setAlphaF(0.13F);
  // The corner radius is a whole-number quarter of the side: a 42-pixel tile gets 10, a 34-pixel
  // tile gets 8.
  tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                          .arg(fill.name(QColor::HexArgb))
                          .arg(side / 4));
  return tile;
}

// The style selects the frame by its object name, which keeps the border and fill off frames
// nested in the card; renaming the card afterwards would lose its look. Callers cast
// card->layout() to QVBoxLayout, so the layout's type is part of the contract. Fill and border are
// the window text colour at low opacity, which darkens a light theme and lightens a dark one.
QFrame* moderationCard(const QString& name, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  const QColor text = card->palette().color(QPalette::WindowText);
  QColor fill = text;
  fill.setAlphaF(0.045F);
  QColor border = text;
  border.setAlphaF(0.075F);
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3;"
                                     " border-radius: 14px; }")
                          .arg(name, fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(10);
  return card;
}

QString dateTimeText(SessionTime time, std::string_view languageCode) {
  return QString::fromStdString(formattedDate(time, true, languageCode));
}

QString dateText(SessionTime time, std::string_view languageCode) {
  return QString::fromStdString(formattedDate(time, false, languageCode));
}

PressableFrame::PressableFrame(std::function<void()> activate, QWidget* parent)
    : QFrame(parent), activate_(std::move(activate)) {
  // Strong focus takes Tab as well as clicks; without it keyPressEvent() would not be reached from
  // the keyboard.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

// A press that is dragged off the frame and released outside does nothing. The base handler still
// runs after the callback, so the callback must not delete this frame directly; it should queue
// work that might. The callback is called unchecked and must not be empty.
void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    activate_();
  QFrame::mouseReleaseEvent(event);
}

// The part has to be a widget, since eventFilter() casts what it watches to QWidget.
void PressableFrame::pressedThrough(QWidget* part) { part->installEventFilter(this); }

bool PressableFrame::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    // The cast holds because the type was narrowed to the two mouse button events just above.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* part = static_cast<QWidget*>(watched);
    // A click is a release inside the part, close to where the press went down. With a drag
    // distance of 10, a press at (100, 100) released at (104, 103) has moved 4 + 3 = 7 and
    // activates; one released at (108, 105) has moved 13 and counts as a drag. Global positions
    // keep the two points comparable even if the part moves between them.
    if (mouse->button() == Qt::LeftButton && type == QEvent::MouseButtonPress) {
      pressedAt_ = mouse->globalPosition();
    } else if (mouse->button() == Qt::LeftButton &&
               part->rect().contains(mouse->position().toPoint()) &&
               (mouse->globalPosition() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
      activate_();
    }
  }
  // The part goes on with the press as it would (a drag selects).
  return QFrame::eventFilter(watched, event);
}

// Handled keys return without the base call, which would pass them on to the parent; other keys
// take that way.
void PressableFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    activate_();
    return;
  }
  QFrame::keyPressEvent(event);
}

// Plain format shows markup in a model's title or a user's name as typed. The Cancel button also
// gives Escape something to press, so leaving the box that way does not confirm.
bool askWithMessageBox(QWidget* parent, const QString& title, const QString& message,
                       const QString& confirm, bool destructive) {
  auto* box = new QMessageBox(parent);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(message);
  box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
  auto* yes =
      box->addButton(confirm, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  return UI::askedYes(box, yes);
}

// Deletes at once rather than later, so it must not run from a signal of a widget inside the
// layout. A nested layout is its own item: it is emptied first, then freed by the `delete item`
// below. For spacers and nested layouts widget() is null, and deleting null does nothing. The
// outer layout stays, empty and reusable.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (item->layout()) clearLayout(item->layout());
    delete item->widget();
    delete item;
  }
}

QLabel* coverTile(const CoverLoader& load, const std::string& token, const MarketplaceModel& model,
                  int side, int radius, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(side, side);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  // Aspect-filled and centred in the rounded square, as the scheme shows a cover (a render's pale
  // backdrop gives way in the dark to a faint tile of its own); the scheme's placeholder until the
  // cover is in.
  const auto show = [side, radius](QLabel& target, const QImage* cover) {
    const bool dark = UI::isDarkPalette(target.palette());
    target.setPixmap(UI::ModelCards::coverSquare(QSizeF(side, side), cover, target.devicePixelRatioF(),
                                                 UI::ModelCards::CoverFit::fill,
                                                 UI::withAlpha(UI::uiColors(dark).text, 0.06), radius, dark));
  };
  // The placeholder goes in before the loader is called; in the other order, a loader that answers
  // at once would have its cover painted over.
  show(*label, nullptr);
  if (!load) return label;
  load(model, token, [label = QPointer(label), show](const QImage& image) {
    // The label may be gone by the time the cover arrives, and the QPointer is then null. A null
    // image keeps the placeholder and leaves "coverLoaded" unset.
    if (!label || image.isNull()) return;
    show(*label, &image);
    label->setProperty("coverLoaded", true);
  });
  return label;
}

}  // namespace Tessaria::AdminViewParts
