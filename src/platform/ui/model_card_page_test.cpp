// The card grid in the scroll area of its page, on Qt's offscreen platform: a grid of 1, 3, 7
// or 25 cards under a title with a stretch below, as the library and the marketplace lay their
// pages out, through every width from 320 to 1800 and the heights around the one where the
// page's bar comes or goes. The cards scale with the width, so the bar's coming makes the grid
// shorter; the page settles all the same, with and without its bar, and no resize of the grid
// comes from inside another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/ui/model_card_view.hpp"
#include "platform/ui/shared_controls.hpp"
#include "support/card_page_sweep.hpp"
#include "support/offscreen_application.hpp"

namespace Tessaria {
namespace {

// Cards drawn as plain panels; it keeps how deep its resizes went.
class PlainCards : public UI::ModelCardView {
 public:
  explicit PlainCards(std::size_t count, QWidget* parent = nullptr) : UI::ModelCardView({}, parent) {
    model_ = new UI::CardListModel<int>(
        [](const int& item, int role) -> QVariant {
          return role == Qt::DisplayRole ? QVariant(QString::number(item)) : QVariant();
        },
        this);
    setModel(model_);
    std::vector<int> items(count);
    for (std::size_t i = 0; i < count; ++i) items[i] = static_cast<int>(i);
    model_->setItems(std::move(items));
    itemsReplaced();
  }
  int deepest() const { return deepest_; }

 protected:
  void paintCard(QPainter& painter, std::size_t index, bool) override {
    painter.fillRect(cardRect(index), Qt::gray);
  }
  void resizeEvent(QResizeEvent* event) override {
    ++depth_;
    deepest_ = std::max(deepest_, depth_);
    UI::ModelCardView::resizeEvent(event);
    --depth_;
  }

 private:
  UI::CardListModel<int>* model_;
  int depth_ = 0;
  int deepest_ = 0;
};

class ModelCardPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_ui_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }
  static inline QApplication* application_ = nullptr;
};

TEST_F(ModelCardPage, SettlesAtEveryWidthAndAroundTheBarsThreshold) {
  for (const std::size_t count : {1U, 3U, 7U, 25U}) {
    SCOPED_TRACE(count);
    QWidget* page = nullptr;
    UI::PageScrollArea* area = UI::transparentScrollArea(nullptr, page);
    std::unique_ptr<UI::PageScrollArea> owner(area);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 64, 16, 18);
    column->setSpacing(12);
    column->addWidget(new QLabel("My Models", page));
    auto* grid = new PlainCards(count, page);
    column->addWidget(grid);
    column->addStretch(1);
    area->resize(1000, 700);
    area->setAttribute(Qt::WA_DontShowOnScreen);
    area->show();
    QApplication::processEvents();

    // The sizes whose bar the sweep saw: both states must come up.
    bool withBar = false;
    bool withoutBar = false;
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, area, [&](int, int) {
      (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? withBar : withoutBar) = true;
    });
    EXPECT_TRUE(TestingSupport::sweepCardPage(*area, *grid));
    EXPECT_EQ(grid->deepest(), 1) << "a resize of the grid came from inside another";
    EXPECT_TRUE(withBar);
    EXPECT_TRUE(withoutBar);
  }
}

// Where the page at the area's whole width is taller than the area but fits at the width the bar
// leaves, the bar stays and the page keeps its width: the answer does not depend on the bar's
// state before, so it holds however the area got to that size.
TEST_F(ModelCardPage, TheBarStaysWhereThePageFitsOnlyBesideIt) {
  QWidget* page = nullptr;
  std::unique_ptr<UI::PageScrollArea> area(UI::transparentScrollArea(nullptr, page));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new PlainCards(3, page);
  column->addWidget(grid);
  area->resize(900, 600);
  area->show();
  QApplication::processEvents();
  const int bar = area->verticalScrollBar()->sizeHint().width();
  ASSERT_GT(bar, 0);
  const int whole = grid->heightForWidth(900);
  const int beside = grid->heightForWidth(900 - bar);
  ASSERT_LT(beside, whole) << "the cards scale with the width";
  for (const int start : {400, 1400}) {
    SCOPED_TRACE(start);
    area->resize(900, start);
    QApplication::processEvents();
    area->resize(900, beside);
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(page->width(), 900 - bar);
    EXPECT_EQ(grid->height(), beside);
  }
  area->resize(900, whole);
  for (int round = 0; round < 4; ++round) QApplication::processEvents();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(page->width(), 900);
  EXPECT_EQ(grid->height(), whole);
}

}  // namespace
}  // namespace Tessaria
