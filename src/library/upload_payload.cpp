// Preparing the marketplace upload of a saved record.
#include "library/upload_payload.hpp"

#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "catalog/block_texture_cache.hpp"
#include "conversion/grid_cache.hpp"
#include "core/ascii.hpp"
#include "core/run_detached.hpp"
#include "library/artwork_checks.hpp"
#include "library/library_folders.hpp"
#include "library/library_index.hpp"
#include "library/library_naming.hpp"
#include "library/record_listing.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/heap_memory.hpp"
#include "platform/log.hpp"
#include "preview/material_fingerprint.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "preview/render/render_thread.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

// Draws the scene on the render thread. The drawing lambda borrows this call's locals by
// reference, so it has to finish before drawOnRenderThread returns. When no render context is to
// be had, the upload merely loses its views: the error is logged and an empty list returned. Other
// errors reach the caller.
std::vector<SnapshotViewImage> OffscreenUploadViews::render(const UploadViewScene& scene) {
  // Texture caches of its own over the library's catalog.
  std::optional<BlockTextureCache> catalog;
  // Declared outside the scene's own construction because the preview is given a pointer to it; it
  // has to stay alive until the drawing is over.
  if (scene.catalog != nullptr) catalog.emplace(*scene.catalog);
  PreviewScene preview =
      makePreviewScene(scene.mesh, CameraPreset::standard, std::nullopt,
                       catalog ? &*catalog : nullptr, scene.blockStates);
  const auto& [r, g, b, a] = scene.background;
  preview.scene.background = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                              static_cast<float>(a)};
  const std::string materials = snapshotSceneMaterials(preview.scene, RenderScene::root);
  try {
    return drawOnRenderThread(runner_, [&](OffscreenRenderer& renderer) {
      return renderSnapshotViews(renderer, preview.scene, scene.size, scene.packageSignature,
                                 materials, scene.bounds);
    });
  } catch (const Error& error) {
    if (error.key() != "error.render.context") throw;
    logMessage(LogLevel::warning, std::string("library: no views for the upload: ") + error.what());
    return {};
  }
}

namespace UploadPayloadSteps {

// Reads an archive, normalizes its frame states and expands it to a grid, checking for
// cancellation on the way. The data returned is the normalized form and not the raw file: these
// are the bytes that are signed and uploaded later.
LoadedArchive loadArchive(const fs::path& archive,
                          const std::function<void(std::uint64_t)>& checkSize) {
  // The size is asked first so that an archive far too large for an upload is not read at all.
  std::error_code sizeError;
  const std::uintmax_t size = fs::file_size(archive, sizeError);
  // An unreadable size means a missing archive only if nothing at all stands at the path. The link
  // itself is looked at, not its target, so a dangling link is left to the read below.
  if (sizeError && !fs::exists(fs::symlink_status(archive))) {
    throw Error("myModels.archiveLoadError");
  }
  if (checkSize && !sizeError) checkSize(size);
  std::string raw = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
  // Asked again with the bytes actually read: the file may have changed since, or its size may
  // have been unreadable, in which case the first check was skipped.
  if (checkSize) checkSize(raw.size());
  BlockArchiveCodec::NormalizedArchive normalized = BlockArchiveCodec::normalizeFrameStates(raw);
  LoadedArchive loaded;
  loaded.changed = normalized.changedOrHasFrames;
  loaded.grid = BlockArchiveCodec::expandToGrid(normalized.archive, [] { checkCancellation(); });
  loaded.archive = std::move(normalized.archive);
  loaded.data = std::move(normalized.data);
  return loaded;
}

namespace {

// The render cache when it is small enough and decodes; none on any problem with it.
std::optional<PreviewPacket> cachedPacket(const fs::path& renderCache, const PacketCodec& codec) {
  if (!codec.decode) return std::nullopt;
  std::error_code sizeError;
  const std::uintmax_t size = fs::file_size(renderCache, sizeError);
  if (sizeError || size > maxRenderCacheBytes) return std::nullopt;
  try {
    PreviewPacket packet;
    // The limit is passed again because the file can grow between the size check and the read.
    packet.data = readFileBytes(renderCache, maxRenderCacheBytes);
    packet.mesh = codec.decode(packet.data);
    return packet;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Gives the preview mesh together with its encoded bytes, from the render cache or built from the
// grid. The cache stands beside the stored archive, so when normalizing changed the archive the
// cache is neither read nor written: its mesh could differ from the grid being uploaded. For an
// unchanged archive without a usable cache, the mesh is built and encoded once and then written
// for later calls.
PreviewPacket previewPacket(bool changed, const fs::path& renderCache, const BlockGrid& grid,
                            const PacketCodec& codec) {
  // Checked before the cache is tried, so a missing encoder shows at once and not only on the
  // first cache miss.
  if (!codec.encode) throw std::invalid_argument("upload payload: no preview-mesh packet encoder");
  if (!changed) {
    if (std::optional<PreviewPacket> cached = cachedPacket(renderCache, codec)) return *cached;
  }
  // A cancelled run stops here rather than build a mesh that nobody will use.
  checkCancellation();
  PreviewPacket packet;
  packet.mesh = buildPreviewMeshOnly(grid, {}, 1.0f, codec.checkVertexCount).mesh;
  packet.data = codec.encode(packet.mesh);
  if (!changed) ArtworkChecks::writeRenderCache(packet.data, renderCache);
  return packet;
}

Packages packages(const BlockArchiveCodec::Archive& archive, const BlockGrid& grid,
                  const RecordID& id, const std::string& title, std::string_view uploadedBytes) {
  Packages result;
  // The record's id is passed in lower case, whatever case its text has.
  result.artifacts =
      ModelExportService::makeAllPackages(archive, &grid, asciiLowercased(id.text()), title);
  result.signature = sha256Hex(uploadedBytes);
  // The set removes duplicates and sorts: cells holding b, a, b give the list a, b. The result
  // does not depend on the order in which the grid keeps its cells.
  std::set<std::string> states;
  for (const auto& [cell, block] : grid.blocks) states.insert(block.raw());
  result.blockStates.assign(states.begin(), states.end());
  return result;
}

// No renderer means no views, not a failure. An image above the limit is dropped by itself and the
// others stay, so the list may be shorter than what was drawn; one of exactly the limit is kept.
std::vector<SnapshotViewImage> viewImages(UploadViewRenderer* renderer,
                                          const UploadViewScene& scene) {
  std::vector<SnapshotViewImage> views;
  if (renderer) views = renderer->render(scene);
  std::erase_if(views, [](const SnapshotViewImage& view) {
    return view.imageData.size() > maxViewImageBytes;
  });
  return views;
}

}  // namespace UploadPayloadSteps

namespace {

// A grid this large leaves enough free heap to ask the allocator to give it back, as a preview
// build that kept as much does.
constexpr std::int64_t heapReleaseBytes = 16'777'216;

}  // namespace

// The state of one check or one upload, shared by its jobs and callbacks. Runner jobs and
// UI-thread callbacks take turns: a step starts only after the result of the one before has come
// back, which is why the fields have no lock.
struct UploadPreparation::UploadRun {
  UploadRun() = default;
  UploadRun(const UploadRun&) = delete;
  UploadRun& operator=(const UploadRun&) = delete;
  // What the run read and built was made on the pool's threads, whose heaps keep it as free
  // memory once it has gone: a run that held a large grid gives that back as it goes (the
  // grid's table, its growth's tables before it and the mesh's counting).
  ~UploadRun() {
    // No runner means that reading never began, so there is no large grid to give back.
    if (runner == nullptr ||
        ModelExportService::storageBytes(archive.grid) < heapReleaseBytes) {
      return;
    }
    // Emptied by hand because members are destroyed only after this body ends. Submitted without
    // that, the job could run while the grid still held its memory.
    archive = {};
    packet = {};
    packages = {};
    runner->submit([] { releaseFreeHeapMemory(); });
  }

  // The runner its archive was read on.
  TaskRunner* runner = nullptr;
  RecordID id;
  std::string title;
  // Borrowed: the caller keeps the renderer alive until the run has answered.
  UploadViewRenderer* views = nullptr;
  std::stop_token stop;
  // The library's owner generation when the run began; a different one later means the owner has
  // changed and the run is void.
  std::uint64_t owner = 0;
  std::function<void(std::exception_ptr)> fail;
  std::function<void(std::variant<UploadPayload, std::exception_ptr>)> done;
  // The stored cover to read with the packages; none when the upload brings its own.
  std::optional<fs::path> coverPath;
  UploadPayloadSteps::LoadedArchive archive;
  UploadPayloadSteps::PreviewPacket packet;
  UploadPayloadSteps::Packages packages;
  std::string storedCover;
  // What the archive was read as: its path, its revision and the record's cover.
  fs::path archivePath;
  std::optional<RecordID> revision;
  std::string cover;
};

// Prefers a record that is ready to one that is unavailable. The pointer leads into these lists
// and is only good while they stay unchanged; it is null when both are empty.
const SavedModelRecord* UploadCandidates::first() const {
  if (!ready.empty()) return &ready.front();
  if (!unavailable.empty()) return &unavailable.front();
  return nullptr;
}

UploadPreparation::UploadPreparation(SavedModelLibrary& library, Options options)
    : library_(library), listing_(std::as_const(library).listing()), options_(std::move(options)) {}

UploadPreparation::UploadPreparation(SavedModelLibrary& library) : UploadPreparation(library, Options{}) {}

UploadPreparation::~UploadPreparation() = default;

const BlockCatalog& UploadPreparation::catalog() const {
  if (options_.catalog == nullptr) throw std::logic_error("upload preparation: no catalog to draw with");
  return *options_.catalog;
}

// Lists the owner's records except those with a shared source, split by whether they can be
// uploaded. The result is kept for one owner generation and listing revision; once either moves
// on, the next call rebuilds it, which ends the references handed out before. Sorting comes before
// the split, so both lists are newest first.
const UploadCandidates& UploadPreparation::uploadCandidates() const {
  if (cachedCandidates_ && cachedOwner_ == library_.ownerGeneration() &&
      cachedRevision_ == listing_.revision()) {
    return *cachedCandidates_;
  }
  std::vector<SavedModelRecord> listed;
  for (const auto& record : library_.downloads()) {
    if (record.source != SavedModelSource::shared) listed.push_back(record);
  }
  LibraryNaming::sortNewestFirst(listed);
  UploadCandidates candidates;
  for (auto& record : listed) {
    // Has to come before the push below, which moves the record away.
    candidates.byID.insert_or_assign(record.id, record);
    (record.isUploadCandidate() ? candidates.ready : candidates.unavailable)
        .push_back(std::move(record));
  }
  cachedOwner_ = library_.ownerGeneration();
  cachedRevision_ = listing_.revision();
  return cachedCandidates_.emplace(std::move(candidates));
}

// Reads the archive in one runner job and makes the preview packet in a second, then calls next on
// the UI thread. Failures inside the jobs go to run->fail, but a record no longer listed with this
// cover, or one without a usable archive path, throws from here directly, so callers need a try
// block around the call.
void UploadPreparation::loadAndPack(const SavedModelRecord& record,
                                    const std::shared_ptr<UploadRun>& run,
                                    std::function<void()> next) {
  if (!listing_.isListedWithCover(record)) throw CancellationError();
  run->id = record.id;
  run->owner = library_.ownerGeneration();
  run->runner = &library_.context().runner();
  const fs::path archive = library_.archives().archivePath(record);
  run->archivePath = archive;
  // Noted before the read begins. If the archive gets a new revision during or after the read,
  // takeCheckedRun finds a mismatch and does not reuse the run.
  run->revision = listing_.archiveRevision(record.id);
  run->cover = record.previewImagePath;
  const fs::path renderCache = LibraryFolders::renderCachePath(archive);
  const UploadPayloadSteps::PacketCodec codec{options_.renderCachePacket,
                                              options_.renderCacheMesh,
                                              options_.checkPreviewVertexCount};
  // The runner jobs do not capture this object: they take the options they need and share the run,
  // so they may still be working when it is gone. The callbacks do reach back into it and are
  // therefore given its lifetime token.
  runDetached(
      library_.context().runner(),
      [archive, check = options_.checkUploadArchiveSize] {
        return UploadPayloadSteps::loadArchive(archive, check);
      },
      run->stop)
      .then(valueOrFailure(
                [this, run, renderCache, codec,
                 next = std::move(next)](UploadPayloadSteps::LoadedArchive loaded) {
                  run->archive = std::move(loaded);
                  runDetached(
                      library_.context().runner(),
                      [run, renderCache, codec, check = options_.checkPreviewPacketSize] {
                        UploadPayloadSteps::PreviewPacket packet =
                            UploadPayloadSteps::previewPacket(run->archive.changed, renderCache,
                                                              run->archive.grid, codec);
                        // Checked inside the job, so an oversized packet takes the failure path
                        // and next is not called.
                        if (check) check(packet.data.size());
                        return packet;
                      },
                      run->stop)
                      .then(valueOrFailure(
                                [run, next](UploadPayloadSteps::PreviewPacket packet) {
                                  run->packet = std::move(packet);
                                  next();
                                },
                                run->fail),
                            library_.context().uiThread(), lifetime_.token());
                },
                run->fail),
            library_.context().uiThread(), lifetime_.token());
}

// Produces the full payload in up to four runner jobs: read, preview packet, packages with the
// stored cover, then views. A fitting check made earlier saves the first two. The answer comes
// through done, normally on the UI thread.
void UploadPreparation::prepareUploadPayload(
    const SavedModelRecord& record, const std::string& title, UploadViewRenderer* views,
    bool withStoredCover, std::stop_token stop,
    std::function<void(std::variant<UploadPayload, std::exception_ptr>)> done) {
  auto run = std::make_shared<UploadRun>();
  run->title = title;
  run->views = views;
  run->stop = stop;
  // Shared by the run's two ends without the run holding itself.
  auto finished =
      std::make_shared<std::function<void(std::variant<UploadPayload, std::exception_ptr>)>>(
          std::move(done));
  run->done = [finished](std::variant<UploadPayload, std::exception_ptr> result) {
    (*finished)(std::move(result));
  };
  run->fail = [finished](std::exception_ptr error) { (*finished)(error); };
  if (withStoredCover) run->coverPath = record.previewImagePath;
  try {
    const auto packAndFinish = [this, run] {
      runDetached(
          library_.context().runner(),
          [run, maxCover = options_.maxCoverBytes] {
            if (run->coverPath) run->storedCover = readFileBytes(*run->coverPath, maxCover);
            return UploadPayloadSteps::packages(run->archive.archive, run->archive.grid, run->id,
                                                run->title, run->archive.data);
          },
          run->stop)
          .then(valueOrFailure(
                    [this, run](UploadPayloadSteps::Packages packages) {
                      run->packages = std::move(packages);
                      finishUpload(run);
                    },
                    run->fail),
                library_.context().uiThread(), lifetime_.token());
    };
    // The check of this record and revision read the archive and built the packet already.
    if (const std::shared_ptr<UploadRun> checked = takeCheckedRun(record)) {
      // Only what the later steps need is taken over. Title, renderer and stop token stay those of
      // this upload, while path, revision and cover served only to match the check.
      run->id = checked->id;
      run->owner = checked->owner;
      run->runner = checked->runner;
      run->archive = std::move(checked->archive);
      run->packet = std::move(checked->packet);
      packAndFinish();
    } else {
      loadAndPack(record, run, packAndFinish);
    }
  } catch (...) {
    // Errors thrown before a job has started end up here, so done may be called before this method
    // returns.
    run->fail(std::current_exception());
  }
}

// Hands out the kept check at most once: it is let go even when it does not fit, so a stale grid
// does not stay in memory. It fits only if owner, id, cover, archive path and archive revision all
// still agree; otherwise the caller reads the archive again.
std::shared_ptr<UploadPreparation::UploadRun> UploadPreparation::takeCheckedRun(
    const SavedModelRecord& record) {
  std::shared_ptr<UploadRun> checked = std::move(checked_);
  checked_.reset();
  if (!checked || checked->id != record.id || checked->owner != library_.ownerGeneration())
    return nullptr;
  // A record listed with another cover is refused by the run itself, before any read.
  if (!listing_.isListedWithCover(record) || checked->cover != record.previewImagePath ||
      checked->archivePath != library_.archives().archivePath(record) ||
      checked->revision != listing_.archiveRevision(record.id)) {
    return nullptr;
  }
  return checked;
}

// Runs the read and packet steps of an upload without packing, to tell early whether they succeed.
// The check kept before is dropped first, so two large grids are not held when checks follow one
// another. The finished run is stored before done is called, so done may start the upload and find
// it.
void UploadPreparation::checkUpload(
    const SavedModelRecord& record, std::stop_token stop,
    std::function<void(std::variant<std::monostate, std::exception_ptr>)> done) {
  checked_.reset();
  auto run = std::make_shared<UploadRun>();
  run->stop = stop;
  run->fail = [done](std::exception_ptr error) { done(error); };
  try {
    loadAndPack(record, run, [this, run, done, generation = checkGeneration_] {
      if (run->owner != library_.ownerGeneration() || run->stop.stop_requested()) {
        done(std::make_exception_ptr(CancellationError()));
        return;
      }
      // Kept for the upload of this record and revision that follows, unless the screen that
      // asked has closed meanwhile.
      if (generation == checkGeneration_) checked_ = run;
      done(std::monostate{});
    });
  } catch (...) {
    run->fail(std::current_exception());
  }
}

// Drops the kept check and keeps one still running from being stored. A check begun at generation
// 3 finds 4 when it finishes: it still reports success, but its archive goes with the run.
void UploadPreparation::releaseCheckedUpload() {
  checked_.reset();
  ++checkGeneration_;
}

// Reads the cover file on the runner, up to the configured limit. There is no stop token here, and
// neither the listing nor the owner is compared, so a caller that has moved on must ignore the
// answer itself.
void UploadPreparation::readStoredCover(
    const SavedModelRecord& record,
    std::function<void(std::variant<std::string, std::exception_ptr>)> done) {
  runDetached(library_.context().runner(),
              [cover = record.previewImagePath, maxCover = options_.maxCoverBytes] {
                return readFileBytes(cover, maxCover);
              },
              {})
      .then(valueOrFailure([done](std::string bytes) { done(std::move(bytes)); },
                           [done](std::exception_ptr error) { done(error); }),
            library_.context().uiThread(), lifetime_.token());
}

// Last stage, entered once the packages are there because the scene takes its block states and
// signature from them. It draws the views on the runner and assembles the payload on the UI
// thread.
void UploadPreparation::finishUpload(std::shared_ptr<UploadRun> run) {
  const auto& fail = run->fail;
  // Asked before drawing and again before delivery, since the owner can change or a stop be
  // requested while the views are drawn.
  const auto current = [this, run] {
    if (run->owner != library_.ownerGeneration() || run->stop.stop_requested()) {
      throw CancellationError();
    }
  };
  try {
    current();
    std::shared_ptr<UploadViewScene> scene;
    // An empty grid gets no scene and so no views, and needs no catalog. With blocks present,
    // catalog() throws if the options hold none, and the upload fails.
    if (!run->archive.grid.blocks.empty()) {
      scene = std::make_shared<UploadViewScene>();
      scene->mesh = run->packet.mesh;
      scene->bounds = computeMeshBounds(scene->mesh.positions);
      scene->catalog = &catalog();
      scene->blockStates = run->packages.blockStates;
      scene->packageSignature = run->packages.signature;
    }
    runDetached(
        library_.context().runner(),
        [run, scene] {
          return scene ? UploadPayloadSteps::viewImages(run->views, *scene)
                       : std::vector<SnapshotViewImage>();
        },
        run->stop)
        .then(valueOrFailure(
                  [run, current](std::vector<SnapshotViewImage> views) {
                    current();
                    UploadPayload payload;
                    // The large pieces are moved out of the run, which is finished after this. The
                    // grid stays behind, so the run's destructor can still measure it and give its
                    // memory back.
                    payload.archiveData = std::move(run->archive.data);
                    payload.storedCover = std::move(run->storedCover);
                    payload.previewMeshData = std::move(run->packet.data);
                    payload.artifacts = std::move(run->packages.artifacts);
                    payload.viewImages = std::move(views);
                    run->done(std::move(payload));
                  },
                  fail),
              library_.context().uiThread(), lifetime_.token());
  } catch (...) {
    fail(std::current_exception());
  }
}

}  // namespace Tessaria
