// The frame of the signed-in window: the sidebar column, a divider and the tab content side by
// side, the settings panel at the trailing edge (beside the content in wide windows, floating
// over the dimmed, disabled content in narrow ones; a click on the dimming closes it), and the
// account button in the top trailing corner while the panel is closed. The measures are the
// rules of shell_layout.hpp; the window background is painted here.
#pragma once

#include <QWidget>
#include <functional>

namespace Tessaria {

class WindowLayout : public QWidget {
 public:
  // The widgets become children of the layout.
  WindowLayout(QWidget* sidebar, QWidget* content, QWidget* settings, QWidget* account,
               std::function<void()> closeSettings, QWidget* parent = nullptr);

  void setShowsSettings(bool shows);
  bool showsSettings() const { return showsSettings_; }
  // Whether the panel floats over the dimmed content now.
  bool panelFloats() const;
  QWidget* dimming() const { return dimming_; }
  // Told the window's width before each placement, so the sidebar can follow the compact rule.
  void setWidthObserver(std::function<void(double width)> observer) {
    widthObserver_ = std::move(observer);
  }

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QWidget* sidebar_;
  QWidget* divider_;
  QWidget* content_;
  QWidget* settings_;
  QWidget* account_;
  QWidget* dimming_;
  QWidget* panelEdge_;
  std::function<void()> closeSettings_;
  std::function<void(double)> widthObserver_;
  bool showsSettings_ = false;
};

}  // namespace Tessaria
