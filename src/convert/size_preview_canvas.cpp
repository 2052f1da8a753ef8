/*
 * Stacks a 3D preview scene, a loading plate and an environment toggle in one widget, and shows a
 * statistics line in a second one. Both widgets pull their data: refresh() reads the view model's
 * state and hands it to the child widgets, so a change there shows only after refresh() is called.
 * The toggle's click and the host's busy flag both take that path. It ends in place(), the same
 * step that a resize runs.
 */
#include "convert/size_preview_canvas.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include "convert/result_panels.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria::Convert {

QWidget* makeLoadingPlate(const QString& title, QWidget* parent) {
  auto* plate = new QFrame(parent);
  // The selector below has to escape the dot in this name, because a bare dot would start a class
  // selector and the plate would stay unstyled.
  plate->setObjectName("convert.previewLoading");
  plate->setStyleSheet(
      "#convert\\.previewLoading { background: rgba(255,255,255,0.82); border-radius: 14px; }");
  auto* row = new QHBoxLayout(plate);
  row->setContentsMargins(16, 12, 16, 12);
  row->addWidget(new UI::LoadingIndicator(title, 20, plate));
  plate->adjustSize();
  return plate;
}

QPushButton* makeEnvironmentToggle(std::string_view languageCode, QWidget* parent) {
  auto* toggle = new QPushButton(UI::localized("convert.dummyEnvironment", languageCode), parent);
  toggle->setObjectName("convert.dummyEnvironment");
  toggle->setStyleSheet(
      "QPushButton { background: rgb(52,199,89); color: white; font-weight: 600;"
      " border-radius: 8px; padding: 6px 12px; }");
  showEnvironmentState(toggle, false);
  return toggle;
}

void showEnvironmentState(QPushButton* toggle, bool enabled) {
  toggle->setProperty("symbol", enabled ? "leaf.fill" : "leaf");
  toggle->setIcon(UI::symbolIcon(enabled ? "leaf.fill" : "leaf", Qt::white, 16));
  toggle->setCheckable(true);
  // setChecked has no effect on a button that is not checkable, so it comes second. It emits
  // toggled but not clicked, so a refresh does not run the click handler again.
  toggle->setChecked(enabled);
}

SizePreviewCanvas::SizePreviewCanvas(PreviewPipelineViewModel& vm, std::string languageCode,
                                     QWidget* parent)
    : QWidget(parent), vm_(vm), languageCode_(std::move(languageCode)) {
  setObjectName("convert.sizePreviewCanvas");
  // The host comes first because the hint is a child of its view; refresh() comes last because it
  // uses the plate and the toggle.
  host_ = new PreviewSceneHost(vm_.runner(), this);
  hint_ = new PreviewInteractionHint(UI::localized("preview.interactionHint", languageCode_),
                                     host_->view());
  loading_ = makeLoadingPlate(UI::localized("saved.previewLoading", languageCode_), this);
  toggle_ = makeEnvironmentToggle(languageCode_, this);
  connect(toggle_, &QPushButton::clicked, this, [this] {
    // Negates the view model's flag and ignores the button's checked state, which Qt has already
    // flipped when clicked arrives.
    vm_.setScaleEnvironmentEnabled(!vm_.isScaleEnvironmentEnabled());
    refresh();
  });
  refresh();
}

void SizePreviewCanvas::refresh() {
  host_->show(vm_.scene(), vm_.modelNode(), vm_.sceneRevision());
  loading_->setVisible(hostBusy_ || vm_.isBuildingPreview());
  showEnvironmentState(toggle_, vm_.isScaleEnvironmentEnabled());
  place();
}

void SizePreviewCanvas::setHostBusy(bool busy) {
  // A plain flag, not a count: one call with false ends the busy state however many calls with
  // true came before.
  hostBusy_ = busy;
  refresh();
}

void SizePreviewCanvas::resizeEvent(QResizeEvent*) { place(); }

// No layout manages these children, so each refresh and resize computes their places. A toggle 120
// wide in a canvas 400 wide lands at x = 400 - 120 - 14 = 266. The toggle is raised last and stays
// above the plate where they overlap.
void SizePreviewCanvas::place() {
  host_->setGeometry(rect());
  loading_->adjustSize();
  loading_->move((width() - loading_->width()) / 2, (height() - loading_->height()) / 2);
  loading_->raise();
  toggle_->adjustSize();
  toggle_->move(width() - toggle_->width() - 14, height() - toggle_->height() - 14);
  toggle_->raise();
}

PreviewStatsLabel::PreviewStatsLabel(
    PreviewPipelineViewModel& vm,
    std::function<void(const std::optional<ModelStatistics>&)> onStatsChanged, QWidget* parent)
    : QLabel(parent), vm_(vm), onStatsChanged_(std::move(onStatsChanged)) {
  setObjectName("convert.previewStats");
  setForegroundRole(QPalette::PlaceholderText);
  setWordWrap(true);
  // This already calls onStatsChanged, so the callback must be usable before the constructor
  // returns.
  refresh();
}

void PreviewStatsLabel::refresh() {
  const std::string& text = vm_.statsText();
  setText(text.empty() ? QStringLiteral("\u2014") : QString::fromStdString(text));
  // The outer optional is empty until the first report; the inner one may be empty as a reported
  // value. Missing statistics are therefore reported once too.
  if (!reported_ || *reported_ != vm_.stats()) {
    // Recorded before the call, so a callback that refreshes this label again does not get the
    // same value twice.
    reported_ = vm_.stats();
    onStatsChanged_(vm_.stats());
  }
}

}  // namespace Tessaria::Convert
