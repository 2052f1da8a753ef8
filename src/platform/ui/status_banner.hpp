// The status banner: a message as a warning, a success or an error, in a tinted, rounded box
// with its symbol. The desktop style stands in panels, the inline one inside forms, the gate's
// one on the dark sign-in page. Long messages wrap and the banner grows in height. One that
// comes and goes by itself floats over its screen instead of taking room in it. Holds no state
// of its own beyond what it is told to show.
#pragma once

#include <QWidget>
#include <string>

namespace Tessaria::UI {

class StatusBanner : public QWidget {
 public:
  enum class Kind { warning, success, error };
  enum class Style { desktop, inlined, gate };

  explicit StatusBanner(QWidget* parent = nullptr, Style style = Style::desktop);

  // Floats the banner over its parent, centred near the parent's bottom edge, outside every
  // layout and letting clicks through to what lies under it: a banner that comes and goes then
  // moves nothing under the pointer. It paints on an opaque ground of the window's colour.
  void floatAtBottom();
  bool isFloating() const { return floating_; }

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Metrics {
    int spacing, paddingX, paddingY, symbol;
    qreal radius, fill, stroke;
    bool symbolAtTop;
  };
  const Metrics& metrics() const;
  QFont messageFont() const;
  QRect textRect(int width) const;
  // A floating banner's place over its parent.
  void place();

  Style style_;
  bool floating_ = false;
  QString message_;
  Kind kind_ = Kind::warning;
};

}  // namespace Tessaria::UI
