// The grid of block cards the pickers scroll through: a list model of options and a delegate that
// paints each card from the cached pictures, so that a list of the whole catalog is laid out and
// drawn without a widget per card and without decoding on the UI thread (cards whose picture has
// not landed show the block's colour until it does). Two card styles: the single sheet's and the
// inline panel's (picture, name on up to two lines, subtitle; selection on the card) and the
// multi sheet's (picture with a selection mark, name on one line, subtitle on up to two lines).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_catalog_entry.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::UI {

class BlockThumbnailCache;

class BlockOptionModel : public QAbstractListModel {
 public:
  enum Role { idRole = Qt::UserRole + 1, subtitleRole, selectedRole, identifierRole };

  BlockOptionModel(const BlockCatalog& catalog, QObject* parent = nullptr);

  void setOptions(std::vector<BlockOption> options);
  const std::vector<BlockOption>& options() const { return options_; }
  void setLanguage(std::string languageCode);
  // Whether a card is shown as chosen.
  void setIsSelected(std::function<bool(const std::string&)> isSelected);
  // Tells the view that the chosen ones may have changed.
  void selectionChanged();

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display: the name; tooltip: name and subtitle; idRole, subtitleRole (the trait subtitle),
  // selectedRole, identifierRole ("blockPicker.mac.option." + id).
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const BlockCatalog& catalog_;
  std::vector<BlockOption> options_;
  std::string languageCode_ = "en";
  std::function<bool(const std::string&)> isSelected_;
};

class BlockOptionGrid : public QListView {
 public:
  enum class CardStyle { plain, marked };

  struct Measures {
    double minimumWidth;
    double maximumWidth;
    double columnSpacing;
    double rowSpacing;
  };
  // The single sheet's and inline panel's columns (160 to 200, 14 apart; rows 14 and 10 apart)
  // and the multi sheet's (88 to 118, 10 apart).
  static constexpr Measures singleSheetMeasures{160, 200, 14, 14};
  static constexpr Measures panelMeasures{160, 200, 14, 10};
  static constexpr Measures multiSheetMeasures{88, 118, 10, 10};

  BlockOptionGrid(CardStyle style, Measures measures, const BlockCatalog& catalog,
                  BlockThumbnailCache& thumbnails, QWidget* parent = nullptr);
  ~BlockOptionGrid() override;

  BlockOptionModel& optionModel() { return *model_; }
  // Runs with the option of a clicked card (or one chosen with the keyboard).
  void onActivated(std::function<void(const BlockOption&)> action) { action_ = std::move(action); }
  // The card's rectangle of a row inside the viewport (tests click it).
  QRect cardRect(int row) const;
  // The height of every card at the current column width.
  int cardHeight() const;
  int columnWidth() const { return columnWidth_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Return, Enter and Space choose the current card.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Delegate;
  void relayout();

  CardStyle style_;
  Measures measures_;
  BlockOptionModel* model_;
  Delegate* delegate_;
  BlockThumbnailCache& thumbnails_;
  std::size_t observation_;
  std::function<void(const BlockOption&)> action_;
  int columnWidth_ = 160;
};

}  // namespace Tessaria::UI
