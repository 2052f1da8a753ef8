// Fixed arrangements that screens of other areas fill with their own widgets: the detail page of
// a saved model (header, a preview that takes the height left, actions), the world screen
// (header, a list of choices at most a third of the height, preview, footer) and the cover
// capture dialog (title with a close button, a square preview, an error line, the capture
// button). The frames take ownership of the widgets they are given.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Tessaria::UI {

class CloseButton;

class ModelDetailFrame : public QWidget {
 public:
  ModelDetailFrame(QWidget* header, QWidget* preview, QWidget* actions, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QWidget* header_;
  QWidget* preview_;
  QWidget* actions_;
};

class WorldPreviewFrame : public QWidget {
 public:
  // Without choices (`empty`), the selection and the footer are left out.
  WorldPreviewFrame(QWidget* header, QWidget* selection, QWidget* preview, QWidget* footer,
                    QWidget* parent = nullptr);
  void setEmpty(bool empty);
  // Whether the list of choices scrolls inside its area now.
  bool selectionScrolls() const { return scrolls_; }
  QRect selectionArea() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QWidget* header_;
  QScrollArea* selection_;
  QWidget* preview_;
  QWidget* footer_;
  bool empty_ = false;
  bool scrolls_ = false;
};

class CoverSnapshotFrame : public QWidget {
 public:
  CoverSnapshotFrame(QWidget* preview, std::function<void()> capture, std::function<void()> close,
                     QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& closeTitle, const QString& captureTitle);
  // None hides the error line.
  void setErrorMessage(const std::optional<QString>& message);
  // While the preview is being built the capture button cannot be pressed.
  void setBuildingPreview(bool building);
  QPushButton* captureButton() const { return capture_; }
  CloseButton* closeButton() const { return close_; }
  QWidget* preview() const { return preview_; }

 private:
  QLabel* title_;
  CloseButton* close_;
  QWidget* previewArea_;
  QWidget* preview_;
  QLabel* error_;
  QPushButton* capture_;
};

}  // namespace Tessaria::UI
