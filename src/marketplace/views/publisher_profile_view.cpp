#include "marketplace/views/publisher_profile_view.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/publisher_profile_admin_panel.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;

// Outside text: never read as rich text.
void setSecondary(QLabel* label) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(label->palette()));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors.secondaryText);
  label->setPalette(palette);
}

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

namespace cards = UI::ModelCards;

// What a card's cover is known by: the model and its cover's address.
std::string coverKey(const MarketplaceModel& model) { return model.id + "\n" + model.previewImageURL.value_or(""); }

QFont sizedFont(const QFont& base, double scale, QFont::Weight weight) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * scale);
  font.setWeight(weight);
  return font;
}

// One published model on the profile, the whole card a button: inside a 12-point inset the cover,
// square and as wide as the card, with the likes over its top-trailing corner; under it the
// title on one line and the blocks and the height, which shrink to 60 % before they are cut. At
// least 198 points high.
class PublisherModelCard : public QPushButton {
 public:
  static constexpr double minimumHeight = 198;
  static constexpr double spacing = 8;

  PublisherModelCard(const MarketplaceModel& model, std::string languageCode, QImage cover)
      : model_(model), languageCode_(std::move(languageCode)), cover_(std::move(cover)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The height follows the width the grid's column gives the card.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(static_cast<int>(minimumHeight));
    const NumberFormatter numbers = makeNumberFormatter(languageCode_);
    // Spoken as one element: the title, the likes, then the figures with their labels.
    setAccessibleName(fromStd(model_.title));
    setAccessibleDescription(fromStd(likesAccessibilityLabel(model_.likeCount)) + ", " +
                             UI::localized("stats.blocksLabel", languageCode_) + " " +
                             fromStd(numbers.format(model_.totalBlocks)) + ", " +
                             UI::localized("stats.heightLabel", languageCode_) + " " +
                             fromStd(numbers.format(model_.blockHeight)) +
                             (awaitsReview() ? ", " + reviewMark() : QString()));
  }

  // A model held for review (its owner and administrators see it listed) carries a mark; the
  // others are public.
  bool awaitsReview() const { return model_.moderationStatus == MarketplaceModerationStatus::quarantined; }
  QString reviewMark() const { return UI::localized("saved.upload.status.underReview", languageCode_); }

  void setCover(const QImage& cover) {
    cover_ = cover;
    square_ = QPixmap();
    update();
  }
  const QImage& cover() const { return cover_; }

  // The inset, the square cover, the title line and the figures line; never below the minimum.
  static int heightFor(int width) {
    const double side = std::max(width - 2 * cards::padding, 0.0);
    return static_cast<int>(std::ceil(std::max(
        minimumHeight, cards::padding + side + spacing + cards::titleHeight + spacing + cards::figuresHeight +
                           cards::padding)));
  }
  QSize sizeHint() const override { return {220, heightFor(220)}; }
  // The grid's columns may get narrow; the height follows.
  QSize minimumSizeHint() const override { return {120, static_cast<int>(minimumHeight)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return heightFor(width); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool dark = UI::isDarkPalette(palette());
    const UI::UiColors& colors = UI::uiColors(dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect());
    cards::paintPanel(painter, card, colors, hasFocus());

    const QRectF square = cards::coverRect(card);
    cards::drawCover(painter, square, square_, [&] {
      return cards::coverSquare(square.size(), cover_.isNull() ? nullptr : &cover_, devicePixelRatioF(),
                                cards::CoverFit::fill, Qt::transparent, 14, dark);
    });

    // The likes, 8 points inside the cover's corner, over a soft shadow one point lower.
    const QFont likesFont = sizedFont(font(), 0.78, QFont::Bold);
    const QString likes = fromStd(likeCountText(model_.likeCount));
    const double badgeWidth = cards::capsuleWidth(likesFont, likes, 8, "heart.fill");
    const QRectF badge(square.right() - badgeWidth, square.top(), badgeWidth,
                       QFontMetricsF(likesFont).height() + 16);
    painter.save();
    painter.translate(0, 1);
    cards::paintCapsule(painter, badge, likesFont, likes, "heart.fill", Qt::transparent,
                        QColor::fromRgbF(0, 0, 0, 0.28F), 8);
    painter.restore();
    cards::paintCapsule(painter, badge, likesFont, likes, "heart.fill", Qt::transparent, colors.danger, 8);
    if (awaitsReview()) {
      // In the cover's other corner, as My Models marks an upload that waits for its review.
      const QFont markFont = sizedFont(font(), 0.78, QFont::DemiBold);
      const QString mark = reviewMark();
      const double markWidth =
          std::min(cards::capsuleWidth(markFont, mark, 7, "clock"), std::max(square.width() - badgeWidth - 8, 0.0));
      const QRectF place(square.left() + 8, square.top() + 8, markWidth, QFontMetricsF(markFont).height() + 8);
      cards::paintCapsule(painter, place, markFont, mark, "clock", UI::withAlpha(colors.cardBackground, 0.92),
                          colors.text, 7);
    }

    const double figuresTop =
        cards::paintTitle(painter, card, square.bottom() + spacing, fromStd(model_.title),
                          sizedFont(font(), 1.0, QFont::DemiBold), colors.text, {.minimumScale = 1, .toFit = false});

    // The blocks and the height, made smaller (to 60 % at most) when they do not fit.
    const NumberFormatter numbers = makeNumberFormatter(languageCode_);
    const QString blocks = fromStd(numbers.format(model_.totalBlocks));
    const QString height = fromStd(numbers.format(model_.blockHeight));
    QFont caption = sizedFont(font(), 0.85, QFont::Normal);
    const double room = std::max(card.width() - 2 * cards::padding, 0.0);
    const auto needed = [&](const QFont& f) {
      const QFontMetricsF metrics(f);
      const double symbol = metrics.height() * 0.85 + 3;
      return 2 * symbol + metrics.horizontalAdvance(blocks) + 8 + metrics.horizontalAdvance(height);
    };
    if (const double natural = needed(caption); natural > room && natural > 0) {
      caption.setPointSizeF(caption.pointSizeF() * std::max(0.6, room / natural));
    }
    painter.save();
    painter.setClipRect(QRectF(card.left() + cards::padding, figuresTop, room, cards::figuresHeight));
    cards::FigureRow figures(painter, caption, card.left() + cards::padding, figuresTop, card.right() - cards::padding,
                             colors.secondaryText);
    figures.figure("cube.box", blocks);
    figures.figure("arrow.up.and.down", height);
    painter.restore();
  }

 private:
  MarketplaceModel model_;
  std::string languageCode_;
  QImage cover_;
  // The cover (or the placeholder) in its rounded square, made once per size.
  QPixmap square_;
};

}  // namespace

PublisherProfileView::PublisherProfileView(PublisherProfileModel& model, std::string languageCode,
                                           CoverLoad loadCover, QWidget* parent)
    : QWidget(parent), model_(model), languageCode_(std::move(languageCode)), loadCover_(std::move(loadCover)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new UI::PageScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_);
  content_ = new QWidget;
  scroll_->setWidget(content_);
  auto* holder = new QVBoxLayout(content_);
  holder->setContentsMargins(0, 0, 0, 0);
  // The list grows with its rows; the scroll area scrolls instead of squeezing them.
  holder->setSizeConstraint(QLayout::SetMinimumSize);
  dialogs_ = std::make_unique<PublisherProfileAdminDialogs>(model_, languageCode_, this);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreIfLastCardShows(); });
  refresh();
}

PublisherProfileView::~PublisherProfileView() = default;

void PublisherProfileView::setModelSelection(std::function<void()> close,
                                             std::function<void(const MarketplaceModel&)> selected) {
  close_ = std::move(close);
  selected_ = std::move(selected);
}

void PublisherProfileView::openModel(const MarketplaceModel& model) {
  // The profile closes first; the opener then shows the model.
  const MarketplaceModel chosen = model;
  const auto selected = selected_;
  if (close_) close_();
  if (selected) selected(chosen);
}

void PublisherProfileView::loadMoreIfLastCardShows() {
  // Not while a redraw is being laid out: the cards are not where they will be.
  if (pendingScroll_ || modelCards_.empty() || !model_.hasMorePages()) return;
  QPushButton* last = modelCards_.back();
  if (!last->isVisible()) return;
  const QRect inView = QRect(last->mapTo(scroll_->viewport(), QPoint(0, 0)), last->size());
  if (!scroll_->viewport()->rect().intersects(inView)) {
    lastCardSeen_.reset();
    return;
  }
  const std::string& id = model_.models().back().id;
  if (lastCardSeen_ == id) return;
  lastCardSeen_ = id;
  model_.loadMoreModels();
}

QImage PublisherProfileView::cover(const std::string& modelID) const {
  for (const auto& model : model_.models()) {
    if (model.id != modelID) continue;
    const auto found = covers_.find(coverKey(model));
    return found != covers_.end() ? found->second : QImage();
  }
  return {};
}

QString PublisherProfileView::text(const char* key) const { return UI::localized(key, languageCode_); }

void PublisherProfileView::refresh() {
  // A new page each time: the old one may be running the click that asked for this refresh, so
  // it goes once control is back in the event loop.
  // The reader's place before the first of the redraws that follow one another.
  const bool restoreScheduled = pendingScroll_.has_value();
  if (!pendingScroll_) pendingScroll_ = scroll_->verticalScrollBar()->value();
  // Typing in the reason field goes on where it was after a redraw.
  std::optional<int> reasonCursor;
  if (adminPanel_ && adminPanel_->reasonField()->hasFocus())
    reasonCursor = adminPanel_->reasonField()->textCursor().position();
  if (page_) {
    page_->hide();
    page_->deleteLater();
  }
  name_ = nullptr;
  blockButton_ = nullptr;
  blockedToggle_ = nullptr;
  unblockButtons_.clear();
  stateTitle_ = nullptr;
  modelCards_.clear();
  retry_ = nullptr;
  adminPanel_ = nullptr;
  page_ = new QWidget(content_);
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(18);
  buildHeader(layout);
  buildModels(layout);
  layout->addStretch(1);
  content_->layout()->addWidget(page_);
  if (reasonCursor && adminPanel_) {
    QTextCursor cursor = adminPanel_->reasonField()->textCursor();
    cursor.setPosition(*reasonCursor);
    adminPanel_->reasonField()->setTextCursor(cursor);
    adminPanel_->reasonField()->setFocus();
  }
  dialogs_->sync();
  if (restoreScheduled) return;
  // The reader's place stays once the new page is laid out; then the last card may have come
  // into view.
  QTimer::singleShot(0, this, [this, alive = lifetime_.token()] {
    if (alive.ended()) return;
    const int scrolled = *std::exchange(pendingScroll_, std::nullopt);
    scroll_->verticalScrollBar()->setValue(scrolled);
    loadMoreIfLastCardShows();
  });
}

void PublisherProfileView::buildHeader(QVBoxLayout* layout) {
  auto* card = new UI::Card;
  auto* inner = card->contentLayout();
  inner->setContentsMargins(22, 22, 22, 22);
  inner->setSpacing(18);
  auto* identity = new QHBoxLayout;
  identity->setSpacing(22);
  auto* names = new QVBoxLayout;
  names->setSpacing(8);
  const auto& profile = model_.profile();
  name_ = sizedLabel(fromStd(profile.displayName), 2.0, QFont::Bold);
  names->addWidget(name_);
  auto* role = sizedLabel(text("market.user.publisher"), 1.25, QFont::Normal);
  setSecondary(role);
  names->addWidget(role);
  identity->addLayout(names, 1);
  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  for (const auto& [key, value] : {std::pair{"market.user.uploads", profile.modelCount},
                                   std::pair{"market.user.likes", profile.totalLikes}}) {
    auto* tile = new QVBoxLayout;
    tile->setSpacing(6);
    // The label follows the count under it ("Upload" under 1).
    auto* label = sizedLabel(fromStd(localizedCount(key, value, languageCode_)), 0.95, QFont::DemiBold);
    setSecondary(label);
    tile->addWidget(label);
    tile->addWidget(sizedLabel(fromStd(numbers.format(value)), 2.0, QFont::Bold));
    auto* holder = new QWidget;
    holder->setLayout(tile);
    holder->setFixedWidth(110);
    identity->addWidget(holder);
  }
  inner->addLayout(identity);
  auto* blockArea = new QVBoxLayout;
  buildBlockSection(blockArea);
  inner->addLayout(blockArea);
  if (model_.isAdministratorViewing()) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    inner->addWidget(line);
    auto* adminCard = new UI::Card;
    adminCard->setObjectName("profile.administration");
    adminCard->contentLayout()->setContentsMargins(16, 16, 16, 16);
    adminPanel_ = new PublisherProfileAdminPanel(model_, languageCode_);
    adminCard->contentLayout()->addWidget(adminPanel_);
    inner->addWidget(adminCard);
  }
  layout->addWidget(card);
}

void PublisherProfileView::buildBlockSection(QVBoxLayout* layout) {
  if (const auto toggle = model_.blockToggle()) {
    blockButton_ = new QPushButton(text(toggle->titleKey.c_str()));
    blockButton_->setEnabled(toggle->enabled);
    QObject::connect(blockButton_, &QPushButton::clicked, this, [this] { model_.toggleBlock(); });
    auto* row = new QHBoxLayout;
    row->addWidget(blockButton_);
    row->addStretch(1);
    layout->addLayout(row);
    // What the block does here, beside the button that lifts it.
    if (model_.blockHidesModels()) {
      auto* note = plainLabel(text("market.user.blockHidesModels"));
      note->setObjectName("profile.blockHidesModels");
      note->setWordWrap(true);
      setSecondary(note);
      layout->addWidget(note);
    }
  } else if (model_.showsBlockedList()) {
    blockedToggle_ = new QToolButton;
    blockedToggle_->setText(text("market.user.blockedPublishers"));
    blockedToggle_->setCheckable(true);
    blockedToggle_->setChecked(model_.blocksExpanded());
    blockedToggle_->setArrowType(model_.blocksExpanded() ? Qt::DownArrow : Qt::RightArrow);
    blockedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(blockedToggle_, &QToolButton::toggled, this,
                     [this](bool on) { model_.setBlocksExpanded(on); });
    layout->addWidget(blockedToggle_);
    if (model_.blocksExpanded()) {
      for (const auto& publisher : model_.blockedPublishers()) {
        auto* row = new QHBoxLayout;
        row->addWidget(plainLabel(fromStd(publisher.displayName)), 1);
        auto* unblock = new QPushButton(text("market.user.unblock"));
        unblock->setEnabled(!model_.isUpdatingBlock());
        QObject::connect(unblock, &QPushButton::clicked, this,
                         [this, id = publisher.id] { model_.unblock(id); });
        unblockButtons_.push_back(unblock);
        row->addWidget(unblock);
        layout->addLayout(row);
      }
      if (model_.blockedPublishers().empty() && model_.loadedBlocks()) {
        auto* none = plainLabel(text("market.user.noBlocks"));
        setSecondary(none);
        layout->addWidget(none);
      }
      if (model_.loadingBlocks()) {
        layout->addWidget(new UI::LoadingIndicator(std::nullopt, 14));
      } else if (model_.blockCursor() || (!model_.loadedBlocks() && model_.blockError())) {
        auto* more = new QPushButton(text("admin.history.loadMore"));
        QObject::connect(more, &QPushButton::clicked, this, [this] { model_.loadBlockedPublishers(); });
        layout->addWidget(more, 0, Qt::AlignLeft);
      }
    }
  }
  if (const auto& error = model_.blockError()) {
    auto* line = plainLabel(fromStd(*error));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, UI::uiColors(UI::isDarkPalette(palette)).danger);
    line->setPalette(palette);
    layout->addWidget(line);
  }
}

void PublisherProfileView::buildModels(QVBoxLayout* layout) {
  using Section = PublisherProfileModel::ModelsSection;
  const Section section = model_.modelsSection();
  if (section == Section::hidden) return;
  if (section != Section::grid) {
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    box->addStretch(1);
    if (section == Section::loading) {
      stateTitle_ = plainLabel(text("home.loading"));
      box->addWidget(new UI::LoadingIndicator(std::nullopt, 20), 0, Qt::AlignHCenter);
    } else {
      stateTitle_ = sizedLabel(text(section == Section::error ? "home.unavailable" : "market.user.noModels"),
                               1.2, QFont::DemiBold);
    }
    box->addWidget(stateTitle_, 0, Qt::AlignHCenter);
    if (section != Section::loading) {
      auto* description = plainLabel(section == Section::error
                                         ? fromStd(model_.errorMessage().value_or(""))
                                         : text("market.user.noModelsDescription"));
      description->setWordWrap(true);
      description->setAlignment(Qt::AlignHCenter);
      setSecondary(description);
      box->addWidget(description);
    }
    box->addStretch(1);
    auto* holder = new QWidget;
    holder->setLayout(box);
    holder->setMinimumHeight(section == Section::loading ? 220 : 260);
    layout->addWidget(holder);
    return;
  }
  buildGrid(layout);
}

void PublisherProfileView::buildGrid(QVBoxLayout* layout) {
  layout->addWidget(sizedLabel(text("market.user.uploadedModels"), 1.05, QFont::DemiBold));
  auto* grid = new QGridLayout;
  grid->setSpacing(12);
  const int columns = 3;
  for (const auto& model : model_.models()) {
    const auto known = covers_.find(coverKey(model));
    auto* card = new PublisherModelCard(model, languageCode_, known != covers_.end() ? known->second : QImage());
    connect(card, &QPushButton::clicked, this, [this, model] { openModel(model); });
    if (known == covers_.end() && loadCover_) {
      // The card may be gone (a redraw) when the cover comes; the view keeps it for the next card.
      loadCover_(model, lifetime_.guard([this, key = coverKey(model), target = QPointer<PublisherModelCard>(card)](
                                            const QImage& image) {
        covers_[key] = image;
        if (target) target->setCover(image);
      }));
    }
    const int index = static_cast<int>(modelCards_.size());
    grid->addWidget(card, index / columns, index % columns, Qt::AlignTop);
    modelCards_.push_back(card);
  }
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  layout->addLayout(grid);
  if (model_.isLoadingMore()) {
    layout->addWidget(new UI::LoadingIndicator(text("home.loadingMore"), 20), 0, Qt::AlignHCenter);
  } else if (const auto& error = model_.loadMoreError()) {
    // A failed page keeps the cards; the same page can be asked for again.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* line = plainLabel(fromStd(*error));
    line->setWordWrap(true);
    setSecondary(line);
    row->addWidget(line, 1);
    retry_ = new QPushButton(text("retry"));
    connect(retry_, &QPushButton::clicked, this, [this] { model_.loadMoreModels(); });
    row->addWidget(retry_);
    layout->addLayout(row);
  }
}

}  // namespace Tessaria
