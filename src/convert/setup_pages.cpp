#include "convert/setup_pages.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "catalog/block_picker_rules.hpp"
#include "convert/progress_view.hpp"
#include "convert/result_panels.hpp"
#include "convert/scene_formats.hpp"
#include "convert/upload_rules.hpp"
#include "convert/view_parts.hpp"
#include "core/ascii.hpp"
#include "importers/mesh/obj_staging.hpp"
#include "localization/localizer.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria::convert {

namespace {

// Chips beyond this many are summed up in one line; the picker shows them all.
constexpr int shownChips = 24;
constexpr int chipColumns = 4;

QString blockName(const BlockCatalogStore& catalog, const std::string& id) {
  if (const auto name = catalog.displayName(id)) return QString::fromStdString(*name);
  std::string_view bare(id);
  if (bare.starts_with("minecraft:")) bare.remove_prefix(10);
  return QString::fromUtf8(bare.data(), static_cast<int>(bare.size()));
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

// The palette group: the two presets, the chips of the current palette, the note on an invalid
// palette and the custom-blocks button.
class PaletteSection : public QGroupBox {
 public:
  PaletteSection(SetupPalette& palette, std::string_view languageCode,
                 std::function<void()> changed, QWidget* parent)
      : QGroupBox(ui::localized("blocks", languageCode), parent),
        palette_(palette),
        languageCode_(languageCode),
        changed_(std::move(changed)) {
    setObjectName("convert.paletteSection");
    auto* layout = new QVBoxLayout(this);
    auto* presets = new QHBoxLayout;
    standard_ = new QPushButton(ui::localized("convert.standardPalette", languageCode), this);
    complete_ = new QPushButton(ui::localized("convert.moreColors", languageCode), this);
    for (QPushButton* preset : {standard_, complete_}) {
      preset->setCheckable(true);
      presets->addWidget(preset);
    }
    presets->addStretch(1);
    connect(standard_, &QPushButton::clicked, this, [this] { choosePreset(standardPreset()); });
    connect(complete_, &QPushButton::clicked, this, [this] { choosePreset(completePreset()); });
    layout->addLayout(presets);
    chips_ = new QGridLayout;
    chips_->setSpacing(6);
    layout->addLayout(chips_);
    note_ = new QLabel(ui::localized("convert.paletteRequired", languageCode), this);
    note_->setObjectName("convert.paletteRequired");
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note_);
    auto* row = new QHBoxLayout;
    custom_ = new QPushButton(ui::localized("convert.chooseCustomBlocks", languageCode), this);
    custom_->setObjectName("convert.chooseCustomBlocks");
    custom_->setIcon(
        ui::symbolIcon("square.grid.2x2", QWidget::palette().color(QPalette::ButtonText)));
    custom_->setDefault(true);
    custom_->setMinimumHeight(36);
    connect(custom_, &QPushButton::clicked, this, [this] {
      palette_.chooseCustomBlocks();
      changed_();
    });
    row->addWidget(custom_);
    row->addStretch(1);
    layout->addLayout(row);
  }

  void refresh() {
    const std::set<std::string> current = palette_.presetSelection();
    for (const auto& [button, preset] :
         {std::pair{standard_, standardPreset()}, std::pair{complete_, completePreset()}}) {
      button->setText(QString::fromStdString(preset.title(languageCode_)));
      button->setChecked(preset.isSelected(current));
    }
    clearLayout(chips_);
    const std::vector<std::string> ids = palette_.effectivePalette();
    const std::vector<BlockOption> chips =
        chipOptions(std::set<std::string>(ids.begin(), ids.end()), languageCode_);
    int index = 0;
    for (const BlockOption& option : chips) {
      if (index == shownChips) break;
      auto* chip = new QPushButton(this);
      chip->setFlat(true);
      chip->setObjectName("convert.chip");
      const QString name = QString::fromStdString(option.name);
      chip->setText(palette_.usesCustomPalette() ? name + "  \u00d7" : name);
      chip->setToolTip(QString::fromStdString(option.id));
      connect(chip, &QPushButton::clicked, this, [this, id = option.id] {
        if (palette_.usesCustomPalette()) {
          palette_.removeBlock(id);
        } else {
          palette_.customizeStandardPalette();
        }
        changed_();
      });
      chips_->addWidget(chip, index / chipColumns, index % chipColumns);
      ++index;
    }
    if (chips.size() > static_cast<std::size_t>(shownChips)) {
      auto* more = new QLabel(QStringLiteral("+%1").arg(chips.size() - shownChips), this);
      more->setForegroundRole(QPalette::PlaceholderText);
      chips_->addWidget(more, index / chipColumns, index % chipColumns);
    }
    note_->setVisible(!palette_.isValid());
  }

 private:
  PalettePreset standardPreset() const {
    return {"convert.standardPalette", palette_.standardPalette()};
  }
  PalettePreset completePreset() const {
    return {"convert.moreColors", palette_.completePalette()};
  }
  void choosePreset(const PalettePreset& preset) {
    palette_.choosePreset({preset.blockIDs.begin(), preset.blockIDs.end()});
    changed_();
  }

  SetupPalette& palette_;
  std::string languageCode_;
  std::function<void()> changed_;
  QPushButton* standard_;
  QPushButton* complete_;
  QGridLayout* chips_;
  QLabel* note_;
  QPushButton* custom_;
};

// The inline picker of several blocks: every colour block with a check box, and a button that
// closes it.
class InlineBlockPicker : public QWidget {
 public:
  InlineBlockPicker(SetupPalette& palette, const BlockCatalogStore& catalog,
                    std::string_view languageCode, std::function<void()> changed, QWidget* parent)
      : QWidget(parent), palette_(palette), changed_(std::move(changed)) {
    setObjectName("convert.blockPicker");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(ui::localized("blocks", languageCode), this);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(ui::localized("done", languageCode), this);
    done->setObjectName("convert.blockPickerDone");
    connect(done, &QPushButton::clicked, this, [this] {
      palette_.closePicker();
      changed_();
    });
    header->addWidget(done);
    layout->addLayout(header);
    list_ = new QListWidget(this);
    list_->setMinimumHeight(260);
    for (const std::string& id : palette_.completePalette()) {
      auto* item = new QListWidgetItem(blockName(catalog, id), list_);
      item->setData(Qt::UserRole, QString::fromStdString(id));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
      if (updating_) return;
      std::set<std::string> selection = palette_.selectedBlockIDs();
      const std::string id = item->data(Qt::UserRole).toString().toStdString();
      if (item->checkState() == Qt::Checked) {
        selection.insert(id);
      } else {
        selection.erase(id);
      }
      palette_.writeSelection(std::move(selection));
      changed_();
    });
    layout->addWidget(list_);
  }

  void refresh() {
    updating_ = true;
    const std::set<std::string>& selected = palette_.selectedBlockIDs();
    for (int row = 0; row < list_->count(); ++row) {
      QListWidgetItem* item = list_->item(row);
      const bool on = selected.contains(item->data(Qt::UserRole).toString().toStdString());
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
  }

 private:
  SetupPalette& palette_;
  std::function<void()> changed_;
  QListWidget* list_;
  bool updating_ = false;
};

SetupPageBase::SetupPageBase(SetupInputs inputs, const ConvertViewServices& services,
                             ModelPreparation::Work work, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      services_(services),
      languageCode_(services.languageCode),
      catalog_(BlockCatalogStore::sharedTemplate()),
      palette_(catalog_),
      preparation_(
          std::make_unique<ModelPreparation>(inputs_.sourceURL, std::move(work), uiExecutor())),
      self_(std::make_shared<SetupPageBase*>(this)) {
  preparation_->changes().observe([this] { refresh(); });
}

SetupPageBase::~SetupPageBase() = default;

void SetupPageBase::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(40, 24, 86, 32);
  layout->setSpacing(16);
  layout->addWidget(popButton(this, languageCode_), 0, Qt::AlignLeft);
  title_ = pageTitle({}, content);
  title_->setObjectName("convert.setupTitle");
  layout->addWidget(title_);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(18);
  auto* left = new QVBoxLayout;
  left->setSpacing(16);
  auto* fileCard = new ui::Card(content);
  fileCard_ = fileCard;
  fileCardLayout_ = fileCard->contentLayout();
  left->addWidget(fileCard);
  paletteSection_ = new PaletteSection(
      palette_, languageCode_, [this] { refresh(); }, content);
  left->addWidget(paletteSection_);
  left->addStretch(1);
  columns->addLayout(left, 1);
  auto* startCard = new ui::Card(content);
  startCard->setFixedWidth(340);
  start_ = new QPushButton(ui::localized("convert.start", languageCode_), startCard);
  start_->setObjectName("convert.startConversion");
  start_->setIcon(ui::symbolIcon("play.fill", start_->palette().color(QPalette::ButtonText), 22));
  start_->setMinimumHeight(88);
  start_->setDefault(true);
  QFont startFont = start_->font();
  startFont.setPointSizeF(16.5);
  startFont.setWeight(QFont::Black);
  start_->setFont(startFont);
  connect(start_, &QPushButton::clicked, this, [this] { start(); });
  startCard->contentLayout()->addWidget(start_);
  columns->addWidget(startCard, 0, Qt::AlignTop);
  layout->addLayout(columns);
  picker_ = new InlineBlockPicker(
      palette_, catalog_, languageCode_, [this] { refresh(); }, content);
  layout->addWidget(picker_);
  layout->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
}

void SetupPageBase::refresh() {
  if (title_ == nullptr) build();
  title_->setText(title());
  if (fileCardContent_ != nullptr) {
    // Later: the click that led here may come from a button inside it.
    fileCardContent_->hide();
    fileCardContent_->deleteLater();
  }
  fileCardContent_ = new QWidget(fileCard_);
  auto* card = new QVBoxLayout(fileCardContent_);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(10);
  fillFileCard(card);
  fileCardLayout_->addWidget(fileCardContent_);
  const bool pickerOpen = palette_.usesCustomPalette() && palette_.isPickerOpen();
  paletteSection_->setVisible(!pickerOpen);
  picker_->setVisible(pickerOpen);
  paletteSection_->refresh();
  if (pickerOpen) picker_->refresh();
  start_->setEnabled(canStart());
}

void SetupPageBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  palette_.fillIfEmpty();
  refresh();
  preparation_->prepare([weak = std::weak_ptr(self_)](bool ok) {
    if (const auto self = weak.lock(); self && ok) (*self)->openInitialPickerIfNeeded();
  });
}

void SetupPageBase::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) preparation_->cancel();
}

void SetupPageBase::openInitialPickerIfNeeded() {
  if (!palette_.beginInitialOpening(inputs_.opensBlockPickerOnAppear)) return;
  refresh();
  // One turn later, so that the picker opens after the update that showed the ready page.
  uiExecutor()([weak = std::weak_ptr(self_)] {
    if (const auto self = weak.lock()) {
      (*self)->palette_.openPicker();
      (*self)->refresh();
    }
  });
}

QLabel* SetupPageBase::fileNameRow(const QString& name, QWidget* parent) const {
  auto* label = new QLabel(parent);
  label->setObjectName("convert.setupFilename");
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, 560));
  label->setToolTip(name);
  return label;
}

void SetupPageBase::handOver(ConversionConfig config) {
  pendingConfig_ = config;
  if (NavigationStack* stack = navigationOf(this)) {
    stack->push(makeSizeStep(std::move(config), services_, stack));
  }
}

namespace {

ModelPreparation::Work sceneWork(const SetupInputs& inputs, const ConvertViewServices& services) {
  return [fromArchive = inputs.extractedFromArchive,
          base = services.temporaryBase](const std::filesystem::path& source) {
    return prepareSceneFile(source, fromArchive, base);
  };
}

ModelPreparation::Work objWork(const ConvertViewServices& services) {
  return [base = services.temporaryBase](const std::filesystem::path& source) {
    auto bundle =
        std::make_shared<OBJLoader::StagedBundle>(OBJLoader::StagedBundle::stage(source, base));
    std::filesystem::path url = bundle->url();
    const std::int64_t size = bundle->fileSize();
    return PreparedModel{std::move(url), std::move(bundle), size};
  };
}

}  // namespace

SceneSetupView::SceneSetupView(SetupInputs inputs, const ConvertViewServices& services,
                               QWidget* parent)
    : SetupPageBase(inputs, services, sceneWork(inputs, services), parent) {
  setObjectName("convert.sceneSetup");
}

std::string SceneSetupView::formatExtension() const {
  const auto& prepared = preparation().prepared();
  return convert::formatExtension(prepared ? std::optional(prepared->url) : std::nullopt,
                                  inputs_.sourceURL, inputs_.filename);
}

bool SceneSetupView::offersModelFolder() const {
  return !inputs_.extractedFromArchive && inputs_.sourceURL &&
         sceneFormatFor(lowerExtension(*inputs_.sourceURL)).offersModelFolder;
}

QString SceneSetupView::title() const {
  return QString::fromStdString(sceneFormatTitle(formatExtension(), languageCode_));
}

void SceneSetupView::fillFileCard(QVBoxLayout* card) {
  QWidget* parent = card->parentWidget();
  if (const auto& key = preparation().errorKey()) {
    card->addWidget(errorText(ui::localized(*key, languageCode_), parent));
  }
  if (offersModelFolder()) {
    auto* hint = new QLabel(ui::localized("convert.modelFolderHint", languageCode_), parent);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    card->addWidget(hint);
    auto* button = new QPushButton(parent);
    button->setObjectName("convert.chooseModelFolder");
    button->setIcon(ui::symbolIcon("folder", button->palette().color(QPalette::ButtonText)));
    button->setText(modelFolderAccess_
                        ? QString::fromStdString(modelFolderAccess_->path().filename().string())
                        : ui::localized("convert.chooseModelFolder", languageCode_));
    connect(button, &QPushButton::clicked, this, [this] {
      const auto folder = services_.chooseFolder
                              ? services_.chooseFolder(this)
                              : [this]() -> std::optional<std::filesystem::path> {
        const QString chosen = QFileDialog::getExistingDirectory(this);
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
      }();
      chooseModelFolder(folder);
    });
    card->addWidget(button, 0, Qt::AlignLeft);
    if (modelFolderError_) {
      card->addWidget(errorText(ui::localized("convert.modelFolderError", languageCode_), parent));
    }
  }
  const auto& prepared = preparation().prepared();
  const std::optional<std::int64_t> size =
      prepared && prepared->size ? prepared->size : inputs_.sourceFileSizeBytes;
  if (isLargeFile(size)) card->addWidget(makeLargeFileWarning(languageCode_, parent));
  card->addWidget(fileNameRow(QString::fromStdString(inputs_.filename), parent));
}

void SceneSetupView::chooseModelFolder(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return;
  auto access = inputs_.sourceURL ? ModelFolderAccess::make(*folder, *inputs_.sourceURL) : nullptr;
  if (access) {
    modelFolderAccess_ = std::move(access);
    modelFolderError_ = false;
  } else {
    modelFolderError_ = true;
  }
  refresh();
}

bool SceneSetupView::canStart() const {
  return preparation().prepared().has_value() && palette().isValid();
}

void SceneSetupView::start() {
  const auto& prepared = preparation().prepared();
  if (!prepared) {
    QMessageBox::information(this, ui::localized("convert.notConnectedTitle", languageCode_),
                             ui::localized("convert.notConnectedMessage", languageCode_));
    return;
  }
  auto options = palette().conversionOptions();
  if (!options) return;
  ConversionConfig config;
  config.modelFolderAccess = modelFolderAccess_;
  config.input = {sceneFormatFor(lowerExtension(prepared->url)).input, prepared->url};
  config.options = std::move(*options);
  config.displayFilename = inputs_.filename;
  handOver(std::move(config));
}

ObjSetupView::ObjSetupView(SetupInputs inputs, const ConvertViewServices& services, QWidget* parent)
    : SetupPageBase(std::move(inputs), services, objWork(services), parent) {
  setObjectName("convert.objSetup");
}

QString ObjSetupView::title() const { return ui::localized("obj.title", languageCode_); }

void ObjSetupView::fillFileCard(QVBoxLayout* card) {
  QWidget* parent = card->parentWidget();
  ModelPreparation& staging = preparation();
  if (staging.isPreparing()) {
    auto* progress = new ui::LoadingIndicator(
        ui::localized("convert.progressPreparing", languageCode_), 18, parent);
    progress->setObjectName("convert.preparing");
    card->addWidget(progress, 0, Qt::AlignLeft);
  }
  if (const auto& key = staging.errorKey()) {
    card->addWidget(errorText(ui::localized(*key, languageCode_), parent));
  }
  const auto& prepared = staging.prepared();
  const std::optional<std::int64_t> size = prepared ? prepared->size : inputs_.sourceFileSizeBytes;
  if (isLargeFile(size)) card->addWidget(makeLargeFileWarning(languageCode_, parent));
  const QString name = prepared ? QString::fromStdString(prepared->url.filename().string())
                                : QString::fromStdString(inputs_.filename);
  card->addWidget(fileNameRow(name, parent));
}

bool ObjSetupView::canStart() const {
  return !preparation().isPreparing() && preparation().prepared().has_value() &&
         palette().isValid();
}

void ObjSetupView::start() {
  const auto& prepared = preparation().prepared();
  if (!prepared) return;
  auto options = palette().conversionOptions();
  if (!options) return;
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, prepared->url};
  config.options = std::move(*options);
  const auto& source = preparation().source();
  config.displayFilename = source ? source->filename().string() : inputs_.filename;
  config.targetMaxEdgeBlocks = recommendedMaxEdge;
  handOver(std::move(config));
}

}  // namespace tessaria::convert
