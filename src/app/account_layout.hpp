// The frame of the account screen: a scrolling column whose header row holds a round back button
// (labelled for accessibility only) and the screen's large title, then the screen's content.
// Texts come translated from the screen.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace Tessaria {
namespace UI {
class IconButton;
}

class AccountLayout : public QWidget {
 public:
  explicit AccountLayout(std::function<void()> goBack, QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& backTitle);
  QVBoxLayout* contentLayout() const { return content_; }
  UI::IconButton* backButton() const { return back_; }

 private:
  UI::IconButton* back_;
  QLabel* title_;
  QVBoxLayout* content_;
};

}  // namespace Tessaria
