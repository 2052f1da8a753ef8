// The cards of the settings panel and the screens beside it: a titled card around other
// widgets, a card that runs an action when clicked anywhere, and a card whose content opens
// below its title row. They localise nothing: callers pass finished texts. Each has a regular
// and a large variant.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

class QLabel;

namespace Tessaria::UI {

struct SettingsCardMetrics {
  int cardSpacing;
  int actionCardSpacing;
  int padding;
  qreal cornerRadius;
  int headerSpacing;
  int iconTile;
  qreal iconTileRadius;
  int actionCardMinimumHeight;
  int disclosedTopPadding;
  qreal titleScale;
};
const SettingsCardMetrics& settingsCardMetrics(bool large);

// The card colours the settings panel passes: the text colour at a low opacity.
QColor cardTint(const QPalette& palette, qreal opacity);

// The symbol on its tinted rounded tile.
class IconTile : public QWidget {
 public:
  IconTile(std::string_view symbol, bool large, QWidget* parent = nullptr);
  void setTint(const QColor& tint) { tint_ = tint; update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  bool large_;
  QColor tint_;
};

class SettingsCard : public QWidget {
 public:
  // An empty title or symbol leaves it out of the header; with neither there is no header.
  // Invalid colours take the panel's card tints (0.055 and 0.09).
  SettingsCard(const QString& title, std::string_view symbol, bool large,
               QWidget* parent = nullptr, QColor background = {}, QColor border = {});
  QVBoxLayout* contentLayout() const { return content_; }
  void setTitle(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool large_;
  QColor background_;
  QColor border_;
  QLabel* title_ = nullptr;
  QVBoxLayout* content_;
};

// Clicking anywhere on the card, padding included, runs the action once; a disabled card
// ignores clicks. The header row ends in a chevron.
class SettingsActionCard : public QAbstractButton {
 public:
  SettingsActionCard(const QString& title, std::string_view symbol, bool large,
                     std::function<void()> action, QWidget* parent = nullptr);
  QVBoxLayout* contentLayout() const { return content_; }
  void setTitle(const QString& title);
  // The title and symbol in this colour (the log-out card's red); invalid: the text colour.
  void setForeground(const QColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool large_;
  QColor foreground_;
  QLabel* title_;
  IconTile* tile_;
  QWidget* chevron_;
  QVBoxLayout* content_;
};

// Its title row opens and closes the content; the expansion belongs to the caller, who is told
// of a click and sets it.
class SettingsDisclosureCard : public SettingsCard {
 public:
  SettingsDisclosureCard(const QString& title, std::string_view symbol, bool large,
                         std::function<void(bool expand)> toggle, QWidget* parent = nullptr);
  QVBoxLayout* disclosedLayout() const { return disclosed_; }
  void setTitle(const QString& title);
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }

 private:
  QAbstractButton* row_;
  QWidget* disclosedArea_;
  QVBoxLayout* disclosed_;
  bool expanded_ = false;
};

}  // namespace Tessaria::UI
