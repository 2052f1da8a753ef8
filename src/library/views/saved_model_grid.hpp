// The grid of saved-model cards on the My Models page: the cards are painted, not built as
// widgets, so a library of thousands of models costs only the rows in sight. A card shows its
// cover, a corner badge, its title and a line of figures, with a delete button in its corner.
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

namespace tessaria {

// The badge of a model's marketplace state: its symbol and text on a capsule.
class SavedUploadStatusBadge : public QWidget {
 public:
  SavedUploadStatusBadge(QWidget* parent = nullptr);
  void setStatus(std::optional<SavedUploadStatus> status, std::string languageCode);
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

class SavedModelGrid : public QWidget {
 public:
  struct Actions {
    std::function<void(const SavedModelRecord&)> open;
    std::function<void(const SavedModelRecord&)> remove;
  };

  SavedModelGrid(CoverStore& covers, Actions actions, QWidget* parent = nullptr);
  ~SavedModelGrid() override;

  void setRecords(std::vector<SavedModelRecord> records, std::string languageCode);
  const std::vector<SavedModelRecord>& records() const { return records_; }

  // The card's and its delete button's rectangles in the grid's coordinates.
  QRect cardRect(std::size_t index) const;
  QRect deleteButtonRect(std::size_t index) const;
  int columnCount() const;
  // Covers held for cards now (shown or on their way).
  std::size_t heldCovers() const { return covers_.size(); }
  bool hasCover(const RecordID& id) const;

  // The card the keyboard is on (arrows move it, Return opens it, Delete asks to delete it);
  // none until the grid takes the focus or after the records change.
  std::optional<std::size_t> currentCard() const;
  void setCurrentCard(std::size_t index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Names the current card for assistive technology and brings it into view.
  void announceCurrent();
  struct HeldCover {
    CoverRequest request;
    std::uint64_t waiter = 0;
    bool arrived = false;
    QImage image;
    // The cover fitted into its rounded square at the card's size.
    QPixmap square;
  };
  std::ptrdiff_t cardAt(const QPoint& point) const;
  // Asks for the covers of the cards in [first, last] and lets go of every other one.
  void holdCovers(std::size_t first, std::size_t last);
  void paintCard(QPainter& painter, std::size_t index);

  CoverStore& store_;
  Actions actions_;
  std::vector<SavedModelRecord> records_;
  std::string languageCode_ = "en";
  std::map<RecordID, HeldCover> covers_;
  std::ptrdiff_t pressed_ = -1;
  std::ptrdiff_t current_ = -1;
  bool pressedDelete_ = false;
  bool painting_ = false;
  // The placeholder's square at the cards' size, shared by every card without a cover.
  QPixmap placeholder_;
  Lifetime lifetime_;
};

}  // namespace tessaria
