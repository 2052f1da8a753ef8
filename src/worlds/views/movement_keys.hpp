// The keyboard movement of the placement screen: W, A, S, D or the arrow keys move the model
// across, the space bar up and C down. Letters go by their place on the keyboard where the window
// system tells it (so that another layout keeps the same hand position), else by the key's
// meaning. The keys are taken only while the screen, or its 3D pane, has the focus and no text
// field of it does, and only in the screen's own window; a held key's auto-repeat is dropped, so
// a press and a release each report once. A held key is released when the screen or its window
// hides (a minimise too), the window is deactivated or the focus moves, as no release
// of the key comes then.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "worlds/placement/placement_rules.hpp"

class QKeyEvent;

namespace Tessaria {

// The direction of a key (a Qt::Key), or none. `scanCode` is the evdev key code plus 8 as X11 and
// Wayland report it, 0 when unknown; a known code decides for the letters.
std::optional<PlacementMoveDirection> movementDirection(int key, std::uint32_t scanCode = 0) noexcept;

class MovementKeyCapture : public QObject {
 public:
  // Reports (direction, pressed) for the movement keys that reach `screen`.
  MovementKeyCapture(QWidget* screen, std::function<void(PlacementMoveDirection, bool)> onDirectionChange);
  ~MovementKeyCapture() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether a key event now belongs to the screen: its window is active, no dialog is open over
  // it, and the focus lies on the screen or inside it but not on a text field.
  bool screenHasKeys() const;
  // Reports the release of every key held down.
  void releaseHeld();

  QPointer<QWidget> screen_;
  std::function<void(PlacementMoveDirection, bool)> onDirectionChange_;
  std::set<PlacementMoveDirection> held_;
};

}  // namespace Tessaria
