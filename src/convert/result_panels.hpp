// The panels under the Convert tab's "Next step": the model panels with the large-file warning
// and the row that starts the setup page, the bundle and CAD notes, the unsupported-file panel
// and the empty state, plus the large-file warning the setup pages show and the move hint over
// 3D previews. They hold only what they are given and hand their one action to the caller.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "convert/upload_rules.hpp"

namespace tessaria::convert {

// The warning for a file over 100 MiB.
QWidget* makeLargeFileWarning(std::string_view languageCode, QWidget* parent);

// The panel of a selection (the empty state without one). `onContinue` is the start action of
// the model panels.
QWidget* makeResultPanel(const std::optional<UploadSelection>& selection,
                         std::string_view languageCode, std::function<void()> onContinue,
                         QWidget* parent);

// The move hint over an interactive 3D preview: the hand and "preview.interactionHint" on a
// translucent capsule, centred 12 below the preview's top edge and at least 12 from its sides.
// Every pointer event passes through to the preview. It shows until the user first drags the
// preview by a point or more or zooms it (wheel or pinch), and again when the host asks for it,
// for instance at the start of a new build. Made with the preview as its parent.
class PreviewInteractionHint : public QWidget {
 public:
  PreviewInteractionHint(std::string_view languageCode, QWidget* preview);

  bool isShown() const { return shown_; }
  void setShown(bool shown);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QString text_;
  bool shown_ = true;
  std::optional<QPointF> pressedAt_;
};

}  // namespace tessaria::convert
