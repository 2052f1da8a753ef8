/*
 * Resolves a pasted export code to an account and packs that account's saved models into a ZIP.
 * exportCode checks the text offline, resolveOwner trades the code for an owner id, and makeZip
 * works from an owner id wherever it came from. Inside makeZip, collectEntries fixes the models
 * and their order, makeModel builds one model in memory, and ZipFile streams its files to disk.
 * The work folder belongs to WorkFolderGuard until the ZIP is closed and then to the returned
 * ExportedZip, whose destructor deletes it, so saveTo has to run before that value goes.
 */
#include "library/device_model_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "core/json_coding.hpp"
#include "core/random_uuid.hpp"
#include "export/block_archive.hpp"
#include "export/model_packages.hpp"
#include "export/zip_writer.hpp"
#include "library/library_index.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/image.hpp"
#include "platform/json_depth.hpp"

namespace fs = std::filesystem;

namespace Tessaria::DeviceModelExport {
namespace {

constexpr std::string_view whiteSpace = " \t\r\n\v\f";
constexpr std::size_t maxFolderNameBytes = 80;
// Limits the ".source" file read in makeModel: 512 * 2^20 = 536,870,912 bytes.
constexpr std::size_t maxSourceBytes = std::size_t{512} << 20;

// The result is a view into the argument, so that text has to outlive it. A text of nothing but
// the given characters gives an empty view.
std::string_view trimmed(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Changes A-Z alone, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through: "ÄB" becomes "Äb".
std::string lowerASCII(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

// extension() includes the dot, which substr(1) drops: "a.BlockArchive" gives "blockarchive".
std::string lowerExtension(const fs::path& path) {
  const std::string extension = path.extension().string();
  return lowerASCII(extension.empty() ? extension : extension.substr(1));
}

bool isUUID(std::string_view text) { return text.size() == 36 && RecordID::parse(text); }

bool isCodeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Regular and not a link; a missing item or an unreadable one ends the call with its error.
void requireRegularFile(const fs::path& path) {
  struct stat status {};
  // lstat looks at the item itself; stat would follow a link and report the file behind it as
  // regular.
  if (::lstat(path.c_str(), &status) != 0) throw PosixError(errno);
  if (!S_ISREG(status.st_mode)) throw Failure(Failure::Case::invalidLibrary);
}

bool itemExists(const fs::path& path) {
  std::error_code error;
  // Links are not followed, so a dangling link counts as existing. Where requireRegularFile comes
  // next, it is then refused instead of passing for an absent file.
  return fs::exists(fs::symlink_status(path, error));
}

// The web site's host with its port, as links name it.
struct WebSite {
  std::string scheme;
  std::string host;
  std::optional<int> port;
};

std::optional<WebSite> webSite(std::string_view webBaseURL) {
  const auto parts = splitURL(trimmed(webBaseURL, whiteSpace));
  if (!parts) return std::nullopt;
  return WebSite{parts->scheme, lowerASCII(parts->host), parts->port};
}

}  // namespace

// The base class needs the key before the body runs, hence the lambda. invalidLibrary leaves the
// switch for the last return, so each path gives a key.
Failure::Failure(Case failureCase)
    : Error([failureCase] {
        switch (failureCase) {
          case Case::noModels: return "deviceExport.noModels";
          case Case::invalidCode: return "deviceExport.invalidCode";
          case Case::unavailable: return "deviceExport.unavailable";
          case Case::invalidLibrary: break;
        }
        return "deviceExport.invalidLibrary";
      }()),
      case_(failureCase) {}

std::string exportCode(std::string_view pasted, std::string_view webBaseURL) {
  const std::string_view text = trimmed(pasted, whiteSpace);
  std::string_view code = text;
  // A code never holds ":", so a text with one can only be a link.
  if (text.find(':') != std::string_view::npos) {
    // Without a "#" the whole text is parsed as the link, but the condition below refuses it, so
    // hash + 1 is used with a real position only.
    const std::size_t hash = text.find('#');
    const auto link = splitURL(text.substr(0, hash));
    const auto site = webSite(webBaseURL);
    if (hash == std::string_view::npos || !link || !site || link->scheme != "https" ||
        lowerASCII(link->host) != site->host || link->port != site->port ||
        link->path != withdrawalLinkPath || link->query) {
      throw Failure(Failure::Case::invalidCode);
    }
    code = text.substr(hash + 1);
  }
  // The first dot ends the id. A second one would fall into the secret and fail isCodeCharacter,
  // so a valid code has 36 + 1 + 43 = 80 characters.
  const std::size_t dot = code.find('.');
  if (dot == std::string_view::npos) throw Failure(Failure::Case::invalidCode);
  const std::string_view id = code.substr(0, dot);
  const std::string_view secret = code.substr(dot + 1);
  if (!isUUID(id) || secret.size() != 43 || !std::all_of(secret.begin(), secret.end(), isCodeCharacter)) {
    throw Failure(Failure::Case::invalidCode);
  }
  return std::string(code);
}

std::string resolveOwner(std::string_view pasted, std::string_view webBaseURL,
                         HTTPTransport& transport, std::stop_token stop) {
  std::string code = exportCode(pasted, webBaseURL);
  const auto site = webSite(webBaseURL);
  // exportCode accepts a bare code without looking at the web address, so a missing or non-HTTPS
  // site has to be caught here, before the code is sent.
  if (!site || site->scheme != "https") throw Failure(Failure::Case::unavailable);

  HTTPRequest request;
  request.method = "POST";
  request.url = "https://" + site->host + (site->port ? ":" + std::to_string(*site->port) : "") +
                std::string(exportOwnerPath);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = nlohmann::json{{"token", code}}.dump();
  request.timeout = std::chrono::seconds(ownerRequestTimeoutSeconds);
  request.maxResponseBytes = maxOwnerAnswerBytes;
  // The code lives in the request only; neither copy outlives the call.
  std::fill(code.begin(), code.end(), '\0');
  HTTPResponse response;
  try {
    response = transport.send(request, stop);
  } catch (...) {
    std::fill(request.body.begin(), request.body.end(), '\0');
    throw;
  }
  std::fill(request.body.begin(), request.body.end(), '\0');

  switch (response.status) {
    case 200: break;
    case 400:
    case 401:
    case 403:
    case 404:
    case 410: throw Failure(Failure::Case::invalidCode);
    default: throw Failure(Failure::Case::unavailable);
  }
  nlohmann::json answer;
  try {
    answer = parseJSONWithinDepth(response.body, 4);
  } catch (...) {
    throw JSONDecodingError("ownerID");
  }
  const std::string owner = requireString(answer, "ownerID");
  // The id becomes part of a folder name in collectEntries, so nothing but a UUID may leave here.
  if (!isUUID(owner)) throw Failure(Failure::Case::unavailable);
  return owner;
}

std::vector<Entry> collectEntries(std::string_view ownerID, const std::vector<fs::path>& roots) {
  const std::string accountName = "user-" + std::string(ownerID);
  for (const fs::path& root : roots) {
    const fs::path account = root / "TessariaLibrary" / "Accounts" / accountName;
    const fs::path downloads = account / "Downloads";
    const fs::path index = account / "downloads.json";
    const bool hasDownloads = itemExists(downloads);
    const bool hasIndex = itemExists(index);
    if (!hasDownloads && !hasIndex) continue;

    std::error_code error;
    // Links are accepted up to the root only: it is resolved first and the rest is appended
    // literally, while the actual path is resolved as a whole. With Downloads linked to /other,
    // the actual path is /other and the two differ. weakly_canonical also takes a Downloads folder
    // that does not exist, as when there is an index alone.
    const fs::path expected =
        (fs::weakly_canonical(root, error) / "TessariaLibrary" / "Accounts" / accountName /
         "Downloads")
            .lexically_normal();
    const fs::path actual = fs::weakly_canonical(downloads, error).lexically_normal();
    if (error || expected != actual) throw Failure(Failure::Case::invalidLibrary);

    std::vector<Entry> entries;
    std::set<std::string> listed;
    if (hasIndex) {
      // Checked before the index is read, so a link among these files ends the call before
      // readAccountRecords runs.
      for (const char* side : {"downloads.json", "record-edits.sqlite", "record-edits.sqlite-wal",
                               "record-edits.sqlite-shm", "record-edits.sqlite-journal"}) {
        if (itemExists(account / side)) requireRegularFile(account / side);
      }
      for (SavedModelRecord& record : LibraryIndex::readAccountRecords(index)) {
        // Just the file name of the recorded path counts: "/old/place/a.blockarchive" is looked up
        // as a.blockarchive in this account's Downloads.
        const fs::path archive = downloads / fs::path(record.archivePath()).filename();
        if (lowerExtension(archive) != "blockarchive") throw Failure(Failure::Case::invalidLibrary);
        requireRegularFile(archive);
        // Kept in lower case, so that "House.blockarchive" in the index and "house.blockarchive"
        // in the folder count as one model and are not exported twice.
        listed.insert(lowerASCII(archive.filename().string()));
        entries.push_back(Entry{archive, std::move(record)});
      }
    }
    if (hasDownloads) {
      std::vector<fs::path> files;
      for (fs::directory_iterator it(downloads, error), end; !error && it != end;
           it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with('.')) files.push_back(it->path());
      }
      // With an error code the iterator ends the loop on a failure instead of throwing, so this
      // check tells a listing cut short from a complete one.
      if (error) throw PosixError(error.value());
      // Directory order is unspecified; sorting gives the unlisted models the same numbers in
      // makeZip on repeated runs over the same files.
      std::sort(files.begin(), files.end(),
                [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
      for (const fs::path& file : files) {
        if (lowerExtension(file) != "blockarchive" ||
            listed.contains(lowerASCII(file.filename().string()))) {
          continue;
        }
        requireRegularFile(file);
        entries.push_back(Entry{file, std::nullopt});
      }
    }
    // An index settles the choice of root even when it lists nothing. A root with an empty
    // Downloads folder and no index falls through to the next one.
    if (hasIndex || !entries.empty()) return entries;
  }
  return {};
}

std::string modelFolderName(std::string_view title) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
  std::string name;
  // The limit is tested before each character, so the last one may carry the name past it: 79
  // bytes and a 4-byte letter give 83. No character is cut in half.
  for (int32_t i = 0; i < text.length() && name.size() < maxFolderNameBytes;) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    // Dropped characters are not replaced: "Tür/Nr. 5" becomes "TürNr 5". Without slashes and dots
    // the name stays a single path component.
    const bool keep = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || c == '-' ||
                      c == '_' || c == ' ';
    if (keep) icu::UnicodeString(c).toUTF8String(name);
  }
  // Trimmed after the filter, because dropped characters can leave spaces at the ends: "! Haus !"
  // becomes " Haus " and then "Haus".
  const std::string result(trimmed(name, " \t"));
  return result.empty() ? "Model" : result;
}

ExportedZip::ExportedZip(fs::path workFolder, std::int64_t javaOnlyCount, std::int64_t skippedCount)
    : workFolder_(std::move(workFolder)), javaOnlyCount_(javaOnlyCount), skippedCount_(skippedCount) {}

ExportedZip::ExportedZip(ExportedZip&& other) noexcept
    : workFolder_(std::move(other.workFolder_)),
      javaOnlyCount_(other.javaOnlyCount_),
      skippedCount_(other.skippedCount_) {
  // A moved-from path has an unspecified value; left as it is, the source's destructor could
  // delete the folder that the new value owns.
  other.workFolder_.clear();
}

ExportedZip::~ExportedZip() {
  if (workFolder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(workFolder_, ignored);
}

void ExportedZip::saveTo(const fs::path& destination) const {
  // Through a temporary file beside the destination, renamed over it once complete; with the
  // mode of every other export, not the private one of the work folder's file.
  copyFileAtomically(zipFile(), destination);
}

namespace {

// The ZIP file of the work folder, written as it grows.
class ZipFile {
 public:
  // O_EXCL makes the call fail when the file already exists. The writer's callback holds this, so
  // the object has to stay at its address.
  explicit ZipFile(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), path_(path),
        writer_([this](std::string_view bytes) { write(bytes); }) {
    if (fd_ < 0) throw Error("error.file.write", {path.string()});
  }
  ~ZipFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ModelExportService::ZipStreamWriter& writer() { return writer_; }
  // Has to be called for a finished ZIP: the destructor closes the file too, but reports no error
  // that shows up only at fsync or close.
  void close() {
    const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
    fd_ = -1;
    if (!ok) throw Error("error.file.write", {path_.string()});
  }

 private:
  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      // write may take fewer bytes than offered: of 10 bytes with 4 written, the loop goes on with
      // 6. A result of 0 counts as an error, since repeating it might never end.
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Error("error.file.write", {path_.string()});
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_;
  fs::path path_;
  ModelExportService::ZipStreamWriter writer_;
};

struct PendingFile {
  std::string name;
  std::string bytes;
};

// One model's files, kept until the whole model has been made, so a model that fails midway
// leaves nothing of itself in the ZIP.
struct ModelFiles {
  std::string folder;
  std::vector<PendingFile> files;
  bool javaOnly = false;

  // The first file under a name wins, so makeModel's order matters: Modell.txt and the cover go in
  // before the package files.
  void add(std::string name, std::string bytes) {
    for (const PendingFile& file : files) {
      if (file.name == name) return;  // never overwritten
    }
    files.push_back({std::move(name), std::move(bytes)});
  }
};

// The file-name extension of a cover image the export carries; none for anything else.
std::optional<std::string> coverExtension(std::string_view bytes) {
  // The bytes decide, not the file's name: a ".jpg" that holds PNG data is exported as Cover.png.
  const auto format = detectImageFormat(bytes);
  if (!format) return std::nullopt;
  switch (*format) {
    case ImageFormat::png: return "png";
    case ImageFormat::jpeg: return "jpg";
    case ImageFormat::webp: return "webp";
  }
  return std::nullopt;
}

// Removes the work folder unless the export finished.
struct WorkFolderGuard {
  fs::path folder;
  ~WorkFolderGuard() {
    if (folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

ModelFiles makeModel(const Entry& entry, std::int64_t number, const fs::path& downloads) {
  checkCancellation();
  const std::string bytes = readFileBytes(entry.url, maxArchiveFileBytes, FinalLink::refuse);
  const BlockArchiveCodec::Archive archive = BlockArchiveCodec::decodeArchive(bytes);
  // Without a record the title comes from the archive: a source name of "house.stl" gives "house".
  const std::string title =
      entry.record ? entry.record->title
                   : fs::path(archive.metadata.sourceFilename).filename().stem().string();
  const std::string name = modelFolderName(title);
  ModelFiles model;
  // The number keeps models with equal titles apart, as in "1-Haus" and "2-Haus".
  model.folder = "Tessaria/" + std::to_string(number) + "-" + name + "/";

  std::vector<std::string> sections = {"Titel / Title\n" + title};
  if (entry.record && !entry.record->subtitle.empty()) {
    sections.push_back("Beschreibung / Description\n" + entry.record->subtitle);
  }
  if (entry.record && !entry.record->tags.empty()) {
    std::string tags = "Schlagwörter / Tags";
    for (const std::string& tag : entry.record->tags) tags += "\n" + tag;
    sections.push_back(std::move(tags));
  }
  // The default cover lies beside the archive, a.jpg for a.blockarchive. The record's preview
  // replaces it only if a file of that name exists in Downloads.
  fs::path cover = fs::path(entry.url).replace_extension("jpg");
  if (entry.record && !entry.record->previewImagePath.empty()) {
    const fs::path candidate = downloads / fs::path(entry.record->previewImagePath).filename();
    if (itemExists(candidate)) cover = candidate;
  }
  std::optional<PendingFile> coverFile;
  if (itemExists(cover)) {
    requireRegularFile(cover);
    std::string image = readFileBytes(cover, maxCoverBytes, FinalLink::refuse);
    if (const auto extension = coverExtension(image)) {
      coverFile = PendingFile{model.folder + "Cover." + *extension, std::move(image)};
    } else {
      // This adds to the text, which is why the cover is read before Modell.txt is put together.
      sections.push_back("Cover: Bilddatei nicht lesbar / Image file unreadable");
    }
  }
  std::string info;
  for (std::size_t i = 0; i < sections.size(); ++i) info += (i ? "\n\n" : "") + sections[i];
  model.add(model.folder + "Modell.txt", std::move(info));
  if (coverFile) model.add(std::move(coverFile->name), std::move(coverFile->bytes));

  const std::string id = entry.record ? entry.record->id.text() : randomUUIDString();
  const bool bedrock = ModelExportService::exportAllFormats(
      archive, id, name,
      [&model](const std::string& subfolder, const std::string& file, const std::string& data) {
        checkCancellation();
        // filename() drops any folders in the reported name, so the file lands directly in its
        // subfolder.
        model.add(model.folder + subfolder + "/" + fs::path(file).filename().string(), data);
      });
  model.javaOnly = !bedrock;

  // The record's kind comes first, then the one in the archive's metadata, and last the extension
  // of the source name. The original file is added for the two structure kinds only.
  std::optional<ModelInputKind> kind = entry.record ? entry.record->inputKind : std::nullopt;
  if (!kind) kind = inputKindFromRaw(archive.metadata.inputKind);
  if (!kind) kind = inputKindFromRaw(lowerExtension(archive.metadata.sourceFilename));
  if (kind == ModelInputKind::javaStructure || kind == ModelInputKind::bedrockStructure) {
    // Appended to the full name, not put in place of the extension: a.blockarchive has
    // a.blockarchive.source.
    const fs::path source = fs::path(entry.url.string() + ".source");
    if (itemExists(source)) {
      requireRegularFile(source);
      model.add(model.folder + name + "." + std::string(rawValue(*kind)),
                readFileBytes(source, maxSourceBytes, FinalLink::refuse));
    }
  }
  return model;
}

}  // namespace

ExportedZip makeZip(std::string_view ownerID, const std::vector<fs::path>& roots,
                    const fs::path& temporaryFolder) {
  // The id goes into paths below, so its form is checked before any of them is built.
  if (!isUUID(ownerID)) throw Failure(Failure::Case::invalidLibrary);
  const std::vector<Entry> entries = collectEntries(ownerID, roots);
  if (entries.empty()) throw Failure(Failure::Case::noModels);

  const fs::path work = temporaryFolder / ("Tessaria-" + randomUUIDString());
  // mkdir fails on an existing folder, so the guard created next can only ever remove a folder
  // made by this call.
  if (::mkdir(work.c_str(), 0700) != 0) throw PosixError(errno);
  WorkFolderGuard guard{work};
  std::int64_t javaOnly = 0;
  std::vector<std::string> skipped;
  {
    ZipFile zip(work / "Tessaria.zip");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      // Counts the entries, not the models written: with the second of three damaged, the folders
      // start with 1 and 3, and Export.txt lists 2.
      const auto number = static_cast<std::int64_t>(i + 1);
      std::optional<ModelFiles> model;
      try {
        model = makeModel(entry, number, entry.url.parent_path());
      } catch (const CancellationError&) {
        throw;
      } catch (const Failure&) {
        throw;
      } catch (const std::exception&) {
        // A damaged model is left out and named in the summary; the others go on.
        skipped.push_back(std::to_string(number) + ": " + entry.url.filename().string());
        continue;
      }
      // Outside the try block, so an error in writing the ZIP ends the export and is not taken for
      // a damaged model.
      for (const PendingFile& file : model->files) zip.writer().add(file.name, file.bytes);
      if (model->javaOnly) ++javaOnly;
    }
    checkCancellation();
    if (!skipped.empty()) {
      std::string summary =
          "Übersprungen, da beschädigt oder nicht lesbar / Skipped as damaged or unreadable:";
      for (const std::string& line : skipped) summary += "\n" + line;
      zip.writer().add("Tessaria/Export.txt", summary + "\n");
    }
    zip.writer().finish();
    zip.close();
  }
  // Hands the folder over to the returned value; otherwise the guard would delete the finished ZIP
  // on return.
  guard.folder.clear();
  return ExportedZip(work, javaOnly, static_cast<std::int64_t>(skipped.size()));
}

}  // namespace Tessaria::DeviceModelExport
