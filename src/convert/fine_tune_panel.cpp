/*
 * Draws the fine-tune cards from the model and turns clicks, picks and slider moves into changes
 * of the values behind it. A control's callback changes the model and then calls edited(), which
 * by default replaces all cards with new ones and afterwards notifies the host. Blocks are chosen
 * through openPicker(), where a route states which value the answer belongs to. Because a redraw
 * discards the widgets, the callbacks hold sections, routes and layer ids by value, and what has
 * to survive, such as the expanded sections, stays in the model.
 */
#include "convert/fine_tune_panel.hpp"

#include <QTimer>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "catalog/views/block_preview.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/height_layers.hpp"
#include "convert/modifier_parts.hpp"
#include "core/random_uuid.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"

namespace Tessaria::Convert {

namespace {

using Section = FineTuneSection;
using Route = FineTunePickerRoute;

// The property naming the section of a card.
constexpr const char* sectionProperty = "fineTuneSection";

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

// The model keeps working on the host's values and writes a picked base block through baseBlockID,
// so both have to outlive the panel. A null baseBlockID is allowed. The members and the cards_
// layout must be in place before rebuild(), which reads them all.
ConversionFineTunePanel::ConversionFineTunePanel(FineTuneValues& values,
                                                 FineTuneDefaults defaults,
                                                 std::string* baseBlockID,
                                                 UI::BlockPickerContext context,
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
  // The copy is taken before seeding so that the two states can be compared. The host hears of a
  // show only if seeding filled something in; showing the panel again with complete values causes
  // neither a redraw nor a callback.
  const FineTuneValues before = model_.values();
  model_.seedDefaults();
  if (model_.values() != before) edited();
}

void ConversionFineTunePanel::edited(bool redraw) {
  // The cards are redrawn before the host is called, so the host's callback already finds the
  // panel in step with the values. The callback may be empty.
  if (redraw) rebuild();
  if (changed_) changed_();
}

void ConversionFineTunePanel::rebuild() {
  // A control of the old cards that has the focus would hand it on as it goes, to the next one
  // Qt finds, and the scroll area around the panel would scroll to that one: the focus leaves
  // quietly and comes back on the new card's header.
  std::optional<Section> focused;
  bool ringShown = false;
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus)) {
    // Walks from the focused control up to the panel, looking for the card that carries the
    // section property. Controls inside a card don't carry it themselves, so a focused slider, for
    // example, is traced to the random variation card.
    for (QWidget* up = focus; up != nullptr && up != this; up = up->parentWidget()) {
      if (const QVariant section = up->property(sectionProperty); section.isValid()) {
        focused = static_cast<Section>(section.toInt());
      }
    }
    // Asked before clearFocus(), while the old control still has the focus. The answer selects the
    // focus reason for the new header below, so a redraw after a mouse click does not look like a
    // keyboard move.
    ringShown = UI::shownFocusRing() != nullptr;
    focus->clearFocus();
  }
  clearLayout(cards_);
  for (const Section section : allFineTuneSections) {
    if (section == Section::baseBlock && !model_.hasBaseBlock()) continue;
    // The cast relies on card() creating a ModifierCard in every case; its header() is needed for
    // the focus.
    auto* shown = static_cast<ModifierCard*>(card(section));
    cards_->addWidget(shown);
    // Shown at once, not in a later turn of the event loop as the layout would: laid out without
    // its cards for a moment, the page would be short, and the scroll area around the panel would
    // lose its place.
    shown->show();
    // An empty optional equals no section, so without a focused card no header takes the focus.
    if (focused == section) {
      shown->header()->setFocus(ringShown ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
  }
}

// Builds the card for one section from the model's present state. The base block has no on/off
// flag, so its card gets neither the "enabled" badge nor a reset row.
QWidget* ConversionFineTunePanel::card(Section section) {
  const ModifierCardTexts texts = modifierCardTexts(section);
  ModifierCardLook look;
  look.symbol = texts.symbol;
  look.title = UI::localized(texts.title, languageCode_);
  look.subtitle = UI::localized(texts.subtitle, languageCode_);
  look.expanded = model_.isExpanded(section);
  look.accented = model_.isEnabled(section);
  if (section != Section::baseBlock) look.badge = UI::localized("enabled", languageCode_);
  look.spacing = 12;
  auto* card = new ModifierCard(look, [this, section] {
    model_.toggleSection(section);
    edited();
  });
  card->setObjectName(QString("convert.fineTune.%1").arg(static_cast<int>(section)));
  // Stored as an int because rebuild() reads it back with toInt() to find the card that had the
  // focus.
  card->setProperty(sectionProperty, static_cast<int>(section));
  // A collapsed card gets no content at all. Expanding it goes through toggleSection() and a
  // redraw, which then comes through here with look.expanded set.
  if (look.expanded) {
    fillContent(section, card->contentLayout(), card);
    if (section != Section::baseBlock) {
      card->addResetRow(UI::localized("filters.reset", languageCode_), [this, section] {
        model_.resetSection(section);
        edited();
      });
    }
  }
  return card;
}

void ConversionFineTunePanel::fillContent(Section section, QVBoxLayout* content, QWidget* card) {
  FineTuneValues& values = model_.values();
  // Shared by the overlay and random variation cards: a note for an empty list, otherwise a strip
  // of chips. The lambda itself may capture by reference since it runs only within this call, but
  // the callbacks it hands out run later and so copy edit and section.
  const auto chips = [&](const std::vector<std::string>& list, Route::Kind edit,
                         std::string_view note) {
    if (list.empty()) {
      content->addWidget(emptyNote(UI::localized(note, languageCode_), card));
      return;
    }
    content->addWidget(blockChipStrip(
        list, context_, languageCode_,
        [this, edit](std::string id) { openPicker({edit, std::move(id)}); },
        [this, section](const std::string& id) {
          model_.removeListBlock(section, id);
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
      QPushButton* add = addButton(UI::localized("convert.addBlock", languageCode_), card);
      connect(add, &QPushButton::clicked, this, [this] { openPicker({Route::Kind::overlayAdd, ""}); });
      content->addWidget(add);
      chips(values.overlayBlockIDs, Route::Kind::overlayEdit, "convert.noOverlay");
      break;
    }
    case Section::randomVariation: {
      QPushButton* add = addButton(UI::localized("convert.addBlock", languageCode_), card);
      connect(add, &QPushButton::clicked, this, [this] { openPicker({Route::Kind::randomAdd, ""}); });
      content->addWidget(add);
      chips(values.randomVariationBlockIDs, Route::Kind::randomEdit, "convert.noVariationBlocks");
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(UI::localized("convert.overwriteChance", languageCode_), card));
      row->addStretch(1);
      // Only %1 is a placeholder and the last percent sign is literal, so a density of 12 reads
      // "12%".
      auto* value = new QLabel(QString("%1%").arg(values.randomVariationDensity), card);
      value->setObjectName("convert.overwriteChanceValue");
      row->addWidget(value);
      content->addLayout(row);
      // The callback updates the label directly because no redraw follows. Label and slider belong
      // to the same card, so the captured pointer is good for as long as the slider's callback can
      // run.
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
      QPushButton* add = addButton(UI::localized("convert.addLayer", languageCode_), card);
      add->setObjectName("convert.addLayer");
      connect(add, &QPushButton::clicked, this, [this] {
        // The id is made here and passed in; later edits, deletions and picks find the layer by
        // it, not by its position in the list.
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
  // The dot in the object name would start a class selector in a Qt style sheet, so it is escaped.
  // Selecting by name also keeps the background off the row's child widgets.
  row->setStyleSheet("#convert\\.layerRow { background: rgba(127,127,127,0.06); border-radius: 10px; }");
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(8);
  const std::string_view key = FineTuneLayers::titleKey(rule.title);
  // The callbacks copy the id because rule refers to an element of the layer list, which edits can
  // move or remove while the row still exists.
  const std::string id = rule.id;
  addLayerRowContent(
      rule,
      {.title = key.empty() ? QString::fromStdString(rule.title) : UI::localized(key, languageCode_),
       .previewSide = 44,
       .titleWidth = 112,
       .openBlock = [this, id] { openPicker({Route::Kind::layerBlock, id}); },
       .remove =
           [this, id] {
             model_.deleteHeightLayer(id);
             edited();
           },
       .writeLower =
           [this, id](double value) {
             FineTuneLayers::setLowerBound(model_.values().heightLayers, id, value);
             edited();
           },
       .writeUpper =
           [this, id](double value) {
             FineTuneLayers::setUpperBound(model_.values().heightLayers, id, value);
             edited();
           }},
      context_, languageCode_, column, row);
  return row;
}

void ConversionFineTunePanel::openPicker(Route route) {
  model_.openPicker(route);
  presentBlockPicker(
      this, UI::localized(FineTunePanelModel::pickerTitleKey(route.kind), languageCode_),
      context_, model_.pickerSelection(route),
      [this, route](std::string id) {
        model_.pick(route, id);
        edited();
      },
      [this] { model_.closePicker(); });
}

void ConversionFineTunePanel::restore(std::set<FineTuneSection> expanded,
                                      std::optional<FineTunePickerRoute> picker) {
  model_.restoreExpandedSections(std::move(expanded));
  // Redraws directly instead of through edited(), since restoring the view is not an edit the host
  // needs to hear about.
  rebuild();
  if (!picker) return;
  // A zero timer waits for the next turn of the event loop, giving the caller time to show the
  // panel. With this as context the call is dropped if the panel is destroyed first, and a panel
  // still hidden by then opens no sheet.
  QTimer::singleShot(0, this, [this, route = std::move(*picker)] {
    if (isVisible()) openPicker(route);
  });
}

}  // namespace Tessaria::Convert
