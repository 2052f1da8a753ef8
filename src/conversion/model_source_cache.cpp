/*
 * Stamps the files a model was read from and compares those stamps later to decide whether a
 * parsed model or its sampled cells may be reused. A recorder collects the stamps during a load,
 * and one failed or incomplete recording turns it uncacheable. The cache has one model slot and
 * one cell slot under a single mutex, which stays locked through loading and sampling. A lookup
 * matches path and format, then the model's type or the cell size, and lastly the files' state. A
 * miss empties both slots before the reader runs, and its result is kept if it fits the byte limit
 * and its files still match.
 */
#include "conversion/model_source_cache.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <unordered_set>

#include "conversion/conversion_entry.hpp"

namespace Tessaria {
namespace ModelSourceDependencies {
namespace {

// Both sides of a comparison pass through the same narrowing casts, so an unchanged file compares
// equal. The status-change time also catches a rewrite that puts the old size and modification
// time back.
Stamp stampOf(const struct stat& status) noexcept {
  return Stamp{static_cast<std::int32_t>(status.st_dev),
               static_cast<std::uint64_t>(status.st_ino),
               static_cast<std::int64_t>(status.st_size),
               static_cast<std::uint16_t>(status.st_mode),
               static_cast<std::int64_t>(status.st_mtim.tv_sec),
               static_cast<std::int64_t>(status.st_mtim.tv_nsec),
               static_cast<std::int64_t>(status.st_ctim.tv_sec),
               static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

}  // namespace

State fileState(const std::filesystem::path& path) noexcept {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return stampOf(status);
  // A missing file is a state of its own that can be recorded: when the file appears later, its
  // stamp no longer equals Missing and the recording becomes invalid.
  if (errno == ENOENT || errno == ENOTDIR) return Missing{};
  return Unreadable{};
}

State handleState(const FileHandle* handle) noexcept {
  if (handle == nullptr || !*handle) return Missing{};
  struct stat status {};
  if (::fstat(handle->get(), &status) == 0) return stampOf(status);
  return Unreadable{};
}

std::string standardizedPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().string();
}

void FileRecorder::record(const std::filesystem::path& file) noexcept {
  if (!cacheable_) return;
  try {
    if (fileCount() >= maximumFiles) {
      cacheable_ = false;
      return;
    }
    std::string path = standardizedPath(file);
    // The first state stays, so a file that changes between two reports still differs from its
    // record in isValid().
    if (files_.contains(path)) return;
    State state = fileState(path);
    // Two Unreadable states compare equal, so without this a file whose status cannot be read
    // would pass as unchanged.
    if (std::holds_alternative<Unreadable>(state)) cacheable_ = false;
    files_.emplace(std::move(path), state);
  } catch (...) {
    cacheable_ = false;
  }
}

// Takes the state from the open handle, so the stamp belongs to the file being read even if the
// path has since been pointed elsewhere. The key is the path as given, not standardized.
void FileRecorder::recordConfined(const std::filesystem::path& file, const FileHandle* handle,
                                  Reopen reopen) noexcept {
  if (!cacheable_) return;
  try {
    std::string key = file.string();
    State state = handleState(handle);
    if (const auto found = confinedFiles_.find(key); found != confinedFiles_.end()) {
      // The same file reported in two different states means it changed during the load, so the
      // result may mix both contents.
      if (!(found->second.initial == state)) cacheable_ = false;
      return;
    }
    if (std::holds_alternative<Unreadable>(state) || fileCount() >= maximumFiles) {
      cacheable_ = false;
      return;
    }
    confinedFiles_.emplace(std::move(key), Confined{state, std::move(reopen)});
  } catch (...) {
    cacheable_ = false;
  }
}

bool FileRecorder::isValid() const noexcept {
  if (!cacheable_) return false;
  for (const auto& [path, state] : files_) {
    if (!(fileState(path) == state)) return false;
  }
  for (const auto& [path, confined] : confinedFiles_) {
    try {
      // A confined file is looked up again through its own reopen function rather than by path. An
      // exception from it counts as a change, which also keeps this noexcept function from
      // terminating.
      const FileHandle handle = confined.reopen();
      if (!(handleState(&handle) == confined.initial)) return false;
    } catch (...) {
      return false;
    }
  }
  return true;
}

}  // namespace ModelSourceDependencies

namespace {

// Adds without passing the largest signed 64-bit value.
struct Bytes {
  std::int64_t total = 0;
  void add(std::uint64_t bytes) noexcept {
    // The total stays between 0 and the maximum, so the subtraction cannot overflow. With 10 bytes
    // of room, adding 9 gives the exact sum, and adding 10 or more gives the maximum.
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - total);
    total = bytes >= room ? std::numeric_limits<std::int64_t>::max()
                          : total + static_cast<std::int64_t>(bytes);
  }
  template <class T>
  void vector(const std::vector<T>& list) noexcept {
    // Counts capacity rather than size, because reserved elements take up memory too.
    add(static_cast<std::uint64_t>(list.capacity()) * sizeof(T));
  }
  template <class T>
  void optional(const std::optional<std::vector<T>>& list) noexcept {
    if (list) vector(*list);
  }
};

template <class Image>
void addImage(Bytes& bytes, const std::optional<Image>& image) noexcept {
  if (image) bytes.add(image->rgba.size());
}

void addSurface(Bytes& bytes,
                const std::optional<SpecularGlossinessMaterial::Surface>& surface) noexcept {
  if (!surface) return;
  bytes.optional(surface->diffuseUVs);
  bytes.optional(surface->specularUVs);
  addImage(bytes, surface->material.diffuse.texture);
  addImage(bytes, surface->material.specular.texture);
}

InputSource::Kind kindOf(ModelSourceCache::Format format) noexcept {
  using F = ModelSourceCache::Format;
  using K = InputSource::Kind;
  switch (format) {
    case F::stl:
      return K::stl;
    case F::glb:
      return K::glb;
    case F::gltf:
      return K::gltf;
    case F::usd:
      return K::usd;
    case F::sceneFile:
      return K::sceneFile;
    case F::ply:
      return K::ply;
    case F::off:
      return K::off;
    case F::amf:
      return K::amf;
    case F::x3d:
      return K::x3d;
    case F::threeMF:
      return K::threeMF;
    case F::obj:
      return K::obj;
    case F::fbx:
      return K::fbx;
  }
  // Reached just for a value outside the enumerators; each named format returns above.
  return K::stl;
}

// The arrays of a record but its positions.
void addSoupArrays(Bytes& bytes, const TriangleSoup& soup) noexcept {
  bytes.vector(soup.indices);
  bytes.optional(soup.vertexColors);
  bytes.optional(soup.triangleColors);
  bytes.optional(soup.texcoords);
  addImage(bytes, soup.baseColorTexture);
  addSurface(bytes, soup.specularGlossiness);
}

}  // namespace

std::int64_t storageEstimate(const std::vector<TriangleSoup>& soups) noexcept {
  Bytes bytes;
  bytes.add(static_cast<std::uint64_t>(soups.size()) * sizeof(TriangleSoup));
  std::unordered_set<const void*> shared;
  for (const TriangleSoup& soup : soups) {
    if (soup.sharedPositions.list) {
      // Records may point to one position list, which is counted at its first appearance: three
      // records sharing a 12 MB list add 12 MB, not 36.
      if (shared.insert(soup.sharedPositions.list.get()).second) {
        bytes.vector(*soup.sharedPositions.list);
      }
    } else {
      bytes.vector(soup.positions);
    }
    addSoupArrays(bytes, soup);
  }
  return bytes.total;
}

std::int64_t storageEstimate(const TriangleSoup& soup) noexcept {
  Bytes bytes;
  bytes.vector(soup.positions);
  addSoupArrays(bytes, soup);
  return bytes.total;
}

// Takes no lock, so sampledCells() can call it while holding the mutex.
std::vector<GLBLoader::PrimitiveSoup> ModelSourceCache::loadPrimitiveSoups(
    const std::filesystem::path& url, Format format) const {
  return readers_.read(kindOf(format), url);
}

SurfaceVoxelizer::TriangleSoup ModelSourceCache::loadSTLTriangleSoup(
    const std::filesystem::path& url) {
  return ModelExportService::loadSTLTriangleSoup(url);
}

// Waits for a running load, which holds the same mutex. The count rises before the reader starts,
// so failed loads are included.
std::int64_t ModelSourceCache::imports() const {
  const std::lock_guard lock(mutex_);
  return imports_;
}

// The loader runs with the mutex held and must not call back into a locking method of this cache,
// since the mutex is not recursive.
std::shared_ptr<const SurfaceVoxelizer::TriangleSoup> ModelSourceCache::cachedTriangleSoup(
    const std::filesystem::path& url, Format format, const TriangleSoupLoader& loader) {
  const std::lock_guard lock(mutex_);
  using Soup = SurfaceVoxelizer::TriangleSoup;
  const std::string path = ModelSourceDependencies::standardizedPath(url);
  if (entry_ && entry_->path == path && entry_->format == format &&
      entry_->type == typeTag<Soup>() && entry_->dependencies->isValid()) {
    return std::static_pointer_cast<const Soup>(entry_->value);
  }
  auto [value, recorder] = loadRecorded<Soup>(url, [&] { return loader(url); });
  const std::int64_t bytes = storageEstimate(*value);
  // A soup with fewer than three indices has no triangle; it is returned but not kept. The model
  // file was stamped before the load, so this check also notices a change made while it was being
  // read.
  if (!value->positions.empty() && value->indices.size() > 2 && bytes <= byteLimit_ &&
      recorder->isValid()) {
    entry_ = Entry{path, format, bytes, value, typeTag<Soup>(), recorder};
  }
  return value;
}

std::vector<ModelExportService::SampledCell> ModelSourceCache::sampledCells(
    const std::filesystem::path& url, Format format, std::int64_t size,
    ConversionRasterBudget* budget, ModelExportService::ConversionMemory* memory) {
  const std::lock_guard lock(mutex_);
  // The wait for the mutex can last as long as another caller's load, so cancellation is checked
  // before any work starts.
  checkCancellation();
  using List = std::vector<GLBLoader::PrimitiveSoup>;
  const std::string path = ModelSourceDependencies::standardizedPath(url);
  if (cellEntry_ && cellEntry_->path == path && cellEntry_->format == format &&
      cellEntry_->size == size && cellEntry_->dependencies->isValid()) {
    return cellEntry_->cells;
  }
  // The old cells go before sampling starts, so they do not take up memory beside the new ones,
  // and an exception leaves this slot empty.
  cellEntry_.reset();
  std::shared_ptr<const List> soups;
  std::shared_ptr<const ModelSourceDependencies::FileRecorder> dependencies;
  if (entry_ && entry_->path == path && entry_->format == format &&
      entry_->type == typeTag<List>() && entry_->dependencies->isValid()) {
    soups = std::static_pointer_cast<const List>(entry_->value);
    dependencies = entry_->dependencies;
  } else {
    auto [value, recorder] =
        loadRecorded<List>(url, [&] { return loadPrimitiveSoups(url, format); });
    const std::int64_t bytes = storageEstimate(*value);
    if (!value->empty() && bytes <= byteLimit_ && recorder->isValid()) {
      entry_ = Entry{path, format, bytes, value, typeTag<List>(), recorder};
    }
    // A kept entry already shares ownership of the model, so moving the local pointers leaves it
    // intact. A model that was not kept lives until this call ends.
    soups = std::move(value);
    dependencies = std::move(recorder);
  }
  std::vector<ModelExportService::SampledCell> cells =
      ModelExportService::averagedCells(*soups, size, budget, memory);
  if (budget != nullptr && (budget->exceeded || static_cast<std::int64_t>(cells.size()) >
                                                    ConversionRasterBudget::defaultCellLimit)) {
    throw ConversionRasterBudget::Exceeded();
  }
  checkCancellation();
  // The cells get what the kept model leaves of the limit: with 268,435,456 bytes and a model of
  // 200,000,000, that is 68,435,456. If no model was kept, they may use the whole limit.
  const std::int64_t room = byteLimit_ - (entry_ ? entry_->storageBytes : 0);
  const auto cellBytes =
      static_cast<std::int64_t>(cells.capacity() * sizeof(ModelExportService::SampledCell));
  // The files are checked once more because they may have changed during sampling. The cells are
  // returned either way.
  if (!cells.empty() && cellBytes <= room && dependencies->isValid()) {
    cellEntry_ = CellEntry{path, format, size, dependencies, cells};
  }
  return cells;
}

}  // namespace Tessaria
