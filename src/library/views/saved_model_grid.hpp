// The grid of saved-model cards on the My Models page: the shared card view over the records,
// its cards painted, not built as widgets, so a library of thousands of models costs only the
// rows in sight. A card shows its cover, a corner badge, its title and a line of figures, with a
// delete button in its corner.
// Covers are asked of the library's cover store only for the cards in sight and one row around
// them; the store reads and decodes them off the UI thread, and a card lets go of its cover
// once it has left that band.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "core/lifetime.hpp"
#include "library/cover_store.hpp"
#include "library/saved_model_record.hpp"
#include "platform/ui/model_card_view.hpp"

namespace Tessaria {

// The badge of a model's marketplace state: its symbol and text on a capsule.
class SavedUploadStatusBadge : public QWidget {
 public:
  SavedUploadStatusBadge(QWidget* parent = nullptr);
  void setStatus(std::optional<SavedUploadStatus> status, std::string languageCode);
  const std::optional<SavedUploadStatus>& status() const { return status_; }
  QSize sizeHint() const override;

  static QSizeF badgeSize(SavedUploadStatus status, std::string_view languageCode);
  // Paints the badge with its top-right corner at `topRight`.
  static void paint(QPainter& painter, const QPointF& topRight, SavedUploadStatus status,
                    std::string_view languageCode, bool dark);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<SavedUploadStatus> status_;
  std::string languageCode_ = "en";
};

class SavedModelGrid : public UI::ModelCardView {
 public:
  struct Actions {
    std::function<void(const SavedModelRecord&)> open;
    std::function<void(const SavedModelRecord&)> remove;
  };

  SavedModelGrid(CoverStore& covers, Actions actions, QWidget* parent = nullptr);
  ~SavedModelGrid() override;

  void setRecords(std::vector<SavedModelRecord> records, std::string languageCode);
  const std::vector<SavedModelRecord>& records() const { return model_->items(); }

  // The delete button's rectangle in the grid's coordinates.
  QRect deleteButtonRect(std::size_t index) const;
  // Covers held for cards now (shown or on their way).
  std::size_t heldCovers() const { return covers_.size(); }
  bool hasCover(const RecordID& id) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct HeldCover {
    CoverRequest request;
    std::uint64_t waiter = 0;
    bool arrived = false;
    QImage image;
    // The cover fitted into its rounded square at the card's size.
    QPixmap square;
  };
  // Asks for the covers of the cards in [first, last] and lets go of every other one.
  void holdCovers(std::size_t first, std::size_t last);
  void paintCard(QPainter& painter, std::size_t index, bool current) override;

  CoverStore& store_;
  UI::CardListModel<SavedModelRecord>* model_ = nullptr;
  std::string languageCode_ = "en";
  std::map<RecordID, HeldCover> covers_;
  // The placeholder's square at the cards' size, shared by every card without a cover.
  QPixmap placeholder_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
