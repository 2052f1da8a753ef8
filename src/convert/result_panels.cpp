/*
 * Turns a selection into one widget: resultPanelFor names the case, and makeResultPanel switches
 * on it to the builder that fits. The builders in the unnamed namespace start from stack, which
 * gives them a panel and its column, and fill it from top to bottom with texts already in the
 * given language. Nothing is kept between calls, so a new selection or language needs a new panel.
 * The continue action reaches just the model panels; the other cases drop it.
 */
#include "convert/result_panels.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "convert/view_parts.hpp"
#include "core/ascii.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::Convert {

namespace {

// The layout goes back through the reference parameter, so the caller can fill it while the panel
// is the return value. The panel owns the layout, and the parent owns the panel.
QWidget* stack(QWidget* parent, int spacing, QVBoxLayout*& layout) {
  auto* panel = new QWidget(parent);
  layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(spacing);
  return panel;
}

QWidget* modelPanel(const UploadSelection& selection, std::string_view icon,
                    std::string_view languageCode, std::function<void()> onContinue,
                    QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 12, layout);
  panel->setObjectName("convert.modelPanel");
  // A large file may still be converted: the warning stands above the row, which is added either
  // way.
  if (isLargeFile(selection.fileSizeBytes)) {
    layout->addWidget(makeLargeFileWarning(languageCode, panel));
  }
  auto* row = new UI::ConversionResumeRow(icon, std::move(onContinue), panel);
  row->setTexts(QString::fromStdString(selection.filename),
                QString::fromStdString(asciiUppercased(selection.ext)),
                UI::localized("convert.start", languageCode));
  layout->addWidget(row);
  return panel;
}

// Shared by the bundle and CAD cases, which explain instead of offering a start. It takes keys
// rather than texts and looks them up itself; an empty tipKey leaves out the last line, so CAD
// gets three labels and a bundle four.
QWidget* notePanel(std::string_view headlineKey, const UploadSelection& selection,
                   std::string_view infoKey, std::string_view tipKey, std::string_view languageCode,
                   QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 10, layout);
  layout->addWidget(
      textLabel(UI::localized(headlineKey, languageCode), panel, {.scale = 1.1, .bold = true}));
  layout->addWidget(
      textLabel(QString::fromStdString(selection.filename), panel, {.scale = 1.3, .bold = true}));
  layout->addWidget(textLabel(UI::localized(infoKey, languageCode), panel, {.secondary = true}));
  if (!tipKey.empty()) layout->addWidget(textLabel(UI::localized(tipKey, languageCode), panel));
  return panel;
}

// Two lines here are composed, one from the file's extension and one with the list of supported
// formats as its argument, so notePanel, which looks up bare keys, cannot build this panel.
QWidget* unsupportedPanel(const UploadSelection& selection, std::string_view languageCode,
                          QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 10, layout);
  panel->setObjectName("convert.unsupportedPanel");
  layout->addWidget(textLabel(UI::localized("convert.unsupported", languageCode), panel,
                              {.scale = 1.1, .bold = true}));
  layout->addWidget(
      textLabel(QString::fromStdString(selection.filename), panel, {.scale = 1.3, .bold = true}));
  const TextStyle note{.secondary = true};
  layout->addWidget(textLabel(
      QString::fromStdString(unsupportedTypeText(selection.ext, languageCode)), panel, note));
  layout->addWidget(
      textLabel(QString::fromStdString(localizedString(
                    "convert.supported", {std::string(supportedFormatsLine)}, languageCode)),
                panel, note));
  return panel;
}

}  // namespace

QWidget* makeLargeFileWarning(std::string_view languageCode, QWidget* parent) {
  auto* banner = new UI::StatusBanner(parent, UI::StatusBanner::Style::inlined);
  banner->setObjectName("convert.largeFileWarning");
  banner->show(localizedString("convert.largeFileWarning", {}, languageCode),
               UI::StatusBanner::Kind::warning);
  return banner;
}

// The selection is dereferenced in each case but emptyState, so resultPanelFor must answer
// emptyState when there is no selection. A new ResultPanel value needs its own case here, or it
// ends in the blank widget after the switch.
QWidget* makeResultPanel(const std::optional<UploadSelection>& selection,
                         std::string_view languageCode, std::function<void()> onContinue,
                         QWidget* parent) {
  const ResultPanel panel = resultPanelFor(selection);
  switch (panel) {
    case ResultPanel::emptyState: {
      auto* empty = new UI::ConversionEmptyState(parent);
      empty->setObjectName("convert.emptyState");
      empty->setTexts(UI::localized("convert.noFileSelected", languageCode),
                      UI::localized("convert.noFileDescription", languageCode));
      return empty;
    }
    case ResultPanel::bundle: {
      QWidget* bundle = notePanel("convert.bundleFormat", *selection, "convert.bundleInfo",
                                  "convert.bundleTip", languageCode, parent);
      bundle->setObjectName("convert.bundlePanel");
      return bundle;
    }
    case ResultPanel::cad: {
      QWidget* cad =
          notePanel("convert.cadImport", *selection, "convert.cadInfo", {}, languageCode, parent);
      cad->setObjectName("convert.cadPanel");
      return cad;
    }
    case ResultPanel::unsupported:
      return unsupportedPanel(*selection, languageCode, parent);
    // The three model cases differ just in the icon that resultPanelIcon picks for the panel
    // value.
    case ResultPanel::scene:
    case ResultPanel::obj:
    case ResultPanel::stl:
      return modelPanel(*selection, resultPanelIcon(panel), languageCode, std::move(onContinue),
                        parent);
  }
  return new QWidget(parent);
}

}  // namespace Tessaria::Convert
