// The status banner: a short warning or success message in a tinted, rounded strip with its
// symbol. Holds no state of its own beyond what it is told to show.
#pragma once

#include <QWidget>
#include <string>

namespace tessaria::ui {

class StatusBanner : public QWidget {
 public:
  enum class Kind { warning, success };

  explicit StatusBanner(QWidget* parent = nullptr);

  // The text is shown as given (already localised).
  void show(const std::string& message, Kind kind);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  Kind kind_ = Kind::warning;
};

}  // namespace tessaria::ui
