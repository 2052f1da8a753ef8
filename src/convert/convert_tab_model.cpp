/*
 * Takes a chosen or dropped file through a size check and then down one of three paths by its
 * extension: an archive is unpacked on the runner, a structure file goes to the library, and
 * anything else becomes the selection, whose setup page opens a turn later. What comes out of an
 * archive joins the structure or the selection path. importing_ is set while an unpack or a
 * structure import runs, and handleFile ignores new files meanwhile. Listeners hear of new state
 * through changes_.
 */
#include "convert/convert_tab_model.hpp"

#include "core/ascii.hpp"
#include "importers/mesh/import_archive.hpp"
#include "importers/mesh/importable_file_types.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::Convert {

// self_ owns a cell that holds the pointer to this model, not the model itself. Weak pointers to
// it expire when the model is destroyed, so a late callback that cannot lock one returns without
// touching the model.
ConvertTabModel::ConvertTabModel(ConvertTabEnvironment environment)
    : environment_(std::move(environment)), self_(std::make_shared<ConvertTabModel*>(this)) {}

// Asks a running unpack to stop. A structure import gets no stop token and runs on, but its
// outcome is dropped.
ConvertTabModel::~ConvertTabModel() { stop_.request_stop(); }

std::string ConvertTabModel::language() const {
  return environment_.languageCode ? environment_.languageCode() : std::string("en");
}

void ConvertTabModel::fail(std::string text) {
  errorText_ = std::move(text);
  changes_.notify();
}

void ConvertTabModel::handleFile(const std::filesystem::path& file) {
  if (importing_) return;
  errorText_.reset();
  const std::optional<std::int64_t> size = fileSizeOf(file);
  // Comes before the extension is looked at, so archives and structure files pass the same size
  // check as model files.
  if (auto refusal = fileSizeRefusal(size, language())) {
    selection_.reset();
    selectionFiles_.reset();
    fail(std::move(*refusal));
    return;
  }
  const std::string ext = lowerExtension(file);
  if (ext == "zip" || ext == "rar") {
    selection_.reset();
    selectionFiles_.reset();
    extractArchive(file, size);
    return;
  }
  if (isStructureFileExtension(ext)) {
    selection_.reset();
    selectionFiles_.reset();
    // Null, because this is the user's own file and no unpacked folder has to be kept for it.
    importStructure(file, nullptr);
    return;
  }
  selectFile({.url = file,
              .filename = displayFilename(file),
              .ext = ext,
              .extractedFromArchive = false,
              .kind = uploadKindForExtension(ext),
              .fileSizeBytes = size},
             nullptr);
}

// `files` keeps the unpacked folder of an archived model in place and is null for a file chosen
// directly. It is stored and cleared together with the selection, so the selection's url stays
// readable while it is selected.
void ConvertTabModel::selectFile(UploadSelection selection, std::shared_ptr<const void> files) {
  if (auto refusal = modelFileRefusal(selection.url, selection.ext, language())) {
    // Refused like any other unreadable file: the banner, no selection, no page.
    selection_.reset();
    selectionFiles_.reset();
    fail(std::move(*refusal));
    return;
  }
  selection_ = std::move(selection);
  selectionFiles_ = std::move(files);
  changes_.notify();
  // The page follows one turn later, once the tab has shown the selection.
  environment_.uiThread([weak = std::weak_ptr(self_), chosen = *selection_] {
    // Works from the copy made when this turn was queued, not from selection_, which may have been
    // replaced or cleared since.
    if (const auto self = weak.lock()) (*self)->openSetupForSelection(chosen);
  });
}

void ConvertTabModel::openSetupForSelection(const UploadSelection& selection) {
  shownPage_ = setupPageFor(selection);
  // Goes up with each opening and stays as it is on closing. Opening, closing and reopening the
  // same page from generation 3 gives 4 and then 5, so two openings can be told apart although
  // shownPage_ is equal.
  if (shownPage_ != SetupPage::none) ++pageGeneration_;
  changes_.notify();
}

void ConvertTabModel::handleChosenFile(const std::optional<std::filesystem::path>& file) {
  if (file) handleFile(*file);
}

void ConvertTabModel::handleChooserFailure() {
  fail(localizedString("convert.importError", {}, language()));
}

void ConvertTabModel::handleDropWithoutFile() {
  fail(localizedString("convert.dropNotSupported", {}, language()));
}

void ConvertTabModel::handleDropReadFailure() {
  fail(localizedString("convert.dropReadError", {}, language()));
}

// Only removes an old error; the file itself arrives through handleChosenFile. Without an error
// nothing changes, so listeners are not called.
void ConvertTabModel::chooseFile() {
  if (!errorText_) return;
  errorText_.reset();
  changes_.notify();
}

// Opens the page again for the selection that closeSetupPage leaves in place.
void ConvertTabModel::continueToSetup() {
  if (!selection_) return;
  const SetupPage page = setupPageFor(*selection_);
  if (page == SetupPage::none) return;
  shownPage_ = page;
  ++pageGeneration_;
  changes_.notify();
}

void ConvertTabModel::closeSetupPage() {
  if (shownPage_ == SetupPage::none) return;
  shownPage_ = SetupPage::none;
  changes_.notify();
}

// Puts selection, files and page back together with a single notification, without the checks of
// selectFile and without its wait of one turn.
void ConvertTabModel::restoreSelection(UploadSelection selection, std::shared_ptr<const void> files,
                                       SetupPage page) {
  selection_ = std::move(selection);
  selectionFiles_ = std::move(files);
  shownPage_ = page;
  if (page != SetupPage::none) ++pageGeneration_;
  changes_.notify();
}

void ConvertTabModel::closeChangeReport(bool open) {
  // The record is taken out before listeners and the callback run, so a second call finds none and
  // opens nothing.
  const std::optional<SavedModelSummary> record = std::exchange(importedRecord_, std::nullopt);
  importChanges_.reset();
  changes_.notify();
  if (open && record && environment_.openMyModelsDetail)
    environment_.openMyModelsDetail(record->id);
}

void ConvertTabModel::extractArchive(const std::filesystem::path& archive,
                                     std::optional<std::int64_t> size) {
  importing_ = true;
  changes_.notify();
  // The work gets copies of the path and the base folder and no pointer to the model, which may be
  // destroyed while it runs.
  auto task = runDetached(
      *environment_.runner,
      [archive, base = environment_.temporaryBase] {
        const auto& priority = archiveModelExtensionPriority();
        return unpackImportArchive(archive, std::span<const std::string_view>(priority),
                                   archiveEntryBytes, archiveTotalBytes, archiveEntryCount, base);
      },
      stop_.get_token());
  std::move(task).then(
      [weak = std::weak_ptr(self_), archive, size](DetachedOutcome<UnpackedImportArchive> outcome) {
        const auto self = weak.lock();
        if (!self) return;
        ConvertTabModel& model = **self;
        // Cleared before the result is looked at, so an error or a dropped result leaves the model
        // ready for the next file. importStructure sets it again for a structure file.
        model.importing_ = false;
        std::shared_ptr<UnpackedImportArchive> unpacked;
        try {
          // get() rethrows a failure of the unpack. The result is shared so that the selection or
          // the import callback can keep the unpacked files after this function ends.
          unpacked = std::make_shared<UnpackedImportArchive>(std::move(outcome).get());
        } catch (...) {
          // The archive failures carry their own text (one that holds a link says so); anything
          // else reads as unreadable.
          const auto error = std::current_exception();
          const std::string language = model.language();
          std::string text = localizedString("convert.zipError", {}, language);
          try {
            std::rethrow_exception(error);
          } catch (const BoundedImportZIP::ArchiveLimit& limit) {
            text = localizedText(limit, language);
          } catch (const BoundedImportZIP::InvalidArchive& invalid) {
            text = localizedText(invalid, language);
          } catch (...) {
          }
          model.fail(std::move(text));
          return;
        }
        // Without this callback the tab counts as selected.
        if (model.environment_.isConvertTabSelected && !model.environment_.isConvertTabSelected()) {
          // The user left the tab: the result is dropped, and the unpacked files with it.
          model.changes_.notify();
          return;
        }
        // A copy, as `unpacked` is moved away in the call to selectFile below.
        const std::filesystem::path file = unpacked->file;
        const std::string ext = lowerExtension(file);
        if (isStructureFileExtension(ext)) {
          model.importStructure(file, unpacked);
          return;
        }
        // The size is that of the archive, as measured in handleFile, and not that of the model
        // inside it.
        model.selectFile({.url = file,
                          .filename = archivedModelDisplayName(archive, file),
                          .ext = ext,
                          .extractedFromArchive = true,
                          .kind = uploadKindForExtension(ext),
                          .fileSizeBytes = size},
                         std::move(unpacked));
      },
      environment_.uiThread);
}

void ConvertTabModel::importStructure(const std::filesystem::path& file,
                                      std::shared_ptr<const void> files) {
  importing_ = true;
  changes_.notify();
  if (environment_.library == nullptr) {
    // No callback will follow to clear the flag, so it has to happen here, or handleFile would
    // ignore further files.
    importing_ = false;
    fail(localizedString("convert.importError", {}, language()));
    return;
  }
  // The callback does not use `files`; it only holds them, so that an unpacked file is still there
  // while the library reads it.
  environment_.library->saveArchive(file, [weak = std::weak_ptr(self_), files = std::move(files)](
                                              LibraryOutcome<StructureImport> outcome) {
    const auto self = weak.lock();
    if (!self) return;
    ConvertTabModel& model = **self;
    model.importing_ = false;
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      // A cancellation is not shown as an error: listeners learn that the import has ended, and no
      // text is set.
      if (isCancellation(*error)) {
        model.changes_.notify();
      } else {
        model.fail(localizedFailureText(*error, model.language(), "convert.importError"));
      }
      return;
    }
    StructureImport& imported = std::get<StructureImport>(outcome);
    // The model has been saved by now. If the user has left the tab, only the report and the jump
    // to the new model are left out.
    const bool onTab =
        !model.environment_.isConvertTabSelected || model.environment_.isConvertTabSelected();
    // If blocks were changed, the report is shown first and the detail page waits for
    // closeChangeReport. An empty map has nothing to report, so the detail page opens directly
    // below.
    if (onTab && !imported.changes.empty()) {
      model.importChanges_ =
          structureImportReport(imported.record.title, imported.changes, model.language());
      model.importedRecord_ = imported.record;
    }
    model.changes_.notify();
    if (onTab && imported.changes.empty() && model.environment_.openMyModelsDetail) {
      model.environment_.openMyModelsDetail(imported.record.id);
    }
  });
}

}  // namespace Tessaria::Convert
