#include "worlds/views/movement_keys.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <utility>

namespace Tessaria {
namespace {

using D = PlacementMoveDirection;

// The X11 key codes (evdev + 8) of the letter keys at the places of W, A, S, D and C on a US
// keyboard.
std::optional<D> physicalLetter(std::uint32_t scanCode) noexcept {
  switch (scanCode) {
    case 25: return D::forward;
    case 38: return D::left;
    case 39: return D::backward;
    case 40: return D::right;
    case 54: return D::down;
    default: return std::nullopt;
  }
}

bool isLetterKey(int key) noexcept { return key >= Qt::Key_A && key <= Qt::Key_Z; }

bool windowSystemReportsPlaces() {
  const QString platform = QGuiApplication::platformName();
  return platform == "xcb" || platform.startsWith("wayland");
}

bool isTextField(const QWidget* widget) {
  if (widget == nullptr) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
    return true;
  }
  const auto* box = qobject_cast<const QComboBox*>(widget);
  return box != nullptr && box->isEditable();
}

}  // namespace

std::optional<PlacementMoveDirection> movementDirection(int key, std::uint32_t scanCode) noexcept {
  switch (key) {
    case Qt::Key_Up: return D::forward;
    case Qt::Key_Down: return D::backward;
    case Qt::Key_Left: return D::left;
    case Qt::Key_Right: return D::right;
    case Qt::Key_Space: return D::up;
    default: break;
  }
  if (scanCode != 0 && (isLetterKey(key) || physicalLetter(scanCode))) return physicalLetter(scanCode);
  switch (key) {
    case Qt::Key_W: return D::forward;
    case Qt::Key_S: return D::backward;
    case Qt::Key_A: return D::left;
    case Qt::Key_D: return D::right;
    case Qt::Key_C: return D::down;
    default: return std::nullopt;
  }
}

MovementKeyCapture::MovementKeyCapture(QWidget* screen,
                                       std::function<void(PlacementMoveDirection, bool)> onDirectionChange)
    : QObject(screen), screen_(screen), onDirectionChange_(std::move(onDirectionChange)) {
  qApp->installEventFilter(this);
  // A window that is no longer active gets no key release, nor does a widget that lost the focus:
  // the held keys are let go when the focus moves.
  connect(qApp, &QApplication::focusChanged, this, [this] {
    if (!held_.empty()) releaseHeld();
  });
}

void MovementKeyCapture::releaseHeld() {
  const std::set<PlacementMoveDirection> held = std::exchange(held_, {});
  if (!onDirectionChange_) return;
  for (const PlacementMoveDirection direction : held) onDirectionChange_(direction, false);
}

MovementKeyCapture::~MovementKeyCapture() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool MovementKeyCapture::screenHasKeys() const {
  if (screen_ == nullptr || !screen_->isVisible()) return false;
  QWidget* window = screen_->window();
  if (QApplication::activeWindow() != window) return false;
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) return false;
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || isTextField(focus)) return false;
  return focus == screen_ || screen_->isAncestorOf(focus);
}

bool MovementKeyCapture::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Hidden (a minimise too) or deactivated, the window hears no more of the held keys.
  if ((type == QEvent::Hide || type == QEvent::WindowDeactivate) && !held_.empty() && screen_ != nullptr &&
      (watched == screen_ || watched == screen_->window())) {
    releaseHeld();
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
  // Every key event passes the application's filter once per widget on its way (and once for the
  // window): only the one addressed to the focus widget counts.
  if (watched != QApplication::focusWidget()) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (!screenHasKeys()) return QObject::eventFilter(watched, event);
  const std::uint32_t scanCode = windowSystemReportsPlaces() ? key->nativeScanCode() : 0;
  const std::optional<PlacementMoveDirection> direction = movementDirection(key->key(), scanCode);
  if (!direction) return QObject::eventFilter(watched, event);
  // The repetition of a held key is the movement timer's, not the keyboard's.
  if (key->isAutoRepeat()) return true;
  const bool pressed = type == QEvent::KeyPress;
  if (pressed) {
    held_.insert(*direction);
  } else {
    held_.erase(*direction);
  }
  if (onDirectionChange_) onDirectionChange_(*direction, pressed);
  return true;
}

}  // namespace Tessaria
