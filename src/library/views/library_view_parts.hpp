// A piece the library's screens share: a rounded translucent panel behind a group of controls.
#pragma once

#include <QWidget>

namespace tessaria::LibraryViews {

// A rounded rectangle of the card colour, a little translucent, with a fine outline.
class RoundedPanel : public QWidget {
 public:
  explicit RoundedPanel(double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
};

}  // namespace tessaria::LibraryViews
