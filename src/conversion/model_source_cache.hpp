// The preview's cache of the last parsed model and its last sampled cells, kept as long as none
// of the files the model was read from has changed. The files are learnt while the reader runs:
// a FileRecorder is installed on the loading thread, every reader reports the files it opens, and
// the recorder later compares each file's status stamp with the one it took. A recording that
// cannot be made complete is not cacheable: its result is used once and not kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "conversion/color_cells.hpp"
#include "conversion/model_readers.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/model_source_dependencies.hpp"

namespace Tessaria::ModelSourceDependencies {

// A file's status: device, inode, size, mode, modification and status-change time.
struct Stamp {
  std::int32_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint16_t mode = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanos = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanos = 0;

  bool operator==(const Stamp&) const = default;
};

struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Unreadable {
  bool operator==(const Unreadable&) const = default;
};
// Present with its stamp, missing, or unreadable.
using State = std::variant<Stamp, Missing, Unreadable>;

// The status of a path with links followed: ENOENT and ENOTDIR are missing, other failures
// unreadable.
State fileState(const std::filesystem::path& path) noexcept;
// The status of an open file; no handle is missing.
State handleState(const FileHandle* handle) noexcept;

// The path made absolute with "." and ".." resolved lexically (links are not followed).
std::string standardizedPath(const std::filesystem::path& path);

// The recorder of one load. Filled only while its load runs on one thread; read afterwards.
class FileRecorder : public Recorder {
 public:
  // At most this many files are recorded; one more makes the recording not cacheable.
  static constexpr std::size_t maximumFiles = 16'384;
  // Scene scans of one recording: at most this many scene files, this many bytes read in all,
  // this many references looked at, and references of at most this many bytes. Past any of them
  // the recording is not cacheable.
  static constexpr std::size_t maximumNativeScenes = 256;
  static constexpr std::size_t maximumSceneBytes = 268'435'456;
  static constexpr std::size_t maximumReferences = 65'536;
  static constexpr std::size_t maximumReferenceBytes = 4'096;

  void record(const std::filesystem::path& file) noexcept override;
  void recordConfined(const std::filesystem::path& file, const FileHandle* handle,
                      Reopen reopen) noexcept override;

  // Records a scene file and scans it once per recording for the files it refers to: Collada
  // ("url" attributes and "init_from" texts) and USD text (asset paths between "@" pairs).
  // References resolve only beneath the folder of the first scene scanned: an absolute path, a
  // URL with a scheme, ".." out of that folder or a link leading out of it makes the recording
  // not cacheable, and nothing outside the folder is looked at.
  void recordScene(const std::filesystem::path& scene) noexcept override;
  // Resolves one reference of a scene in `base` and records it (scanning it when it is a scene).
  void recordReference(std::string_view text, const std::filesystem::path& base,
                       bool fromUSD) noexcept;

  // Cacheable, and every recorded file still in its recorded state.
  bool isValid() const noexcept;
  bool cacheable() const noexcept { return cacheable_; }
  void markNotCacheable() noexcept override { cacheable_ = false; }
  std::size_t fileCount() const noexcept { return files_.size() + confinedFiles_.size(); }

 private:
  struct Confined {
    State initial;
    Reopen reopen;
  };
  std::map<std::string, State> files_;
  std::map<std::string, Confined> confinedFiles_;
  bool cacheable_ = true;
  std::set<std::string> nativeScenes_;
  // The folder every reference must stay in, with links resolved.
  std::filesystem::path sceneRoot_;
  std::size_t sceneBytes_ = 0;
  std::size_t references_ = 0;

  void scanCollada(const std::string& data, const std::filesystem::path& base);
  void scanUSD(const std::string& data, const std::filesystem::path& base);
  bool insideSceneRoot(const std::filesystem::path& file) const;
};

}  // namespace Tessaria::ModelSourceDependencies

namespace Tessaria {

class ModelSourceCache {
 public:
  enum class Format { stl, glb, gltf, usd, sceneFile, ply, off, amf, x3d, threeMF, obj, fbx };

  // The owner's byte limit for the model slot alone and for both slots together.
  static constexpr std::int64_t defaultByteLimit = 268'435'456;

  // Reads with the owner's reader table, which must outlive the cache.
  explicit ModelSourceCache(const ModelExportService::ModelReaderTable& readers,
                            std::int64_t byteLimit = defaultByteLimit)
      : readers_(readers), byteLimit_(byteLimit) {}
  ModelSourceCache(const ModelSourceCache&) = delete;
  ModelSourceCache& operator=(const ModelSourceCache&) = delete;

  // The sampled cells of a glTF-family model at a size: the cached cells, else the cached model
  // sampled anew, else the model read and sampled. Throws the reader's errors,
  // CancellationError, and ConversionRasterBudget::Exceeded when the budget trips or more than
  // 1,048,576 cells come out. The colour lists' pages come from `memory` when given.
  std::vector<ModelExportService::SampledCell> sampledCells(
      const std::filesystem::path& url, Format format, std::int64_t size,
      ConversionRasterBudget* budget, ModelExportService::ConversionMemory* memory = nullptr);

  using TriangleSoupLoader =
      std::function<SurfaceVoxelizer::TriangleSoup(const std::filesystem::path&)>;
  // A geometry-only model, cached or loaded.
  std::shared_ptr<const SurfaceVoxelizer::TriangleSoup> cachedTriangleSoup(
      const std::filesystem::path& url, Format format, const TriangleSoupLoader& loader);

  // A model of one of the soup-list types (glTF family, scene, PLY), cached or loaded.
  template <class Soup>
  std::shared_ptr<const std::vector<Soup>> cachedModel(
      const std::filesystem::path& url, Format format,
      const std::function<std::vector<Soup>(const std::filesystem::path&)>& loader);

  // The loaders of the preview: the reader of the format in the cache's reader table (never stl)
  // and the STL reader with its corrupt-file check.
  std::vector<GLBLoader::PrimitiveSoup> loadPrimitiveSoups(const std::filesystem::path& url,
                                                           Format format) const;
  static SurfaceVoxelizer::TriangleSoup loadSTLTriangleSoup(const std::filesystem::path& url);

  // Loads performed so far (cache misses).
  std::int64_t imports() const;

 private:
  struct Entry {
    std::string path;
    Format format;
    std::int64_t storageBytes = 0;
    // A shared_ptr<const T> of the model's type.
    std::shared_ptr<const void> value;
    const void* type = nullptr;
    std::shared_ptr<const ModelSourceDependencies::FileRecorder> dependencies;
  };
  struct CellEntry {
    std::string path;
    Format format;
    std::int64_t size = 0;
    std::shared_ptr<const ModelSourceDependencies::FileRecorder> dependencies;
    std::vector<ModelExportService::SampledCell> cells;
  };

  template <class T>
  static const void* typeTag() noexcept {
    static const char tag = 0;
    return &tag;
  }

  // The miss path: both slots emptied, a recorder for the model file, the load under it.
  template <class T>
  std::pair<std::shared_ptr<const T>, std::shared_ptr<ModelSourceDependencies::FileRecorder>>
  loadRecorded(const std::filesystem::path& url, const std::function<T()>& load);

  const ModelExportService::ModelReaderTable& readers_;
  mutable std::mutex mutex_;
  std::int64_t byteLimit_;
  std::optional<Entry> entry_;
  std::optional<CellEntry> cellEntry_;
  std::int64_t imports_ = 0;
};

// The bytes a parsed model holds (each shared array once), saturating.
std::int64_t storageEstimate(const std::vector<TriangleSoup>& soups) noexcept;
std::int64_t storageEstimate(const TriangleSoup& soup) noexcept;

template <class T>
std::pair<std::shared_ptr<const T>, std::shared_ptr<ModelSourceDependencies::FileRecorder>>
ModelSourceCache::loadRecorded(const std::filesystem::path& url, const std::function<T()>& load) {
  entry_.reset();
  cellEntry_.reset();
  auto recorder = std::make_shared<ModelSourceDependencies::FileRecorder>();
  recorder->record(url);
  std::error_code error;
  if (!std::filesystem::exists(url, error)) recorder->markNotCacheable();
  ++imports_;
  const ModelSourceDependencies::RecorderScope scope(recorder.get());
  return {std::make_shared<const T>(load()), std::move(recorder)};
}

template <class Soup>
std::shared_ptr<const std::vector<Soup>> ModelSourceCache::cachedModel(
    const std::filesystem::path& url, Format format,
    const std::function<std::vector<Soup>(const std::filesystem::path&)>& loader) {
  const std::lock_guard lock(mutex_);
  using List = std::vector<Soup>;
  const std::string path = ModelSourceDependencies::standardizedPath(url);
  if (entry_ && entry_->path == path && entry_->format == format &&
      entry_->type == typeTag<List>() && entry_->dependencies->isValid()) {
    return std::static_pointer_cast<const List>(entry_->value);
  }
  auto [value, recorder] = loadRecorded<List>(url, [&] { return loader(url); });
  const std::int64_t bytes = storageEstimate(*value);
  if (!value->empty() && bytes <= byteLimit_ && recorder->isValid()) {
    entry_ = Entry{path, format, bytes, value, typeTag<List>(), recorder};
  }
  return value;
}

}  // namespace Tessaria
