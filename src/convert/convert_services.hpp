// What the Convert road's views are given by the window that shows them, and the navigation
// stack they push their pages onto.
#pragma once

#include <QStackedWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "convert/convert_library.hpp"
#include "core/run_detached.hpp"

namespace Tessaria {
class AppLanguageStore;
class BlockCatalog;
namespace UI {
class BlockThumbnailCache;
}
namespace ModelExportService {
class GridCache;
struct ConversionServices;
}  // namespace ModelExportService
}  // namespace Tessaria

namespace Tessaria::Convert {

struct ConvertViewServices {
  // Both must outlive the views.
  ConvertLibrary* library = nullptr;
  ModelExportService::GridCache* gridCache = nullptr;
  // The readers and palette searches of the 3D previews; must outlive the views.
  ModelExportService::ConversionServices* conversions = nullptr;
  // Runs a function on the UI thread in a later turn of its event loop: the UI side of the
  // run's task runner. Required.
  DetachedExecutor uiThread;
  std::function<bool()> isConvertTabSelected;
  std::function<void(const std::string& savedModelID)> openMyModelsDetail;
  // Discards the whole road and shows the tab from its start (the window rebuilds it).
  std::function<void()> resetConvertFlow;
  // The language the views are drawn in.
  std::string languageCode = "en";
  // The catalog each page copies (a cheap, shared value); must outlive the views.
  const BlockCatalog* catalog = nullptr;
  // The block pictures of the pickers; must outlive the views.
  UI::BlockThumbnailCache* thumbnails = nullptr;
  // The store the block pickers of the pages read their language from; must outlive the views.
  const AppLanguageStore* languageStore = nullptr;
  // The language of the progress screen's texts at the moment they are set (the saved choice).
  std::function<std::string()> savedLanguageCode;
  std::filesystem::path temporaryBase;
  // The file and folder choosers; tests replace them. Empty: Qt's dialogs.
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseFile;
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseFolder;
};

// The road's pages, one above the other: the top one shows, and popping deletes it.
class NavigationStack : public QStackedWidget {
 public:
  explicit NavigationStack(QWidget* parent = nullptr) : QStackedWidget(parent) {}

  void push(QWidget* page);
  // Removes and deletes the top page (never the root).
  void pop();
  // Pops every page above the root.
  void popToRoot();
  QWidget* top() const { return currentWidget(); }
};

// The navigation stack a page stands on (its nearest ancestor of that type).
NavigationStack* navigationOf(QWidget* page);

// Runs functions on the UI thread in a later turn of its event loop; callable from any thread.
// What runs must check itself that its target still lives.
DetachedExecutor uiExecutor();

}  // namespace Tessaria::Convert
