// The frame of a page that covers the whole window, sidebar included (a publisher profile, the
// world placement screen): a header with the capsule back button and the round close button,
// both running the page's dismissal, a divider, and the page's content in a scroll area with
// 16-point margins. The page is drawn on the window's background.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace Tessaria {
namespace UI {
class CloseButton;
class InlineBackButton;
}  // namespace UI

class OverlayPage : public QWidget {
 public:
  explicit OverlayPage(std::function<void()> dismiss, QWidget* parent = nullptr);

  void setTexts(const QString& backTitle, const QString& closeTitle);
  // The page's heading above its content.
  void setHeading(const QString& heading);
  // A screen that fills the page in place of the heading (it scrolls itself); none brings the
  // heading back. The previous body goes once control is back in the event loop.
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  QVBoxLayout* contentLayout() const { return content_; }
  // The width the content gets: the page's width less both margins, never negative.
  int contentWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UI::InlineBackButton* back_;
  UI::CloseButton* close_;
  QLabel* heading_;
  QVBoxLayout* content_;
  QWidget* body_ = nullptr;
};

}  // namespace Tessaria
