#include "convert/fine_tune_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalog/views/block_preview.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/height_layers.hpp"
#include "convert/modifier_parts.hpp"
#include "core/random_uuid.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria::convert {

namespace {

using Section = FineTuneSection;
using Route = FineTunePickerRoute;

struct CardTexts {
  std::string_view symbol, title, subtitle;
};

CardTexts cardTexts(Section section) {
  switch (section) {
    case Section::baseBlock:
      return {"square.grid.3x3", "convert.baseBlock", "convert.baseBlockSubtitle"};
    case Section::roof: return {"house.fill", "convert.roofBlock", "convert.roofOverlaySubtitle"};
    case Section::overlay:
      return {"square.3.layers.3d.top.filled", "overlay", "convert.overlaySubtitle"};
    case Section::randomVariation:
      return {"sparkles", "convert.randomVariation", "convert.randomVariationSubtitle"};
    case Section::layering:
      return {"rectangle.3.group.fill", "convert.layering", "convert.layeringSubtitle"};
  }
  return {};
}

QPushButton* addButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName("convert.addBlock");
  button->setMinimumHeight(32);
  return button;
}

QLabel* emptyNote(const QString& text, QWidget* parent) {
  auto* note = new QLabel(text, parent);
  note->setObjectName("convert.emptyNote");
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setContentsMargins(10, 8, 10, 8);
  note->setStyleSheet("background: rgba(127,127,127,0.08); border-radius: 8px;");
  return note;
}

}  // namespace

ConversionFineTunePanel::ConversionFineTunePanel(FineTuneValues& values,
                                                 FineTuneDefaults defaults,
                                                 std::string* baseBlockID,
                                                 ui::BlockPickerContext context,
                                                 std::string languageCode,
                                                 std::function<void()> changed, QWidget* parent)
    : QWidget(parent),
      model_(values, std::move(defaults), baseBlockID),
      context_(context),
      languageCode_(std::move(languageCode)),
      changed_(std::move(changed)) {
  setObjectName("convert.fineTunePanel");
  cards_ = new QVBoxLayout(this);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(10);
  rebuild();
}

void ConversionFineTunePanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const FineTuneValues before = model_.values();
  model_.seedDefaults();
  if (model_.values() != before) edited();
}

void ConversionFineTunePanel::edited(bool redraw) {
  if (redraw) rebuild();
  if (changed_) changed_();
}

void ConversionFineTunePanel::rebuild() {
  clearLayout(cards_);
  for (const Section section : allFineTuneSections) {
    if (section == Section::baseBlock && !model_.hasBaseBlock()) continue;
    cards_->addWidget(card(section));
  }
}

QWidget* ConversionFineTunePanel::card(Section section) {
  const CardTexts texts = cardTexts(section);
  ModifierCardLook look;
  look.symbol = texts.symbol;
  look.title = ui::localized(texts.title, languageCode_);
  look.subtitle = ui::localized(texts.subtitle, languageCode_);
  look.expanded = model_.isExpanded(section);
  look.accented = model_.isEnabled(section);
  if (section != Section::baseBlock) look.badge = ui::localized("enabled", languageCode_);
  look.spacing = 12;
  auto* card = new ModifierCard(look, [this, section] {
    model_.toggleSection(section);
    edited();
  });
  card->setObjectName(QString("convert.fineTune.%1").arg(static_cast<int>(section)));
  if (look.expanded) {
    fillContent(section, card->contentLayout(), card);
    if (section != Section::baseBlock) {
      card->addResetRow(ui::localized("filters.reset", languageCode_), [this, section] {
        model_.resetSection(section);
        edited();
      });
    }
  }
  return card;
}

void ConversionFineTunePanel::fillContent(Section section, QVBoxLayout* content, QWidget* card) {
  FineTuneValues& values = model_.values();
  const auto chips = [&](std::vector<std::string>& list, Route::Kind edit, std::string_view note) {
    if (list.empty()) {
      content->addWidget(emptyNote(ui::localized(note, languageCode_), card));
      return;
    }
    content->addWidget(blockChipStrip(
        list, context_, languageCode_,
        [this, edit](std::string id) { openPicker({edit, std::move(id)}); },
        [this, &list](const std::string& id) {
          BlockListRules::remove(list, id);
          edited();
        },
        card));
  };
  switch (section) {
    case Section::baseBlock:
      content->addWidget(blockRowButton(model_.pickerSelection({Route::Kind::baseBlock, ""}), 44,
                                        true, context_, languageCode_,
                                        [this] { openPicker({Route::Kind::baseBlock, ""}); }, card));
      break;
    case Section::roof:
      content->addWidget(blockRowButton(values.roofBlockID, 44, true, context_, languageCode_,
                                        [this] { openPicker({Route::Kind::roof, ""}); }, card));
      break;
    case Section::overlay: {
      QPushButton* add = addButton(ui::localized("convert.addBlock", languageCode_), card);
      connect(add, &QPushButton::clicked, this, [this] { openPicker({Route::Kind::overlayAdd, ""}); });
      content->addWidget(add);
      chips(values.overlayBlockIDs, Route::Kind::overlayEdit, "convert.noOverlay");
      break;
    }
    case Section::randomVariation: {
      QPushButton* add = addButton(ui::localized("convert.addBlock", languageCode_), card);
      connect(add, &QPushButton::clicked, this, [this] { openPicker({Route::Kind::randomAdd, ""}); });
      content->addWidget(add);
      chips(values.randomVariationBlockIDs, Route::Kind::randomEdit, "convert.noVariationBlocks");
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(ui::localized("convert.overwriteChance", languageCode_), card));
      row->addStretch(1);
      auto* value = new QLabel(QString("%1%").arg(values.randomVariationDensity), card);
      value->setObjectName("convert.overwriteChanceValue");
      row->addWidget(value);
      content->addLayout(row);
      auto* slider = new CommitOnEndPercentSlider(
          values.randomVariationDensity,
          [this, value](std::int64_t percent) {
            model_.values().randomVariationDensity = percent;
            value->setText(QString("%1%").arg(percent));
            // The slider stays under the pointer: no redraw.
            edited(false);
          },
          QColor(10, 132, 255), card);
      slider->setObjectName("convert.overwriteChance");
      content->addWidget(slider);
      break;
    }
    case Section::layering: {
      QPushButton* add = addButton(ui::localized("convert.addLayer", languageCode_), card);
      add->setObjectName("convert.addLayer");
      connect(add, &QPushButton::clicked, this, [this] {
        model_.addHeightLayer(randomUUIDString());
        edited();
      });
      content->addWidget(add);
      for (const HeightLayerRule& rule : values.heightLayers) content->addWidget(layerRow(rule, card));
      break;
    }
  }
}

QWidget* ConversionFineTunePanel::layerRow(const HeightLayerRule& rule, QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName("convert.layerRow");
  row->setStyleSheet("#convert\\.layerRow { background: rgba(127,127,127,0.06); border-radius: 10px; }");
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  const QColor swatch = blockSwatchColor(context_.catalog, rule.blockID, palette());
  auto* bar = new QFrame(row);
  bar->setFixedSize(5, 44);
  bar->setStyleSheet(QString("background: %1; border-radius: 2px;").arg(swatch.name(QColor::HexArgb)));
  header->addWidget(bar);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  const std::string_view key = FineTuneLayers::titleKey(rule.title);
  auto* title = new QLabel(key.empty() ? QString::fromStdString(rule.title)
                                       : ui::localized(key, languageCode_),
                           row);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  titles->addWidget(title);
  auto* band = new QLabel(QString("%1% - %2%").arg(rule.minPercent).arg(rule.maxPercent), row);
  band->setObjectName("convert.layerBand");
  band->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(band);
  auto* titleBox = new QWidget(row);
  titleBox->setLayout(titles);
  titleBox->setFixedWidth(112);
  header->addWidget(titleBox);
  const std::string id = rule.id;
  header->addWidget(blockRowButton(rule.blockID, 44, false, context_, languageCode_,
                                   [this, id] { openPicker({Route::Kind::layerBlock, id}); }, row),
                    1);
  auto* trash = new QPushButton(ui::symbolIcon("trash.fill", QColor(255, 59, 48), 16), {}, row);
  trash->setObjectName("convert.deleteLayer");
  trash->setFlat(true);
  connect(trash, &QPushButton::clicked, this, [this, id] {
    model_.deleteHeightLayer(id);
    edited();
  });
  header->addWidget(trash);
  column->addLayout(header);
  auto* slider = new HeightLayerRangeSlider(
      static_cast<double>(rule.minPercent), static_cast<double>(rule.maxPercent), swatch,
      [this, id](double value) {
        FineTuneLayers::setLowerBound(model_.values().heightLayers, id, value);
        edited();
      },
      [this, id](double value) {
        FineTuneLayers::setUpperBound(model_.values().heightLayers, id, value);
        edited();
      },
      languageCode_, 0, 100, 18, row);
  column->addWidget(slider);
  return row;
}

void ConversionFineTunePanel::openPicker(Route route) {
  model_.openPicker(route);
  presentBlockPicker(
      this, ui::localized(FineTunePanelModel::pickerTitleKey(route.kind), languageCode_),
      context_, model_.pickerSelection(route),
      [this, route](std::string id) {
        model_.pick(route, id);
        edited();
      },
      [this] { model_.closePicker(); });
}

}  // namespace tessaria::convert
