// What a marketplace upload of a saved model carries: the archive as it is uploaded (item-frame
// states normalised), one preview-mesh packet (taken from the record's render cache while that
// cache still matches the archive), the packaged downloads with the package signature, and the
// rendered view images. The steps below run off the UI thread and touch no library state;
// UploadPreparation::prepareUploadPayload runs them in order and checks between them that the
// account did not change.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/mesh_data.hpp"
#include "export/block_archive.hpp"
#include "export/model_packages.hpp"
#include "library/saved_model_library.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/snapshot_views.hpp"

namespace Tessaria {

class BlockCatalog;
class RecordListing;

struct UploadPayload {
  // The archive after frame-state normalisation; its SHA-256 is the package signature.
  std::string archiveData;
  // The record's stored cover, when it was asked for (else empty).
  std::string storedCover;
  std::string previewMeshData;
  std::vector<ModelExportService::MarketplaceUploadArtifact> artifacts;
  // In the renderer's order, each at most maxViewImageBytes.
  std::vector<SnapshotViewImage> viewImages;
};

// What the view renderer draws: the upload's preview mesh with its bounds, the materials of the
// grid's block states from the library's catalog, on the upload background.
struct UploadViewScene {
  MeshData mesh;
  MeshBounds bounds;
  const BlockCatalog* catalog = nullptr;
  // The distinct block-state strings of the grid's cells, in no defined order.
  std::vector<std::string> blockStates;
  // Recorded in every view as the fingerprint of its source archive.
  std::string packageSignature;
  std::int32_t size = 768;
  std::array<double, 4> background{0.9490196078431372, 0.9568627450980393, 0.9686274509803922, 1};
};

// Draws the views of an upload (the views of snapshot_views.hpp); implemented where an offscreen
// renderer lives. Called off the UI thread, once per upload; an empty list is no failure.
class UploadViewRenderer {
 public:
  virtual ~UploadViewRenderer() = default;
  virtual std::vector<SnapshotViewImage> render(const UploadViewScene& scene) = 0;
};

// The views drawn through an offscreen context of its own, made on the thread that asks for them
// (once per upload): the preview scene of the mesh with the catalog's materials for the block
// states, on the upload background, its materials' fingerprint in every view. A machine without
// an OpenGL 3.3 context gets no views.
class OffscreenUploadViews : public UploadViewRenderer {
 public:
  // Draws on `runner`'s render thread; the runner outlives the renderer.
  explicit OffscreenUploadViews(TaskRunner& runner) : runner_(runner) {}
  std::vector<SnapshotViewImage> render(const UploadViewScene& scene) override;

 private:
  TaskRunner& runner_;
};

namespace UploadPayloadSteps {

// A render cache larger than this is never read.
inline constexpr std::uintmax_t maxRenderCacheBytes = 8'388'608;
// A view image whose data is larger than this is left out of the upload.
inline constexpr std::size_t maxViewImageBytes = 2'097'152;

struct LoadedArchive {
  std::string data;
  BlockArchiveCodec::Archive archive;
  BlockGrid grid;
  // True when normalisation rewrote the bytes read or the archive holds an item frame: the render
  // cache, made from the archive as stored, is then neither used nor written.
  bool changed = false;
};

// Reads the archive, hands its byte count to `checkSize` (which throws for an archive that does
// not fit an upload request) before and after the read, normalises its frame states and expands
// it, checking cancellation. The file itself is never rewritten. A missing archive throws
// "myModels.archiveLoadError"; else the read, size, normalisation and expansion errors.
LoadedArchive loadArchive(const std::filesystem::path& archive,
                          const std::function<void(std::uint64_t)>& checkSize);

struct PreviewPacket {
  std::string data;
  MeshData mesh;
};

// The packet codec of the marketplace: `encode` throws for a mesh too large for a packet,
// `decode` for bytes that are no valid packet.
struct PacketCodec {
  std::function<std::string(const MeshData&)> encode;
  std::function<MeshData(std::string_view)> decode;
  // Throws for a mesh of this many vertices or more, which no packet holds (none: the encoder
  // alone decides). Asked before the mesh of a large grid is written, so that a model too complex
  // for a packet is refused without its mesh.
  std::function<void(std::size_t)> checkVertexCount = {};
};

// The packet of the grid's preview mesh. While the archive is unchanged, a render cache of at
// most maxRenderCacheBytes that decodes is taken byte for byte; any problem with it is silent and
// the mesh is built, encoded and written back as the new cache. A changed archive leaves the
// cache alone. Throws the vertex check's and the encoder's limit errors, the cache write's errors
// and cancellation.
PreviewPacket previewPacket(bool changed, const std::filesystem::path& renderCache,
                            const BlockGrid& grid, const PacketCodec& codec);

struct Packages {
  std::vector<ModelExportService::MarketplaceUploadArtifact> artifacts;
  // Lower-case hexadecimal SHA-256 of the uploaded archive bytes (64 characters).
  std::string signature;
  std::vector<std::string> blockStates;
};

// The marketplace packages under the record's id (lower-case, hyphenated) and the title, the
// signature of `uploadedBytes` and the grid's distinct block states. Throws the packagers' errors.
Packages packages(const BlockArchiveCodec::Archive& archive, const BlockGrid& grid,
                  const RecordID& id, const std::string& title, std::string_view uploadedBytes);

// The renderer's views (none without a renderer), keeping in order those of at most
// maxViewImageBytes.
std::vector<SnapshotViewImage> viewImages(UploadViewRenderer* renderer,
                                          const UploadViewScene& scene);

}  // namespace UploadPayloadSteps

// The records the upload screen lists: those it may upload and the others (already linked, or
// downloaded), both newest first; records shared with the user take part in neither.
struct UploadCandidates {
  std::vector<SavedModelRecord> ready;
  std::vector<SavedModelRecord> unavailable;
  std::map<RecordID, SavedModelRecord> byID;

  // The first ready record, else the first unavailable one.
  const SavedModelRecord* first() const;
};

// The uploads of a library's records: what the upload screen lists, and the payload of one.
// Used on the UI thread, like its library.
class UploadPreparation {
 public:
  struct Options {
    // The catalog the views are drawn with; a payload with views fails without one. It must
    // outlive the preparation.
    const BlockCatalog* catalog = nullptr;
    // The preview-mesh packet codec of the marketplace (see PacketCodec); both are needed to
    // prepare a payload. None for decoding: render caches are never read and every upload
    // builds its mesh.
    std::function<std::string(const MeshData&)> renderCachePacket = {};
    std::function<MeshData(std::string_view)> renderCacheMesh = {};
    // Throws for an archive of this many bytes that does not fit one upload request. None: only
    // the library's own archive budget applies.
    std::function<void(std::uint64_t)> checkUploadArchiveSize = {};
    // Throws for a preview-mesh packet of this many bytes that an upload cannot carry.
    std::function<void(std::uint64_t)> checkPreviewPacketSize = {};
    // Throws for a preview mesh of this many vertices or more, which no packet holds
    // (PacketCodec::checkVertexCount).
    std::function<void(std::size_t)> checkPreviewVertexCount = {};
    // The largest stored cover read for an upload.
    std::size_t maxCoverBytes = 16'777'216;
  };

  // The library must outlive the preparation.
  explicit UploadPreparation(SavedModelLibrary& library);
  UploadPreparation(SavedModelLibrary& library, Options options);
  ~UploadPreparation();
  UploadPreparation(const UploadPreparation&) = delete;
  UploadPreparation& operator=(const UploadPreparation&) = delete;

  // Computed once per state of the list.
  const UploadCandidates& uploadCandidates() const;

  // Prepares the upload of a listed record under `title`: the normalised archive, the
  // preview-mesh packet (renderCachePacket must be set), the packages and the views of `views`
  // (optional; it must outlive the call). A record that is no longer listed, or listed with
  // another cover, ends with CancellationError before any file is read; so does an owner switch
  // or a stop request meanwhile. Every other error ends it unchanged; `done` runs on the UI
  // thread.
  // With `withStoredCover` the record's stored cover is read too (storedCover; an unreadable one
  // fails the preparation).
  void prepareUploadPayload(
      const SavedModelRecord& record, const std::string& title, UploadViewRenderer* views,
      bool withStoredCover, std::stop_token stop,
      std::function<void(std::variant<UploadPayload, std::exception_ptr>)> done);

  // What can be known of a record's upload before it is sent, off the UI thread: the archive is
  // there, it and the preview-mesh packet fit an upload, and the mesh fits a packet. Ends with
  // nothing when it can be uploaded, else with the error its upload would end with (the same
  // cancellations as prepareUploadPayload). The archive it read and the packet it built are
  // handed to the next prepareUploadPayload of the same record, archive revision and cover,
  // which then reads neither again; the packet is kept as the render cache too.
  void checkUpload(const SavedModelRecord& record, std::stop_token stop,
                   std::function<void(std::variant<std::monostate, std::exception_ptr>)> done);
  // Lets the last successful check's archive and packet go, for the screen that asked for the
  // check has closed: the next upload reads and builds them again, and a check still running
  // keeps nothing when it ends.
  void releaseCheckedUpload();
  // Whether a successful check's archive and packet are kept for the next upload.
  bool keepsCheckedUpload() const { return checked_ != nullptr; }

  // The record's stored cover, read off the UI thread (at most maxCoverBytes); `done` runs on
  // the UI thread with the bytes or the read's error.
  void readStoredCover(const SavedModelRecord& record,
                       std::function<void(std::variant<std::string, std::exception_ptr>)> done);

 private:
  struct UploadRun;
  const BlockCatalog& catalog() const;
  // Starts a run of `record`: its archive read and its packet built, then `next` on the UI thread.
  void loadAndPack(const SavedModelRecord& record, const std::shared_ptr<UploadRun>& run,
                   std::function<void()> next);
  void finishUpload(std::shared_ptr<UploadRun> run);
  // The last successful check's run, taken when it is of this record as listed now.
  std::shared_ptr<UploadRun> takeCheckedRun(const SavedModelRecord& record);

  SavedModelLibrary& library_;
  // The library's list, which the uploads check their records against.
  const RecordListing& listing_;
  Options options_;
  // The candidates of the list's state `cachedOwner_`, `cachedRevision_`.
  mutable std::optional<UploadCandidates> cachedCandidates_;
  mutable std::uint64_t cachedOwner_ = 0;
  mutable std::uint64_t cachedRevision_ = 0;
  // The last successful check, until an upload or another check takes its place or its screen
  // closes; a check that ends after a release (a later generation) is not kept.
  std::shared_ptr<UploadRun> checked_;
  std::uint64_t checkGeneration_ = 0;
  Lifetime lifetime_;
};

}  // namespace Tessaria
