#include "worlds/views/world_placement_screen.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "catalog/block_texture_cache.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/error.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/page_frames.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/views/movement_keys.hpp"
#include "worlds/views/placement_controls.hpp"
#include "worlds/views/placement_scene_pane.hpp"

namespace Tessaria {

namespace fs = std::filesystem;
using Edition = MinecraftWorldDescriptor::Edition;

namespace WorldViews {

// A line of the selection panel: a symbol and a text that wraps.
class StatusLine : public QWidget {
 public:
  explicit StatusLine(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
  }
  // No text hides the line. An invalid colour takes the secondary text colour.
  void show(const std::optional<QString>& text, std::string_view symbol = {}, QColor colour = {}, bool bold = true) {
    setVisible(text.has_value());
    if (!text) return;
    if (!colour.isValid()) colour = UI::uiColors(UI::isDarkPalette(palette())).secondaryText;
    text_->setText(*text);
    QFont font = text_->font();
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    text_->setFont(font);
    text_->setStyleSheet(QString("color: %1").arg(colour.name(QColor::HexArgb)));
    icon_->setVisible(!symbol.empty());
    if (!symbol.empty()) icon_->setPixmap(UI::symbolIcon(symbol, colour, 16).pixmap(16, 16));
  }
  QString text() const { return text_->text(); }

 private:
  QLabel* icon_;
  QLabel* text_;
};

// The panel of the world row and its lines: a rounded plate a little lighter than the window.
class SelectionPanel : public QWidget {
 public:
  explicit SelectionPanel(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = UI::isDarkPalette(palette());
    QColor fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    fill.setAlphaF(dark ? 0.045 : 0.03);
    QColor line = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    line.setAlphaF(dark ? 0.06 : 0.07);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  }
};

// A small plate of the window's material holding a label (the badge, the cards).
class Plate : public QWidget {
 public:
  Plate(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    layout_ = row;
  }
  QHBoxLayout* row() const { return layout_; }
  void setRadius(qreal radius) { radius_ = radius; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.9);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    const qreal r = std::min(radius_, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  }

 private:
  qreal radius_;
  QHBoxLayout* layout_;
};

class SymbolLabel : public QWidget {
 public:
  SymbolLabel(std::string_view symbol, int side, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(side, side);
  }
  void setSymbol(std::string_view symbol) {
    symbol_ = symbol;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    UI::paintSymbol(painter, QRectF(rect()), symbol_, UI::uiColors(UI::isDarkPalette(palette())).secondaryText);
  }

 private:
  std::string symbol_;
};

// Notes an Escape key that reaches the watched menu while it is open, until the events of that key
// have been handled.
class EscapeWatch : public QObject {
 public:
  EscapeWatch(bool& tookEscape, QObject* parent) : QObject(parent), tookEscape_(tookEscape) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      tookEscape_ = true;
      QTimer::singleShot(0, this, [this] { tookEscape_ = false; });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool& tookEscape_;
};

// The rounded corners of the preview area over the 3D pane: outside the rounded rectangle it
// paints the window's own colour, so the scene shows through the rounded shape only (an OpenGL
// view draws past any mask of its own), and along the edge the area's outline. It takes no
// clicks.
class RoundedCorners : public QWidget {
 public:
  RoundedCorners(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(outside.subtracted(inside), palette().color(QPalette::Window));
    const bool dark = UI::isDarkPalette(palette());
    QColor line = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    line.setAlphaF(dark ? 0.08 : 0.07);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
  }

 private:
  qreal radius_;
};

// The preview area: its rounded background, the 3D pane, the loading card or the empty state, and
// over them the badge (top-leading), the write card (centre) and the control panel
// (bottom-trailing).
class PreviewArea : public QWidget {
 public:
  PreviewArea(PlacementScenePane* pane, PlacementControls* controls, QWidget* parent)
      : QWidget(parent), pane_(pane), controls_(controls) {
    pane_->setParent(this);
    corners_ = new RoundedCorners(22, this);
    controls_->setParent(this);
    loading_ = new Plate(16, this);
    loadingIndicator_ = new UI::LoadingIndicator(QString(), 20, loading_);
    loading_->row()->setContentsMargins(18, 14, 18, 14);
    loading_->row()->addWidget(loadingIndicator_);
    empty_ = new QWidget(this);
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    emptySymbol_ = new SymbolLabel("square.stack.3d.down.right", 40, empty_);
    emptyTitle_ = new QLabel(empty_);
    QFont heading = emptyTitle_->font();
    heading.setWeight(QFont::DemiBold);
    heading.setPixelSize(17);
    emptyTitle_->setFont(heading);
    emptyTitle_->setWordWrap(true);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyHint_ = new QLabel(empty_);
    emptyHint_->setWordWrap(true);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    column->addWidget(emptyTitle_);
    column->addWidget(emptyHint_);
    badge_ = new Plate(12, this);
    badgeSymbol_ = new SymbolLabel("info.circle", 14, badge_);
    badgeText_ = new QLabel(badge_);
    badgeText_->setWordWrap(true);
    QFont caption = badgeText_->font();
    caption.setWeight(QFont::DemiBold);
    caption.setPixelSize(12);
    badgeText_->setFont(caption);
    badge_->row()->setContentsMargins(8, 8, 8, 8);
    badge_->row()->addWidget(badgeSymbol_, 0, Qt::AlignTop);
    badge_->row()->addWidget(badgeText_, 1);
    write_ = new Plate(14, this);
    write_->row()->setContentsMargins(16, 12, 16, 12);
    writeIndicator_ = new UI::LoadingIndicator(QString(), 20, write_);
    write_->row()->addWidget(writeIndicator_);
  }

  struct State {
    bool showsScene = false;
    std::optional<QString> loading;
    std::optional<std::pair<QString, QString>> empty;
    std::optional<std::pair<std::string_view, QString>> badge;
    bool carveBadge = false;
    std::optional<QString> writing;
    bool showsControls = false;
  };

  void refresh(const State& state) {
    pane_->setVisible(state.showsScene);
    loading_->setVisible(state.loading.has_value());
    if (state.loading) setIndicatorTitle(loadingIndicator_, loading_, *state.loading);
    empty_->setVisible(state.empty.has_value());
    if (state.empty) {
      emptyTitle_->setText(state.empty->first);
      emptyHint_->setText(state.empty->second);
    }
    badge_->setVisible(state.badge.has_value());
    if (state.badge) {
      badgeSymbol_->setSymbol(state.badge->first);
      badgeText_->setText(state.badge->second);
      badge_->setRadius(state.carveBadge ? 1000 : 12);
    }
    write_->setVisible(state.writing.has_value());
    if (state.writing) setIndicatorTitle(writeIndicator_, write_, *state.writing);
    controls_->setVisible(state.showsControls);
    place();
  }

  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyHint() const { return emptyHint_; }
  bool showsEmptyState() const { return !empty_->isHidden(); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = UI::isDarkPalette(palette());
    QColor fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    fill.setAlphaF(dark ? 0.025 : 0.02);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
  }

 private:
  // The indicator's title is made once; a new title needs a new indicator.
  void setIndicatorTitle(UI::LoadingIndicator*& indicator, Plate* plate, const QString& title) {
    if (indicator->property("title").toString() == title) return;
    plate->row()->removeWidget(indicator);
    delete indicator;
    indicator = new UI::LoadingIndicator(title, 20, plate);
    indicator->setProperty("title", title);
    plate->row()->addWidget(indicator);
    indicator->show();
  }

  void place() {
    // The scene fills the area (see below for a panel over its middle), clipped to its rounded
    // shape by the corners above it.
    corners_->setGeometry(rect());
    corners_->raise();
    const auto centre = [this](QWidget* widget) {
      const QSize size = widget->sizeHint().boundedTo(QSize(std::max(width() - 32, 1), height()));
      widget->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    };
    centre(loading_);
    centre(write_);
    const int emptyWidth = std::min(width(), 460);
    const int emptyHeight = empty_->layout()->heightForWidth(emptyWidth) > 0 ? empty_->layout()->heightForWidth(emptyWidth)
                                                                           : empty_->sizeHint().height();
    empty_->setGeometry((width() - emptyWidth) / 2, (height() - emptyHeight) / 2, emptyWidth, emptyHeight);
    const int badgeWidth = std::min(badge_->sizeHint().width(), std::max(width() / 2, 200));
    const int badgeHeight = badge_->layout()->hasHeightForWidth() ? badge_->layout()->heightForWidth(badgeWidth)
                                                                  : badge_->sizeHint().height();
    badge_->setGeometry(8 + 6, 8 + 6, badgeWidth, badgeHeight);
    const QSize wanted = controls_->sizeHint();
    const int controlsWidth = std::min(wanted.width(), std::max(width() - 36, 0));
    controls_->setGeometry(width() - 18 - controlsWidth, 0, controlsWidth, height() - 18);
    const QSize fitted = controls_->sizeHint();
    controls_->setGeometry(width() - 18 - controlsWidth, height() - 18 - fitted.height(), controlsWidth,
                           fitted.height());
    controls_->raise();
    // The camera frames the model in the scene's middle. A panel that covers a sixteenth or more
    // of the area's middle (its central half, in a small window) would cover the model there: the
    // scene then reaches past the area's left edge by as much as the panel covers of its width,
    // so that its middle is the middle of the part beside the panel; its height, and so the
    // model's size, stay.
    const QRect middle(width() / 4, height() / 4, width() / 2, height() / 2);
    const QRect overlap = controls_->geometry() & middle;
    const bool overMiddle = !controls_->isHidden() && !overlap.isEmpty() &&
                            16 * overlap.width() * overlap.height() >= middle.width() * middle.height();
    const int covered = overMiddle ? width() - controls_->geometry().left() : 0;
    pane_->setGeometry(-covered, 0, width() + covered, height());
    badge_->raise();
    write_->raise();
  }

  PlacementScenePane* pane_;
  RoundedCorners* corners_;
  PlacementControls* controls_;
  Plate* loading_;
  UI::LoadingIndicator* loadingIndicator_;
  QWidget* empty_;
  SymbolLabel* emptySymbol_;
  QLabel* emptyTitle_;
  QLabel* emptyHint_;
  Plate* badge_;
  SymbolLabel* badgeSymbol_;
  QLabel* badgeText_;
  Plate* write_;
  UI::LoadingIndicator* writeIndicator_;
};

}  // namespace WorldViews

namespace {

QPushButton* borderedButton(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setMinimumHeight(32);
  return button;
}

}  // namespace

WorldPlacementScreenServices WorldPlacementScreenServices::standard(MinecraftJavaWorldStore& javaStore,
                                                                    MinecraftBedrockWorldStore& bedrockStore,
                                                                    TaskRunner& runner, UserDefaults& defaults,
                                                                    DetachedExecutor uiThread,
                                                                    std::string languageCode) {
  WorldPlacementScreenServices services;
  services.viewModel.javaStore = &javaStore;
  services.viewModel.bedrockStore = &bedrockStore;
  services.viewModel.runner = &runner;
  services.viewModel.defaults = &defaults;
  services.viewModel.languageCode = languageCode;
  services.chooseJavaFolder = [&javaStore](const fs::path& folder) { return javaStore.chooseFolder(folder); };
  services.scanBedrockFolder = [&defaults](const fs::path& folder) {
    return MinecraftBedrockWorldFolderProbe::scanSelectedFolder(folder, defaults);
  };
  services.uiThread = std::move(uiThread);
  services.languageCode = std::move(languageCode);
  return services;
}

// The view model over the screen's services: posts go onto the UI thread and timers run on this
// screen unless the services bring their own, and the textures come from the screen's own
// texture cache.
void WorldPlacementScreen::makeViewModel(std::shared_ptr<const BlockGrid> model,
                                         std::string modelTitle) {
  PlacementViewModel::Services vmServices = services_.viewModel;
  if (!vmServices.post) vmServices.post = services_.uiThread;
  if (!vmServices.schedule) {
    vmServices.schedule = [this](std::chrono::nanoseconds delay, std::function<void()> action) {
      const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
      QTimer::singleShot(static_cast<int>(std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max())), this,
                         std::move(action));
    };
  }
  vmServices.languageCode = code_;
  if (services_.catalog != nullptr) {
    catalog_ = std::make_unique<BlockTextureCache>(*services_.catalog);
    vmServices.catalog = catalog_.get();
  }
  viewModel_ = std::make_unique<PlacementViewModel>(std::move(model), std::move(modelTitle), std::move(vmServices));
}

// The title and the model's name, and Done (also on Escape).
QWidget* WorldPlacementScreen::buildHeader() {
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(18);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(8);
  title_ = new QLabel(header);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(32);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  title_->setWordWrap(true);
  subtitle_ = new QLabel(QString::fromStdString(modelTitle_), header);
  QFont subtitleFont = subtitle_->font();
  subtitleFont.setWeight(QFont::DemiBold);
  subtitle_->setFont(subtitleFont);
  subtitle_->setForegroundRole(QPalette::PlaceholderText);
  subtitle_->setWordWrap(true);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  headerRow->addLayout(titles, 1);
  done_ = new QPushButton(header);
  done_->setMinimumHeight(36);
  done_->setDefault(false);
  connect(done_, &QPushButton::clicked, this, [this] {
    if (services_.close) services_.close();
  });
  headerRow->addWidget(done_, 0, Qt::AlignTop);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    // Escape in an open menu (the world list's) closes that menu, not the screen: whether the
    // menu has closed already or is still open when the shortcut comes.
    if (menuTookEscape_) {
      menuTookEscape_ = false;
      return;
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
      if (auto* list = qobject_cast<QComboBox*>(popup->parentWidget())) {
        list->hidePopup();
      } else {
        popup->close();
      }
      return;
    }
    if (services_.close) services_.close();
  });
  return header;
}

// The world row (picker, folder and reload buttons) and the status lines below it.
void WorldPlacementScreen::buildSelectionPanel() {
  selection_ = new WorldViews::SelectionPanel;
  auto* panel = new QVBoxLayout(selection_);
  panel->setContentsMargins(14, 14, 14, 14);
  panel->setSpacing(8);
  auto* worldRow = new QHBoxLayout;
  worldRow->setSpacing(12);
  worldLabel_ = new QLabel(selection_);
  QFont bold = worldLabel_->font();
  bold.setWeight(QFont::Bold);
  worldLabel_->setFont(bold);
  // As wide as its longest world takes, within the row's room; a name that still does not fit
  // loses its middle, so the edition at its end stays readable.
  picker_ = new UI::ElidingComboBox(selection_);
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  picker_->setMaximumWidth(520);
  picker_->setMinimumWidth(180);
  picker_->setMinimumHeight(32);
  picker_->view()->installEventFilter(new WorldViews::EscapeWatch(menuTookEscape_, picker_));
  connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshingPicker_ || index < 0) return;
    // The last folder check's result spoke of that choice, not of the world chosen now.
    if (!isCheckingFolder_) {
      folderCheckMessage_ = nullptr;
      ++folderMessageCount_;
    }
    viewModel_->chooseWorld(picker_->itemData(index).toString().toStdString());
  });
  folderButton_ = borderedButton(selection_);
  connect(folderButton_, &QPushButton::clicked, this, [this] { chooseFolder(); });
  reloadButton_ = borderedButton(selection_);
  connect(reloadButton_, &QPushButton::clicked, this, [this] { reloadWorlds(); });
  worldRow->addWidget(worldLabel_);
  worldRow->addWidget(picker_, 1, Qt::AlignLeft);
  worldRow->addStretch(0);
  worldRow->addSpacing(16);
  worldRow->addWidget(folderButton_);
  worldRow->addWidget(reloadButton_);
  panel->addLayout(worldRow);
  status_ = new WorldViews::StatusLine(selection_);
  folderChecking_ = new WorldViews::StatusLine(selection_);
  folderMessage_ = new QLabel(selection_);
  folderMessage_->setWordWrap(true);
  folderMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folderMessage_->setForegroundRole(QPalette::PlaceholderText);
  error_ = new QLabel(selection_);
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  writeStatus_ = new WorldViews::StatusLine(selection_);
  unavailable_ = new WorldViews::StatusLine(selection_);
  validation_ = new WorldViews::StatusLine(selection_);
  for (QWidget* line : {static_cast<QWidget*>(status_), static_cast<QWidget*>(folderChecking_),
                        static_cast<QWidget*>(folderMessage_), static_cast<QWidget*>(error_),
                        static_cast<QWidget*>(writeStatus_), static_cast<QWidget*>(unavailable_),
                        static_cast<QWidget*>(validation_)}) {
    panel->addWidget(line);
  }
}

WorldPlacementScreen::WorldPlacementScreen(BlockGrid model, std::string modelTitle,
                                           WorldPlacementScreenServices services, QWidget* parent)
    : WorldPlacementScreen(std::make_shared<const BlockGrid>(std::move(model)),
                           std::move(modelTitle), std::move(services), parent) {}

WorldPlacementScreen::WorldPlacementScreen(std::shared_ptr<const BlockGrid> model,
                                           std::string modelTitle,
                                           WorldPlacementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), code_(services_.languageCode), modelTitle_(modelTitle) {
  setFocusPolicy(Qt::StrongFocus);
  makeViewModel(std::move(model), std::move(modelTitle));
  QWidget* header = buildHeader();
  buildSelectionPanel();

  // Preview area.
  auto* pane = new PlacementScenePane(
      *services_.viewModel.runner,
      {.cameraFocusChanged = [this](const V3i& focus) { viewModel_->updateDirectCameraFocus(focus); },
       .areaExpansionTapped = [this](PreviewAreaDirection side) { viewModel_->expandPreviewArea(side); }});
  // A key repeats after one movement step; a move button only once it is held, not clicked.
  const auto moveAfter = [this](std::chrono::nanoseconds firstRepeat) {
    return [this, firstRepeat](PlacementMoveDirection direction, bool pressed) {
      if (pressed) {
        viewModel_->directionPressed(direction, firstRepeat);
      } else {
        viewModel_->directionReleased(direction);
      }
    };
  };
  const auto move = moveAfter(PlacementViewModel::movementInterval);
  auto* controls = new PlacementControls(
      {.chooseEditMode = [this](WorldEditMode mode) { viewModel_->setWorldEditMode(mode); },
       .toggleSupports = [this] { viewModel_->toggleSupports(); },
       .setInWorld = [this] { askSetInWorld(); },
       .move = moveAfter(PlacementViewModel::buttonHoldDelay),
       .rotate = [this] { viewModel_->rotateModel(); }});
  pane_ = pane;
  controls_ = controls;
  preview_ = new WorldViews::PreviewArea(pane, controls, nullptr);
  keys_ = new MovementKeyCapture(this, move);

  auto* frame = new UI::WorldPreviewFrame(header, selection_, preview_, new QWidget, this);
  frame_ = frame;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  viewModel_->setObserver([this] { refresh(); });
  refresh();
}

WorldPlacementScreen::~WorldPlacementScreen() {
  // The key capture lets go of held keys when the screen hides, which its destruction does later:
  // it goes first, while the view model it reports to is still there.
  delete keys_;
  keys_ = nullptr;
  lifetime_.end();
  viewModel_->setObserver({});
  viewModel_->stop();
}

void WorldPlacementScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored after a minimise comes back as it was: only the screen's own appearance
  // scans and loads.
  if (event->spontaneous() || didStart_) return;
  didStart_ = true;
  reloadWorlds();
  scenePane()->setFocus(Qt::OtherFocusReason);
}

void WorldPlacementScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window keeps its placement, its load and its Bedrock copy.
  if (event->spontaneous() || !didStart_) return;
  viewModel_->stop();
  didStart_ = false;
}

void WorldPlacementScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || viewModel_ == nullptr) return;
  refreshTexts();
  refreshStatusLines();
}

void WorldPlacementScreen::setLanguage(std::string_view code) {
  if (code == code_) return;
  code_ = std::string(code);
  refresh();
}

void WorldPlacementScreen::reloadWorlds() {
  viewModel_->reloadWorlds();
}

void WorldPlacementScreen::chooseFolder() {
  if (isCheckingFolder_) return;
  std::optional<fs::path> folder;
  if (services_.chooseFolder) {
    folder = services_.chooseFolder(this);
  } else {
    // The games keep their worlds under dot-folders (~/.minecraft, ~/.local/share/...).
    folder = UI::chooseExistingFolder(this, UI::localized("worldAccess.chooseFolder", code_), true);
  }
  // A cancelled choice changes nothing, an earlier message included.
  if (!folder) return;
  isCheckingFolder_ = true;
  folderCheckMessage_ = nullptr;
  ++folderMessageCount_;
  refresh();
  checkChosenFolder(*folder);
}

void WorldPlacementScreen::checkChosenFolder(const fs::path& folder) {
  struct Checked {
    std::vector<MinecraftWorldDescriptor> javaWorlds;
    std::optional<MinecraftBedrockWorldFolderProbe::Result> bedrock;
  };
  runDetached(
      *services_.viewModel.runner,
      [java = services_.chooseJavaFolder, bedrock = services_.scanBedrockFolder, folder] {
        Checked checked;
        checked.javaWorlds = java(folder);
        if (checked.javaWorlds.empty()) checked.bedrock = bedrock(folder);
        return checked;
      },
      std::stop_token{})
      .then(
          [this](DetachedOutcome<Checked> outcome) {
            isCheckingFolder_ = false;
            ++folderMessageCount_;
            folderSavedNewsWaits_ = false;
            try {
              Checked checked = std::move(outcome).get();
              if (!checked.javaWorlds.empty()) {
                folderCheckMessage_ = [](std::string_view code) {
                  return localizedString("worldAccess.scan.saved", {}, code);
                };
                folderSavedNewsWaits_ = true;
                // Selected before the rescan, which then shows the folder's world once it lists it.
                viewModel_->reloadWorlds(checked.javaWorlds.front().id);
                return;
              }
              // The probe's words without its worlds, which go to the list.
              MinecraftBedrockWorldFolderProbe::Result words;
              words.message = checked.bedrock->message;
              folderCheckMessage_ = [words = std::move(words)](std::string_view code) { return words.messageText(code); };
              applyFolderProbeResult(std::move(checked.bedrock->worlds));
            } catch (...) {
              folderCheckMessage_ = [failure = std::current_exception()](std::string_view code) {
                return localizedFailureText(failure, code);
              };
            }
            refresh();
          },
          services_.uiThread, lifetime_.token());
}

void WorldPlacementScreen::applyFolderProbeResult(std::vector<MinecraftWorldDescriptor> found) {
  // The folder's Bedrock worlds replace those listed before; the Java worlds stay.
  std::vector<MinecraftWorldDescriptor> worlds;
  for (const MinecraftWorldDescriptor& world : viewModel_->worldList().worlds()) {
    if (world.edition == Edition::java) worlds.push_back(world);
  }
  const std::string selected = viewModel_->worldList().selectedWorldID();
  const bool keepsSelection = std::any_of(found.begin(), found.end(),
                                          [&](const MinecraftWorldDescriptor& w) { return w.id == selected; });
  std::optional<std::string> first;
  if (!found.empty() && !keepsSelection) first = found.front().id;
  worlds.insert(worlds.end(), found.begin(), found.end());
  std::stable_sort(worlds.begin(), worlds.end(), worldDescriptorPrecedes);
  viewModel_->setWorlds(std::move(worlds));
  if (first) {
    viewModel_->chooseWorld(*first);
  } else {
    viewModel_->reselectPreferredWorld(true);
  }
}

void WorldPlacementScreen::askSetInWorld() {
  const auto& snapshot = viewModel_->session().snapshot();
  confirmedWorldID_ = snapshot ? std::optional(snapshot->world.id) : std::nullopt;
  if (!confirmedWorldID_ || confirmation_ != nullptr) return;
  const std::string name = snapshot->world.displayName;
  // Worlds of one name are told apart by their folder, as the world menu and the ready line do.
  const std::optional<std::string> folder = distinguishingFolderName(snapshot->world, viewModel_->worldList().worlds());
  const std::string title = folder ? localizedString("worldSafety.askInFolder", {name, *folder}, code_)
                                   : localizedString("worldSafety.ask", {name}, code_);
  std::string message = localizedString("worldSafety.risk", {}, code_) + "\n" +
                        localizedString("worldSafety.firstUse", {}, code_);
  if (viewModel_->worldEditMode() == WorldEditMode::remove) {
    message = localizedString("worldPreview.carve.confirm", {viewModel_->carveCount()}, code_) + "\n\n" + message;
  }
  confirmation_ = new QMessageBox(QMessageBox::Warning,
                                  QString::fromStdString(title), QString::fromStdString(title),
                                  QMessageBox::NoButton, this);
  confirmation_->setInformativeText(QString::fromStdString(message));
  QPushButton* copy = confirmation_->addButton(UI::localized("worldSafety.copyContinue", code_), QMessageBox::AcceptRole);
  QPushButton* skip = confirmation_->addButton(UI::localized("worldSafety.skipCopy", code_), QMessageBox::DestructiveRole);
  QPushButton* cancel = confirmation_->addButton(UI::localized("cancel", code_), QMessageBox::RejectRole);
  confirmation_->setDefaultButton(cancel);
  confirmation_->setEscapeButton(cancel);
  connect(confirmation_, &QMessageBox::finished, this, [this, copy, skip] {
    QAbstractButton* clicked = confirmation_->clickedButton();
    confirmation_->deleteLater();
    confirmation_ = nullptr;
    if (clicked == copy || clicked == skip) viewModel_->setInWorld(confirmedWorldID_, clicked == copy);
    refresh();
  });
  confirmation_->open();
}

std::vector<QString> WorldPlacementScreen::statusTexts() const {
  std::vector<QString> texts;
  if (!selection_->isVisibleTo(this)) return texts;
  for (WorldViews::StatusLine* line : {status_, folderChecking_}) {
    if (!line->isHidden()) texts.push_back(line->text());
  }
  for (QLabel* label : {folderMessage_, error_}) {
    if (!label->isHidden()) texts.push_back(label->text());
  }
  for (WorldViews::StatusLine* line : {writeStatus_, unavailable_, validation_}) {
    if (!line->isHidden()) texts.push_back(line->text());
  }
  return texts;
}

std::optional<QString> WorldPlacementScreen::emptyStateText() const {
  if (!preview_->showsEmptyState()) return std::nullopt;
  return preview_->emptyTitle()->text() + "\n" + preview_->emptyHint()->text();
}

namespace {

// The line of a write under way: a Bedrock world's edit is prepared as a job for the game.
std::string_view writeStatusKey(const PlacementViewModel& vm) {
  const bool bedrockShown =
      vm.session().snapshot() && vm.session().snapshot()->world.edition == Edition::bedrock;
  return bedrockShown ? "worldPreview.preparingJob" : "worldPreview.writingWorld";
}

}  // namespace

void WorldPlacementScreen::refresh() {
  refreshTexts();
  refreshPicker();
  refreshStatusLines();
  refreshPreviewArea();
}

// The titles, buttons and labels in the screen's language and colours.
void WorldPlacementScreen::refreshTexts() {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const auto text = [this](std::string_view key) { return UI::localized(key, code_); };
  title_->setText(text("worldPreview.title"));
  done_->setStyleSheet(QString("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 7px 18px;"
                               " font-weight: bold; }")
                           .arg(colors.accent.name(), colors.accentText.name()));
  done_->setText(text("done"));
  worldLabel_->setText(text("worldPreview.world"));
  folderButton_->setText(text("worldAccess.chooseFolder"));
  folderButton_->setIcon(UI::symbolIcon("folder", colors.text, 16));
  reloadButton_->setText(text("worldPreview.reload"));
  controls()->setTexts(code_);
}

// The world picker lists the worlds in order, the selected one chosen.
void WorldPlacementScreen::refreshPicker() {
  const PlacementViewModel& vm = *viewModel_;
  refreshingPicker_ = true;
  bool same = picker_->count() == static_cast<int>(vm.worldList().worlds().size());
  // Each world with its edition, as both editions may be listed side by side; worlds of one name
  // (copies of a world) with their folder's name, which tells them apart.
  const auto named = [this](const MinecraftWorldDescriptor& world) {
    return localizedString(world.edition == MinecraftWorldDescriptor::Edition::bedrock
                               ? "worldAccess.entry.bedrock"
                               : "worldAccess.entry.java",
                           {world.displayName}, code_);
  };
  const auto entry = [this, &named, &vm](const MinecraftWorldDescriptor& world) {
    std::string text = named(world);
    const std::optional<std::string> folder = distinguishingFolderName(world, vm.worldList().worlds());
    if (!folder) return text;
    return localizedString("worldAccess.entry.inFolder", {text, *folder}, code_);
  };
  for (int i = 0; same && i < picker_->count(); ++i) {
    const MinecraftWorldDescriptor& world = vm.worldList().worlds()[static_cast<std::size_t>(i)];
    same = picker_->itemData(i).toString().toStdString() == world.id &&
           picker_->itemText(i).toStdString() == entry(world);
  }
  if (!same) {
    picker_->clear();
    for (const MinecraftWorldDescriptor& world : vm.worldList().worlds()) {
      picker_->addItem(QString::fromStdString(entry(world)), QString::fromStdString(world.id));
    }
  }
  picker_->setCurrentIndex(picker_->findData(QString::fromStdString(vm.worldList().selectedWorldID())));
  refreshingPicker_ = false;
  folderButton_->setEnabled(!isCheckingFolder_);
}

// The selection panel's lines: scan and load, folder check, error, write, unavailable chunks and
// the placement's validation.
void WorldPlacementScreen::refreshStatusLines() {
  const PlacementViewModel& vm = *viewModel_;
  const PlacementPreviewSession& preview = vm.session();
  // That the access was saved is news while the folder's world comes up; a while after it shows
  // (with the model in it, however long its surroundings take to refine), the line goes.
  if (folderSavedNewsWaits_ && folderCheckMessage_ && !isCheckingFolder_ && !isScanningWorlds() &&
      preview.snapshot() && preview.snapshot()->world.id == vm.worldList().selectedWorldID() &&
      preview.directModelReady()) {
    folderSavedNewsWaits_ = false;
    QTimer::singleShot(services_.folderSavedNewsTime, this, [this, count = folderMessageCount_] {
      if (count != folderMessageCount_) return;
      folderCheckMessage_ = nullptr;
      ++folderMessageCount_;
      refresh();
    });
  }
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const auto text = [this](std::string_view key) { return UI::localized(key, code_); };
  const auto& snapshot = preview.snapshot();
  const bool empty = vm.worldList().worlds().empty();
  const QColor secondary = colors.secondaryText;
  if (vm.worldList().isScanning()) {
    status_->show(text("worldPreview.scanning"), "arrow.trianglehead.2.clockwise.rotate.90", secondary);
  } else if (preview.isLoadingPreview() || preview.isRefiningPreview()) {
    status_->show(text("worldPreview.loading"), "arrow.trianglehead.2.clockwise.rotate.90", secondary);
  } else if (snapshot) {
    QColor hint = colors.text;
    hint.setAlphaF(0.72);
    status_->show(text("worldPreview.expandInSceneHint"), "arrow.up.left.and.arrow.down.right", hint);
  } else if (!empty && !vm.errorMessage()) {
    // A world whose load failed says why instead (the error line); asking to choose one would
    // contradict it.
    status_->show(text("worldPreview.waiting"), {}, secondary, false);
  } else {
    status_->show(std::nullopt);
  }
  folderChecking_->show(isCheckingFolder_ ? std::optional(text("worldPreview.iosCheckingFolder")) : std::nullopt,
                        "arrow.trianglehead.2.clockwise.rotate.90", secondary);
  folderMessage_->setVisible(folderCheckMessage_ != nullptr);
  if (folderCheckMessage_) folderMessage_->setText(QString::fromStdString(folderCheckMessage_(code_)));
  error_->setVisible(vm.errorMessage().has_value());
  if (vm.errorMessage()) {
    error_->setText(QString::fromStdString(*vm.errorMessage()));
    error_->setStyleSheet(QString("color: %1").arg(colors.danger.name()));
  }
  if (vm.isWritingWorld()) {
    writeStatus_->show(text(writeStatusKey(vm)),
                       vm.worldEditMode() == WorldEditMode::remove ? "minus.circle" : "externaldrive.badge.plus",
                       colors.warning);
  } else if (vm.worldWriteMessage() && vm.worldWriteMessage() != vm.placementValidationMessage()) {
    // A job's state that also keeps the next placement from starting is said once, as the reason.
    writeStatus_->show(QString::fromStdString(*vm.worldWriteMessage()), "info.circle", secondary);
  } else {
    writeStatus_->show(std::nullopt);
  }
  if (preview.unavailableChunkCount() >= 1) {
    std::string notice =
        localizedString("worldPreview.unavailableChunks", {preview.unavailableChunkCount()}, code_);
    // The grey chunks that could not be read, and those of a newer or an older format, each named.
    for (const auto& [chunks, one, many] :
         {std::tuple{preview.damagedChunks(), "worldPreview.damagedChunk", "worldPreview.damagedChunks"},
          std::tuple{preview.newerFormatChunks(), "worldPreview.newerChunk", "worldPreview.newerChunks"},
          std::tuple{preview.olderFormatChunks(), "worldPreview.olderChunk", "worldPreview.olderChunks"}}) {
      if (chunks.empty()) continue;
      notice += "\n";
      notice += chunks.size() == 1
                    ? localizedString(one, {chunks[0].x, chunks[0].z}, code_)
                    : localizedString(many, {static_cast<std::int64_t>(chunks.size()), chunks[0].x, chunks[0].z}, code_);
    }
    // A region file the edit refuses as a whole is named with the refusal, so that its grey
    // chunks are not left unexplained.
    if (const MinecraftDirectWorldData* world = preview.directWorld()) {
      for (const auto& [region, refusal] : world->refusedRegions) {
        notice += "\n";
        notice += localizedString(refusal.key, refusal.arguments, code_);
      }
    }
    unavailable_->show(QString::fromStdString(notice), "square.dashed", secondary);
  } else {
    unavailable_->show(std::nullopt);
  }
  validation_->show(vm.placementValidationMessage()
                        ? std::optional(QString::fromStdString(*vm.placementValidationMessage()))
                        : std::nullopt,
                    "exclamationmark.triangle.fill", colors.warning);
}

// The preview area's scene, loading and empty states, badge and controls, and the frame around it.
void WorldPlacementScreen::refreshPreviewArea() {
  const PlacementViewModel& vm = *viewModel_;
  const PlacementPreviewSession& preview = vm.session();
  const auto text = [this](std::string_view key) { return UI::localized(key, code_); };
  const auto& snapshot = preview.snapshot();
  const bool empty = vm.worldList().worlds().empty();
  const bool isScanning = vm.worldList().isScanning();
  WorldViews::PreviewArea::State area;
  area.showsScene = snapshot.has_value() && !preview.isLoadingPreview();
  if (!snapshot && (isScanning || preview.isLoadingPreview())) {
    area.loading = text("worldPreview.loading");
  } else if (empty && !isScanning) {
    if (vm.errorMessage()) {
      // A failed scan says why instead of claiming there are no worlds.
      area.empty = std::pair{text("worldPreview.noWorlds"), QString::fromStdString(*vm.errorMessage())};
    } else {
      area.empty = std::pair{text("worldPreview.noWorlds"), text("worldPreview.noWorldsHint")};
    }
  }
  if (vm.worldEditMode() == WorldEditMode::remove && preview.showsPlacementModel() &&
      vm.carveCount() > 0) {
    area.badge = std::pair{std::string_view("minus.square.fill"),
                           QString::fromStdString(localizedString("worldPreview.carve.count", {vm.carveCount()}, code_))};
    area.carveBadge = true;
  } else if (snapshot && preview.showsPlacementModel() &&
             vm.worldEditMode() == WorldEditMode::place && preview.placementModelWasAdjusted()) {
    area.badge = std::pair{std::string_view("info.circle"), text("worldPreview.modelAdjusted")};
  }
  if (vm.isWritingWorld()) area.writing = text(writeStatusKey(vm));
  area.showsControls = snapshot.has_value() && preview.showsPlacementModel();
  preview_->refresh(area);
  controls()->refresh({.mode = vm.worldEditMode(),
                       .supportsEnabled = preview.supportsEnabled(),
                       .busy = vm.isPlacementBusy(),
                       .canSetInWorld = vm.canSetInWorld()});
  if (area.showsScene) scenePane()->showScene(preview.scene());
  auto* frame = static_cast<UI::WorldPreviewFrame*>(frame_);
  frame->setEmpty(empty);
  // Lines that came or went change the panel's height only once their layout has run.
  QTimer::singleShot(0, frame, [frame, empty] { frame->setEmpty(empty); });
}

}  // namespace Tessaria
