// The small pieces the Convert road's views share: wrapped text labels in a few styles, the red
// text of a failure, the large page title and the back button that pops its page.
#pragma once

#include <QLabel>
#include <string_view>

namespace Tessaria::UI {
class InlineBackButton;
}

class QAbstractButton;

namespace Tessaria::Convert {

struct TextStyle {
  // The font's size relative to the default.
  double scale = 1.0;
  bool bold = false;
  bool secondary = false;
  bool centred = false;
};

// A label that wraps its text.
QLabel* textLabel(const QString& text, QWidget* parent, TextStyle style = {});
// A wrapped label in the danger colour.
QLabel* errorText(const QString& text, QWidget* parent);
// The title at the top of a pushed page.
QLabel* pageTitle(const QString& text, QWidget* parent);
// The text of a key for a button: an "&" shows as itself (Qt would take it for a shortcut mark).
QString buttonTitle(std::string_view key, std::string_view languageCode);
// Fills a button with the accent colour, its title in white (the prominent look).
void makeProminent(QAbstractButton* button);
// The back button of a pushed page: it pops `page` off its navigation stack.
UI::InlineBackButton* popButton(QWidget* page, std::string_view languageCode);

}  // namespace Tessaria::Convert
