// A round button that shows one symbol of the icon set (close, back, account, settings), with a
// hover and a pressed tint. The tooltip and accessible name carry its already localised title.
#pragma once

#include <QAbstractButton>
#include <string>
#include <string_view>

namespace Tessaria::UI {

class IconButton : public QAbstractButton {
 public:
  IconButton(std::string_view symbol, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSymbol(std::string_view symbol);
  // Filled with the accent colour, as the primary action of its area.
  void setProminent(bool prominent);

  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::string symbol_;
  bool prominent_ = false;
  bool hovering_ = false;
};

}  // namespace Tessaria::UI
