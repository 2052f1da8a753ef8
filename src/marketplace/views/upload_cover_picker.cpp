/*
 * Shows a model in a live preview and turns the view the user has chosen into a cover image for
 * the caller. One constructor shows a finished mesh as a scene that stays the same; the other lets
 * a view model build the preview from a block grid and calls refresh() whenever that model reports
 * a change. Both create the widgets in build() first and finish with refresh(), which sets the
 * capture button and the busy overlay. A capture goes through services_.capture to onCapture_ and
 * closes the dialog, while a failed one leaves it open with a message.
 */
#include "marketplace/views/upload_cover_picker.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalog/block_texture_cache.hpp"
#include "library/views/library_view_rules.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/preview_interaction_hint.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/preview_scene.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "preview/render/render_thread.hpp"
#include "preview/snapshot_images.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria {

// The runner is dereferenced while the members are initialized, so it must not be null, and
// services_ has to be declared before host_ in the class.
UploadCoverPicker::UploadCoverPicker(const MeshData& mesh, Services services,
                                     std::function<void(std::string)> onCapture, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      onCapture_(std::move(onCapture)),
      host_(new PreviewSceneHost(*services_.runner, this)),
      capture_(new QPushButton(this)),
      error_(new QLabel(this)) {
  build();
  // Without a catalog or any submesh no scene is made, and refresh() then leaves the capture
  // button disabled.
  if (services_.catalog != nullptr && !mesh.submeshes.empty()) {
    catalog_ = std::make_unique<BlockTextureCache>(*services_.catalog);
    PreviewScene scene = makePreviewScene(mesh, CameraPreset::standard, std::nullopt, catalog_.get(), {});
    meshScene_ = std::move(scene.scene);
    // The scene is not rebuilt after this, so a fixed revision of 1 is enough.
    host_->show(*meshScene_, scene.modelNode, 1);
  }
  refresh();
}

// Needs the grid, the catalog and the conversions together. If one is missing, the dialog opens
// with an empty preview and a disabled capture button.
UploadCoverPicker::UploadCoverPicker(std::shared_ptr<const BlockGrid> grid, Services services,
                                     std::function<void(std::string)> onCapture, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      onCapture_(std::move(onCapture)),
      host_(new PreviewSceneHost(*services_.runner, this)),
      capture_(new QPushButton(this)),
      error_(new QLabel(this)) {
  build();
  // The model as a fixed grid, for as long as the sheet lives.
  if (grid && services_.catalog != nullptr && services_.conversions != nullptr) {
    catalog_ = std::make_unique<BlockTextureCache>(*services_.catalog);
    PreviewPipelineViewModel::Setup setup;
    setup.mode.kind = PreviewModeKind::fixedGrid;
    setup.mode.grid = grid;
    setup.catalog = catalog_.get();
    setup.languageCode = services_.languageCode;
    setup.post = services_.uiThread;
    setup.services = services_.conversions;
    preview_ = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
    // Registered before the size is set below, so a change reported from then on reaches
    // refresh().
    preview_->addObserver([this] { refresh(); });
    SavedModelRecord sized;
    // The bounds include both ends, hence the 1 added: layers 0 to 4 make a height of 5, and a
    // single layer, where both ends are equal, makes 1.
    sized.blockHeight = grid->bounds.max.y - grid->bounds.min.y + 1;
    sized.blockWidthCross = grid->bounds.max.x - grid->bounds.min.x + 1;
    sized.blockLength = grid->bounds.max.z - grid->bounds.min.z + 1;
    preview_->setPreviewSize(LibraryViews::previewSize(sized));
  }
  refresh();
}

void UploadCoverPicker::build() {
  const std::string& code = services_.languageCode;
  setWindowTitle(UI::localized("market.cover.title", code));
  resize(720, 620);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(UI::localized("market.cover.title", code), this);
  QFont font = title->font();
  font.setWeight(QFont::Bold);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  auto* close = new UI::CloseButton(30, this);
  close->setTitle(UI::localized("close", code));
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  header->addWidget(title, 1);
  header->addWidget(close);
  column->addLayout(header);
  host_->setMinimumSize(320, 320);
  // The cover stands on white, and so does the preview it is taken from, in either theme.
  QPalette white = host_->palette();
  white.setColor(QPalette::Window, Qt::white);
  // The text colour comes from the light theme even in dark mode, because light text would vanish
  // on the white ground.
  white.setColor(QPalette::WindowText, UI::uiColors(false).text);
  host_->setPalette(white);
  column->addWidget(host_, 1);
  // The move hint over the preview, and the spinner while the grid's preview is built.
  new UI::PreviewInteractionHint(UI::localized("preview.interactionHint", code), host_->view());
  building_ = new UI::LoadingOverlay(host_);
  error_->setText(UI::localized("market.cover.captureError", code));
  error_->setStyleSheet("color: rgb(220,50,47);");
  error_->setVisible(false);
  column->addWidget(error_);
  capture_->setText(UI::localized("market.cover.capture", code));
  capture_->setDefault(true);
  capture_->setMinimumHeight(36);
  connect(capture_, &QPushButton::clicked, this, [this] { captureCover(); });
  column->addWidget(capture_);
  // A capture function given by the caller is kept. The default holds the runner's pointer rather
  // than this dialog, and the runner has to outlive it.
  if (!services_.capture) {
    services_.capture = [runner = services_.runner](const RenderScene& scene) {
      return renderCover(*runner, scene);
    };
  }
}

// Defined here because the types held by the unique_ptr members are complete in this file.
UploadCoverPicker::~UploadCoverPicker() = default;

void UploadCoverPicker::refresh() {
  // A mesh has no view model, so the scene its constructor showed stays as it is.
  if (preview_) host_->show(preview_->scene(), preview_->modelNode(), preview_->sceneRevision());
  // A mesh can be captured as soon as its scene exists, a grid only while no preview is being
  // built.
  capture_->setEnabled((preview_ != nullptr && !preview_->isBuildingPreview()) || meshScene_.has_value());
  const bool building = preview_ != nullptr && preview_->isBuildingPreview();
  // Changes the overlay only when the state differs, so repeated reports during one build do not
  // set it again.
  if (building != building_->isBusy()) building_->setBusy(building);
}

bool UploadCoverPicker::showsBuildingOverlay() const { return building_->isBusy(); }

// Asks for the label's own hidden flag, because isVisible() would also be false while the dialog
// itself is not on screen.
bool UploadCoverPicker::showsCaptureError() const { return !error_->isHidden(); }

void UploadCoverPicker::captureCover() {
  std::optional<std::string> cover;
  try {
    // An exception counts the same as an empty result: both leave cover unset and lead to the
    // message below.
    cover = services_.capture(host_->sceneAsSeen());
  } catch (const std::exception&) {
  }
  if (!cover) {
    error_->setVisible(true);
    return;
  }
  error_->setVisible(false);
  // The caller gets the image before the dialog is accepted, so it is already there when the
  // closing is reported.
  onCapture_(std::move(*cover));
  accept();
}

std::optional<std::string> UploadCoverPicker::renderCover(TaskRunner& runner,
                                                          const RenderScene& scene) {
  // A negative index means the scene has no camera to draw from.
  if (scene.firstCameraNode() < 0) return std::nullopt;
  // The scene is captured by reference, which works because the call hands back the finished image
  // and the scene lives at least that long.
  const Image image = drawOnRenderThread(runner, [&scene](OffscreenRenderer& renderer) {
    return renderer.render(scene, scene.firstCameraNode(), 1024, 1024);
  });
  return normalizeCoverImage(image);
}

}  // namespace Tessaria
