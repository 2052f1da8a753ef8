// The circular loading indicator, with its title beside it when one is given (an empty title
// still counts as one), and the busy overlay built on it: while busy, the covered widget is
// disabled and the indicator stands centred over it on a rounded plate.
#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QTimer;

namespace Tessaria::UI {

class LoadingIndicator : public QWidget {
 public:
  // `side`: the spinner's diameter (the control size).
  explicit LoadingIndicator(std::optional<QString> title = std::nullopt, int side = 20,
                            QWidget* parent = nullptr);
  bool isLabelled() const { return title_ != nullptr; }
  // A new text for the title (nothing for an indicator made without one).
  void setTitle(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Spinner;
  Spinner* spinner_;
  QLabel* title_ = nullptr;
};

// Lays itself over `covered` (a child of the same parent, following its geometry).
class LoadingOverlay : public QWidget {
 public:
  explicit LoadingOverlay(QWidget* covered);
  void setBusy(bool busy, std::optional<QString> title = std::nullopt);
  bool isBusy() const { return busy_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  QWidget* covered_;
  LoadingIndicator* indicator_ = nullptr;
  bool busy_ = false;
};

}  // namespace Tessaria::UI
