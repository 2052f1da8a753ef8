// The device-model export: a button and the sheet it opens. With the signed-in account's owner id
// the sheet exports that account's models at once; without one it asks for the export code or
// link of the withdrawal e-mail, has the web site confirm it, and exports the owner's models
// without any signed-in user. The ZIP is then offered to the save panel. The flow's state is
// DeviceExportModel; the pasted code is cleared when the sheet goes and never logged.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "account/api_configuration.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "library/device_model_export.hpp"
#include "library/views/library_view_parts.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Tessaria {

class DeviceExportModel {
 public:
  struct SignedInUser {
    std::string userID;
    bool isGuest = false;
  };
  using SaveChooser =
      std::function<void(const std::string& suggestedName,
                         std::function<void(std::optional<std::filesystem::path>)> done)>;

  struct Services {
    // The signed-in user now; none when signed out.
    std::function<std::optional<SignedInUser>()> currentUser;
    // Blocking; run on a background task with the export's stop token.
    std::function<std::string(const std::string& code, std::stop_token stop)> resolveOwner;
    std::function<DeviceModelExport::ExportedZip(const std::string& ownerID)> makeZip;
    SaveChooser chooseSaveFile;
    DetachedExecutor uiThread;
    // The runner of the export; required, outlives the model.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";
  };

  DeviceExportModel(std::optional<std::string> ownerID, Services services);
  ~DeviceExportModel();
  DeviceExportModel(const DeviceExportModel&) = delete;
  DeviceExportModel& operator=(const DeviceExportModel&) = delete;

  std::function<void()> changed;

  void setCode(std::string code);
  void startExport();
  // The save panel's answer: a destination, or none when it was cancelled.
  void finishSave(const std::optional<std::filesystem::path>& destination);
  // The sheet went: a running export stops and the pasted code is forgotten.
  void cancelExport();

  bool asksForCode() const { return !ownerID_; }
  bool isBusy() const { return running_; }
  bool canStart() const;
  // The line of the last export's outcome in the model's language; empty without one.
  std::string message() const;
  // A live switch of language: the outcome's line is worded anew.
  void setLanguageCode(std::string code);
  // The ZIP the last export saved, for its "Saved to" line and its "Show in Folder".
  const std::optional<std::filesystem::path>& savedFile() const { return savedFile_; }
  const std::string& code() const { return code_; }
  bool hasDocument() const { return document_ != nullptr; }

 private:
  void notify();
  bool ownerStillSignedIn(bool checkGuest) const;
  void finish(std::exception_ptr failure);
  void forgetCode();

  std::optional<std::string> ownerID_;
  Services services_;
  std::string code_;
  bool running_ = false;
  std::stop_source stop_;
  std::shared_ptr<DeviceModelExport::ExportedZip> document_;
  std::int64_t javaOnly_ = 0;
  // The key of the outcome's line ("deviceExport.saved" and the like); empty without one.
  std::string messageKey_;
  std::optional<std::filesystem::path> savedFile_;
  Lifetime lifetime_;
};

// "Export models from this device" with its symbol; pressing it opens the sheet.
class DeviceExportButton : public QPushButton {
 public:
  DeviceExportButton(std::optional<std::string> ownerID,
                     std::function<DeviceExportModel::Services()> services,
                     std::string languageCode, QWidget* parent = nullptr);
};

class DeviceExportSheet : public QDialog {
 public:
  DeviceExportSheet(std::optional<std::string> ownerID, DeviceExportModel::Services services,
                    QWidget* parent = nullptr);
  ~DeviceExportSheet() override;

  DeviceExportModel& model() { return *model_; }
  QLineEdit* codeField() const { return code_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* messageLabel() const { return message_; }
  // A live switch of language: the sheet's texts again in `code`, the pasted code, an export
  // under way and its outcome kept.
  void setLanguage(std::string_view code);
  LibraryViews::SavedFileRow* savedRow() const { return saved_; }

 protected:
  void hideEvent(QHideEvent* event) override;
  // A switch of scheme colours Save anew.
  void changeEvent(QEvent* event) override;

 private:
  void chooseSaveFileOnDesktop(const std::string& name,
                               std::function<void(std::optional<std::filesystem::path>)> done);
  void buildCodeField(QVBoxLayout* column);
  void buildProgressAndSave(QVBoxLayout* column);
  void render();
  void restyleSave();

  std::unique_ptr<DeviceExportModel> model_;
  std::string language_;
  QLineEdit* code_ = nullptr;
  QLabel* message_ = nullptr;
  LibraryViews::SavedFileRow* saved_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* save_ = nullptr;
  LibraryViews::WordedTexts texts_;
};

// The services of the running program: the web site of the run's API configuration (the public
// site without one) with an HTTP client, the run's library roots, the temporary folder, and the
// given session and save panel.
DeviceExportModel::Services standardDeviceExportServices(
    std::function<std::optional<DeviceExportModel::SignedInUser>()> currentUser,
    DeviceExportModel::SaveChooser chooseSaveFile, TaskRunner& runner, DetachedExecutor uiThread,
    std::string languageCode, const std::optional<MarketplaceAPIConfiguration>& configuration,
    LibraryRoots roots);

}  // namespace Tessaria
