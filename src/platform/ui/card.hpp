// A card: a rounded panel on the card material with a hairline border, holding other widgets in
// a vertical layout (setting cards, placeholders, result panels).
#pragma once

#include <QFrame>
#include <QVBoxLayout>

namespace Tessaria::UI {

class Card : public QFrame {
 public:
  explicit Card(QWidget* parent = nullptr);

  QVBoxLayout* contentLayout() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
};

}  // namespace Tessaria::UI
