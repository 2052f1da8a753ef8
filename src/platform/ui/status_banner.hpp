// The status banner: a message as a warning, a success or an error, in a tinted, rounded box
// with its symbol. The desktop style stands in panels, the inline one inside forms, the gate's
// one on the dark sign-in page. Long messages wrap and the banner grows in height. Holds no
// state of its own beyond what it is told to show.
#pragma once

#include <QWidget>
#include <string>

namespace Tessaria::UI {

class StatusBanner : public QWidget {
 public:
  enum class Kind { warning, success, error };
  enum class Style { desktop, inlined, gate };

  explicit StatusBanner(QWidget* parent = nullptr, Style style = Style::desktop);

  // The text is shown as given (already localised).
  void show(const std::string& message, Kind kind);
  const QString& message() const { return message_; }
  Kind kind() const { return kind_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Metrics {
    int spacing, paddingX, paddingY, symbol;
    qreal radius, fill, stroke;
    bool symbolAtTop;
  };
  const Metrics& metrics() const;
  QFont messageFont() const;
  QRect textRect(int width) const;

  Style style_;
  QString message_;
  Kind kind_ = Kind::warning;
};

}  // namespace Tessaria::UI
