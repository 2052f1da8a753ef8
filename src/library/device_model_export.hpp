// Every model one account has saved on this computer, as one ZIP file in all the game formats the
// program writes, for a user who withdrew their contract: the withdrawal e-mail carries an export
// code (or a link holding it) that the web site resolves to the account, or the signed-in account
// is used directly. The ZIP is written as a stream into a private work folder, one model at a
// time, so memory stays flat however many models there are; a damaged model is skipped and named
// in the ZIP's "Tessaria/Export.txt" instead of stopping the export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"
#include "platform/error.hpp"

namespace Tessaria {

class HTTPTransport;

namespace DeviceModelExport {

// The export's own failures; each carries the key of its text ("deviceExport." + case name).
class Failure : public Error {
 public:
  enum class Case { noModels, invalidCode, unavailable, invalidLibrary };
  explicit Failure(Case failureCase);
  Case failureCase() const noexcept { return case_; }

 private:
  Case case_;
};

inline constexpr std::string_view withdrawalLinkPath = "/account/withdrawal/access";
inline constexpr std::string_view exportOwnerPath = "/account/withdrawal/export-owner";
// The whole request, and the largest answer read.
inline constexpr int ownerRequestTimeoutSeconds = 20;
inline constexpr std::size_t maxOwnerAnswerBytes = 65536;
// The largest archive, cover and source file read for the export.
inline constexpr std::size_t maxArchiveFileBytes = std::size_t{512} << 20;
inline constexpr std::size_t maxCoverBytes = std::size_t{64} << 20;

// The export code of a pasted text, trimmed of white space: the text itself, or the fragment of a
// withdrawal link "https://<web site host>/account/withdrawal/access#<code>". A code is a UUID,
// ".", then 43 characters of A-Z, a-z, 0-9, "_" and "-". Anything else throws invalidCode.
std::string exportCode(std::string_view pasted, std::string_view webBaseURL);

// The owner of a pasted code: one POST of {"token": code} to the web site's export-owner address,
// over HTTPS only, no redirect followed, within the time-out and the answer's byte budget. Throws
// invalidCode for a malformed code (no request is sent) and for the answers 400, 401, 403, 404 and
// 410; unavailable for a web site address that is not HTTPS, no answer, any other status
// (redirects included) and an owner id that is no UUID; the JSON reader's errors for a body that
// is not the expected object. The code is never logged.
std::string resolveOwner(std::string_view pasted, std::string_view webBaseURL,
                         HTTPTransport& transport, std::stop_token stop = {});

// One model to export: its archive, and its record when the account's index lists it.
struct Entry {
  std::filesystem::path url;
  std::optional<SavedModelRecord> record;
};

// The owner's models under the first of `roots` that holds a library for them: the archives of the
// index in its order, then further archives of the Downloads folder by file name. Throws
// invalidLibrary for an account folder reached through a link that points elsewhere, and for a
// side file, archive or listed path that is a link, no regular file, or no ".blockarchive".
std::vector<Entry> collectEntries(std::string_view ownerID,
                                  const std::vector<std::filesystem::path>& roots);

// A model's folder name: the title's letters, numbers, "-", "_" and spaces while the name is
// shorter than 80 bytes, trimmed of spaces and tabs; "Model" when nothing is left.
std::string modelFolderName(std::string_view title);

// The finished ZIP in its private work folder, which goes with this value.
class ExportedZip {
 public:
  ExportedZip(std::filesystem::path workFolder, std::int64_t javaOnlyCount,
              std::int64_t skippedCount);
  ~ExportedZip();
  ExportedZip(ExportedZip&& other) noexcept;
  ExportedZip& operator=(ExportedZip&&) = delete;
  ExportedZip(const ExportedZip&) = delete;

  std::filesystem::path zipFile() const { return workFolder_ / "Tessaria.zip"; }
  // Models whose Bedrock formats could not be written.
  std::int64_t javaOnlyCount() const noexcept { return javaOnlyCount_; }
  // Damaged models left out.
  std::int64_t skippedCount() const noexcept { return skippedCount_; }
  // Copies the ZIP to `destination`, replacing it atomically.
  void saveTo(const std::filesystem::path& destination) const;

 private:
  std::filesystem::path workFolder_;
  std::int64_t javaOnlyCount_;
  std::int64_t skippedCount_;
};

// Writes the ZIP of the owner's models under `roots` (application support, then documents) into a
// new private folder of `temporaryFolder`. Throws invalidLibrary for an owner id that is no UUID,
// noModels when there is nothing to export, the errors of collectEntries, the ZIP's write and
// limit errors and CancellationError (checked before every model and package file); every failure
// removes the work folder.
ExportedZip makeZip(std::string_view ownerID, const std::vector<std::filesystem::path>& roots,
                    const std::filesystem::path& temporaryFolder);

}  // namespace DeviceModelExport
}  // namespace Tessaria
