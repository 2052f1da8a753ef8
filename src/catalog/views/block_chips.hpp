// The chosen blocks of a palette as a horizontal, scrolling row of capsule chips, sorted by
// display name: in the editable form a chip opens the picker and may carry a remove button; in
// the plain form every chip has a remove button and opens nothing. An empty selection shows a
// placeholder across the full width instead (in the editable form a button that opens the picker).
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "catalog/views/picker_option_list.hpp"

class QHBoxLayout;
class QScrollArea;

namespace Tessaria::UI {

class BlockChip;
class ContentPlaceholder;

class BlockChipsRow : public QWidget {
 public:
  // Editable chips: `openPicker` runs on a tap of a chip or of the placeholder; remove buttons
  // only with `allowsRemoval`.
  BlockChipsRow(BlockSelection& selection, BlockPickerContext context, bool allowsRemoval,
                std::function<void()> openPicker, QWidget* parent = nullptr);
  // Plain chips: a remove button on each, no picker.
  BlockChipsRow(BlockSelection& selection, BlockPickerContext context, QWidget* parent = nullptr);
  ~BlockChipsRow() override;

  // The chips in their order.
  const std::vector<BlockChip*>& chips() const { return chips_; }
  ContentPlaceholder* placeholder() const { return placeholder_; }
  // Re-reads the selection and the language.
  void refresh();

 private:
  BlockSelection& selection_;
  BlockPickerContext context_;
  bool editable_;
  bool allowsRemoval_;
  std::function<void()> openPicker_;
  std::size_t observation_;
  QScrollArea* scroll_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  ContentPlaceholder* placeholder_;
  std::vector<BlockChip*> chips_;
};

// One chip: the block's tile, its name on one line, a chevron when it opens the picker, and the
// remove button when it has one. Clicks on the remove button remove; anywhere else they open.
class BlockChip : public QWidget {
 public:
  BlockChip(std::string blockID, QString name, int previewSide, bool chevron, bool removable,
            BlockPickerContext context, QWidget* parent = nullptr);
  ~BlockChip() override;
  const std::string& blockID() const { return blockID_; }
  QString name() const { return name_; }
  bool removable() const { return removable_; }
  // The remove button's rectangle (empty without one).
  QRect removeRect() const;
  void onOpen(std::function<void()> open) { open_ = std::move(open); }
  void onRemove(std::function<void()> remove) { remove_ = std::move(remove); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::string blockID_;
  QString name_;
  int previewSide_;
  bool chevron_;
  bool removable_;
  BlockPickerContext context_;
  std::size_t observation_;
  std::function<void()> open_;
  std::function<void()> remove_;
};

}  // namespace Tessaria::UI
