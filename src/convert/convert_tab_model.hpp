// The state of the Convert tab and its file intake, beneath the view: the chosen file, the error
// banner's text, the busy flag of an archive extraction or structure import, the change report
// and the setup page pushed for a selection. Archives are unpacked off the UI thread; their
// results, and those of structure imports, apply only while the model lives and the Convert tab
// is still the selected one. All calls come on the UI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "convert/convert_library.hpp"
#include "convert/upload_rules.hpp"
#include "core/change_notifier.hpp"
#include "core/run_detached.hpp"

namespace Tessaria::Convert {

struct ConvertTabEnvironment {
  // Must outlive the model.
  ConvertLibrary* library = nullptr;
  std::function<bool()> isConvertTabSelected;
  std::function<void(const std::string& savedModelID)> openMyModelsDetail;
  // A queued call on the UI thread (a later turn of its event loop).
  DetachedExecutor uiThread;
  // The runner the archive imports run on; required, outlives the model.
  TaskRunner* runner = nullptr;
  // Where archives are unpacked.
  std::filesystem::path temporaryBase;
  // The language of the texts the model sets, read when it sets them.
  std::function<std::string()> languageCode;
};

class ConvertTabModel {
 public:
  explicit ConvertTabModel(ConvertTabEnvironment environment);
  ~ConvertTabModel();
  ConvertTabModel(const ConvertTabModel&) = delete;
  ConvertTabModel& operator=(const ConvertTabModel&) = delete;

  // The intake of one chosen or dropped file (ignored while an import runs).
  void handleFile(const std::filesystem::path& file);
  // The file chooser ended: a file, none (cancelled), or a failure.
  void handleChosenFile(const std::optional<std::filesystem::path>& file);
  void handleChooserFailure();
  // A drop without a local file, or one whose file could not be read.
  void handleDropWithoutFile();
  void handleDropReadFailure();
  // The file chooser opens: the banner goes.
  void chooseFile();
  // The result panel's continue action: pushes the page of the current selection.
  void continueToSetup();
  // The pushed page was closed.
  void closeSetupPage();
  // The change report was closed; `open` opens the imported model.
  void closeChangeReport(bool open);
  // A tab built again (another language or scheme) takes over the selection of the one before,
  // with the files that keep it on disk, and the setup page that one showed (pushed at once).
  void restoreSelection(UploadSelection selection, std::shared_ptr<const void> files, SetupPage page);

  bool isImportingStructure() const { return importing_; }
  const std::optional<UploadSelection>& selection() const { return selection_; }
  const std::optional<std::string>& errorText() const { return errorText_; }
  const std::optional<std::string>& importChanges() const { return importChanges_; }
  const std::optional<SavedModelSummary>& importedRecord() const { return importedRecord_; }
  SetupPage shownPage() const { return shownPage_; }
  // Changes with every push, so that a page is built afresh for every selection.
  std::uint64_t pageGeneration() const { return pageGeneration_; }
  // Keeps the files of the selection (an unpacked archive's folder) on disk while held.
  std::shared_ptr<const void> selectionFiles() const { return selectionFiles_; }

  ChangeNotifier& changes() { return changes_; }

 private:
  std::string language() const;
  void extractArchive(const std::filesystem::path& archive, std::optional<std::int64_t> size);
  void importStructure(const std::filesystem::path& file, std::shared_ptr<const void> files);
  void selectFile(UploadSelection selection, std::shared_ptr<const void> files);
  void openSetupForSelection(const UploadSelection& selection);
  void fail(std::string text);

  ConvertTabEnvironment environment_;
  bool importing_ = false;
  std::optional<UploadSelection> selection_;
  std::optional<std::string> errorText_;
  std::optional<std::string> importChanges_;
  std::optional<SavedModelSummary> importedRecord_;
  SetupPage shownPage_ = SetupPage::none;
  std::uint64_t pageGeneration_ = 0;
  std::shared_ptr<const void> selectionFiles_;
  // Stops the model's unpacking when the model goes.
  std::stop_source stop_;
  // Continuations hold it weakly: a model that is gone takes no result.
  std::shared_ptr<ConvertTabModel*> self_;
  ChangeNotifier changes_;
};

}  // namespace Tessaria::Convert
