#include "marketplace/views/publisher_profile_view.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/text_format.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;

// Outside text: never read as rich text.
void setSecondary(QLabel* label) {
  const auto& colors = ui::uiColors(ui::isDarkPalette(label->palette()));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors.secondaryText);
  label->setPalette(palette);
}

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

PublisherProfileView::PublisherProfileView(PublisherProfileModel& model, std::string languageCode,
                                           QWidget* parent)
    : QWidget(parent), model_(model), languageCode_(std::move(languageCode)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  content_ = new QWidget;
  scroll->setWidget(content_);
  auto* holder = new QVBoxLayout(content_);
  holder->setContentsMargins(0, 0, 0, 0);
  // The list grows with its rows; the scroll area scrolls instead of squeezing them.
  holder->setSizeConstraint(QLayout::SetMinimumSize);
  refresh();
}

QString PublisherProfileView::text(const char* key) const { return ui::localized(key, languageCode_); }

void PublisherProfileView::refresh() {
  // A new page each time: the old one may be running the click that asked for this refresh, so
  // it goes once control is back in the event loop.
  if (page_) {
    page_->hide();
    page_->deleteLater();
  }
  name_ = nullptr;
  blockButton_ = nullptr;
  blockedToggle_ = nullptr;
  unblockButtons_.clear();
  stateTitle_ = nullptr;
  modelCards_ = 0;
  page_ = new QWidget(content_);
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(18);
  buildHeader(layout);
  buildModels(layout);
  layout->addStretch(1);
  content_->layout()->addWidget(page_);
}

void PublisherProfileView::buildHeader(QVBoxLayout* layout) {
  auto* card = new ui::Card;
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
    auto* label = sizedLabel(text(key), 0.95, QFont::DemiBold);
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
        layout->addWidget(new ui::LoadingIndicator(std::nullopt, 14));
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
    palette.setColor(QPalette::WindowText, ui::uiColors(ui::isDarkPalette(palette)).danger);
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
      box->addWidget(new ui::LoadingIndicator(std::nullopt, 20), 0, Qt::AlignHCenter);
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
  auto* grid = new QGridLayout;
  grid->setSpacing(14);
  const int columns = 3;
  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  for (const auto& model : model_.models()) {
    auto* card = new ui::Card;
    card->setMinimumHeight(120);
    auto* inner = card->contentLayout();
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* title = sizedLabel(fromStd(model.title), 1.0, QFont::DemiBold);
    title->setMinimumWidth(40);
    top->addWidget(title, 1);
    auto* likes = sizedLabel(QString::fromUtf8("\u2665 ") + fromStd(likeCountText(model.likeCount)), 0.85,
                             QFont::Bold);
    likes->setAccessibleName(fromStd(likesAccessibilityLabel(model.likeCount)));
    QPalette red = likes->palette();
    red.setColor(QPalette::WindowText, ui::uiColors(ui::isDarkPalette(red)).danger);
    likes->setPalette(red);
    top->addWidget(likes);
    inner->addLayout(top);
    auto* stats = sizedLabel(text("stats.blocksLabel") + " " + fromStd(numbers.format(model.totalBlocks)) +
                                 "   " + text("stats.heightLabel") + " " +
                                 fromStd(numbers.format(model.blockHeight)),
                             0.85, QFont::Normal);
    setSecondary(stats);
    inner->addWidget(stats);
    inner->addStretch(1);
    grid->addWidget(card, modelCards_ / columns, modelCards_ % columns);
    ++modelCards_;
  }
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  layout->addLayout(grid);
}

}  // namespace tessaria
