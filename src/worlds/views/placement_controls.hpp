// The control panel over the bottom-trailing corner of the placement preview: place or carve, the
// support columns, the button that sets the model in the world, and the pad of press-and-hold
// movement buttons with the rotate button. The panel holds no state of its own: refresh() shows
// the view model's, and every press goes out through a callback.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "worlds/placement/placement_rules.hpp"

class QPushButton;

namespace Tessaria {

// A coloured key of the movement pad: reports a press when it goes down and a release when the
// pointer lets go (wherever that is).
class MoveButton : public QAbstractButton {
 public:
  MoveButton(PlacementMoveDirection direction, std::string_view symbol, QColor fill,
             std::function<void(PlacementMoveDirection, bool)> report, QWidget* parent = nullptr);
  PlacementMoveDirection direction() const { return direction_; }
  QSize sizeHint() const override { return {44, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PlacementMoveDirection direction_;
  std::string symbol_;
  QColor fill_;
};

class PlacementControls : public QWidget {
 public:
  struct Callbacks {
    std::function<void(WorldEditMode)> chooseEditMode;
    std::function<void()> toggleSupports;
    std::function<void()> setInWorld;
    std::function<void(PlacementMoveDirection, bool)> move;
    std::function<void()> rotate;
  };
  struct State {
    WorldEditMode mode = WorldEditMode::place;
    bool supportsEnabled = false;
    bool busy = false;
    bool canSetInWorld = false;
  };

  PlacementControls(Callbacks callbacks, QWidget* parent = nullptr);
  void setTexts(std::string_view languageCode);
  void refresh(const State& state);

  QPushButton* placeModeButton() const { return placeMode_; }
  QPushButton* carveModeButton() const { return carveMode_; }
  QPushButton* supportsButton() const { return supports_; }
  QPushButton* setInWorldButton() const { return setInWorld_; }
  MoveButton* moveButton(PlacementMoveDirection direction) const;
  QAbstractButton* rotateButton() const { return rotate_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  void restyle();

  Callbacks callbacks_;
  State state_;
  std::string languageCode_ = "en";
  QWidget* actions_;
  QWidget* pad_;
  QPushButton* placeMode_;
  QPushButton* carveMode_;
  QPushButton* supports_;
  QPushButton* setInWorld_;
  QAbstractButton* rotate_;
  std::vector<MoveButton*> moves_;
  bool column_ = false;
};

}  // namespace Tessaria
