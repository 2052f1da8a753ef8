// The move hint laid over interactive 3D previews (the Convert road's size step and STL page, the
// saved-model detail).
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

namespace Tessaria::UI {

// The move hint over an interactive 3D preview: the hand and `text` (the views pass
// "preview.interactionHint") on a translucent capsule, centred 12 below the preview's top edge
// and at least 12 from its sides. Every pointer event passes through to the preview. It shows
// until the user first drags the preview by a point or more or zooms it (wheel or pinch), and
// again when the host asks for it, for instance at the start of a new build. Made with the
// preview as its parent.
class PreviewInteractionHint : public QWidget {
 public:
  PreviewInteractionHint(const QString& text, QWidget* preview);

  bool isShown() const { return shown_; }
  void setShown(bool shown);
  // The width at the preview's left that a panel laid over it covers (0 for none): the capsule
  // centres in the rest, at least 12 from the panel.
  void setCoveredLeft(int width);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QString text_;
  bool shown_ = true;
  int coveredLeft_ = 0;
  std::optional<QPointF> pressedAt_;
};

}  // namespace Tessaria::UI
