/*
 * Adapts the program's stores to the sets of callbacks that the upload screen and the
 * published-model editor work with, and sets the marketplace's limits for preparing an upload.
 * Each callback holds a plain pointer to its store and forwards the call, so answers reflect the
 * store at the time of the call. Results of longer work come back through the `done` callback,
 * which is moved along to the store. The limit checks instead report a breach by throwing.
 */
#include "marketplace/views/upload_screen_services.hpp"

#include "marketplace/client/marketplace_face_packet.hpp"

namespace Tessaria {

UploadScreenModel::Services uploadScreenServices(UploadScreenStores stores) {
  UploadScreenModel::Services s;
  // The pointers are taken to the stores themselves, because `stores` is a by-value parameter that
  // is gone once this function returns; capturing it by reference would leave the callbacks
  // dangling.
  SavedModelLibrary* library = &stores.library;
  UploadPreparation* uploads = &stores.uploads;
  MarketplaceStore* marketplace = &stores.marketplace;
  const UserSessionStore* session = &stores.session;
  UploadViewRenderer* views = stores.views;
  // The spelled-out reference return type matters here and for the downloads: a lambda without it
  // would return a copy of the whole collection.
  s.candidates = [uploads]() -> const UploadCandidates& { return uploads->uploadCandidates(); };
  s.downloads = [library]() -> const std::vector<SavedModelRecord>& { return library->downloads(); };
  s.libraryIsLoading = [library] { return library->isLoading(); };
  s.currentUser = [session] { return session->currentUser(); };
  s.knownTags = [marketplace] { return marketplace->knownTags(); };
  s.checkUpload = [uploads](const SavedModelRecord& record, auto done) {
    uploads->checkUpload(record, {}, std::move(done));
  };
  s.loadGrid = [library](const SavedModelRecord& record, auto done) {
    // The archive gives either a grid or an exception. The grid is moved into a shared read-only
    // object, the exception is passed on as it is, so `done` must accept both types.
    library->archives().loadGrid(record, {}, [done = std::move(done)](std::variant<BlockGrid, std::exception_ptr> result) {
      if (auto* grid = std::get_if<BlockGrid>(&result)) {
        done(std::make_shared<const BlockGrid>(std::move(*grid)));
      } else {
        done(std::get<std::exception_ptr>(result));
      }
    });
  };
  s.loadStoredCover = [uploads](const SavedModelRecord& record, auto done) {
    uploads->readStoredCover(record, std::move(done));
  };
  s.preparePayload = [uploads, views](const SavedModelRecord& record, const std::string& title,
                                      bool withStoredCover, auto done) {
    // `views` may be null, its default in UploadScreenStores, and is handed on in that state.
    uploads->prepareUploadPayload(record, title, views, withStoredCover, {}, std::move(done));
  };
  s.upload = [marketplace](MarketplaceUploadDraft draft, std::string uploadID, RecordID record,
                           std::string userID, std::string token, auto onResume, auto done) {
    marketplace->upload(std::move(draft), std::move(uploadID), record, std::move(userID),
                        std::move(token), std::move(onResume), std::move(done));
  };
  s.saveLocally = [marketplace](const MarketplaceModel& model, const RecordID& record,
                                const std::string& userID) {
    marketplace->saveUploadLocally(model, record, userID);
  };
  s.languageCode = std::move(stores.languageCode);
  s.now = [] { return SessionClock::now(); };
  // These callbacks are moved out of the parameter, not looked up later; `published` and
  // `uploadsSuspended` are empty by default and then stay empty here.
  s.published = std::move(stores.published);
  s.dismiss = std::move(stores.dismiss);
  s.uploadsSuspended = std::move(stores.uploadsSuspended);
  return s;
}

PublishedModelEditorModel::Services publishedModelEditorServices(EditorStores stores,
                                                                 MarketplaceModel model) {
  PublishedModelEditorModel::Services s;
  MarketplaceStore* marketplace = &stores.marketplace;
  const UserSessionStore* session = &stores.session;
  // `model` is kept as it was when the services were built, and it is not moved out on a save, so
  // repeated saves pass the same model.
  s.save = [marketplace, session, model = std::move(model)](PublishedModelEditorModel::Changes changes,
                                                            auto done) {
    const auto& user = session->currentUser();
    // The user is looked up at each save, so signing in or out while the editor is open counts.
    // Without a user the error reaches `done` before this call returns, and the store's update is
    // not started.
    if (!user) {
      done(std::make_exception_ptr(
          MarketplaceHTTPClient::ClientError(MarketplaceHTTPClient::ClientError::Kind::missingSession)));
      return;
    }
    MarketplaceStore::ModelChanges update;
    update.title = std::move(changes.title);
    update.description = std::move(changes.description);
    update.tags = std::move(changes.tags);
    update.cover = std::move(changes.cover);
    // The user's confirmation in the editor becomes the permission that the store's update
    // carries.
    update.screeningPermitted = changes.screeningConfirmed;
    update.boostDurationHours = changes.boostDurationHours;
    marketplace->update(model, std::move(update), user->sessionToken, std::move(done));
  };
  s.remove = std::move(stores.remove);
  s.knownTags = [marketplace] { return marketplace->knownTags(); };
  s.languageCode = std::move(stores.languageCode);
  s.now = [] { return SessionClock::now(); };
  s.dismiss = std::move(stores.dismiss);
  return s;
}

UploadPreparation::Options marketplaceUploadOptions(const BlockCatalog* catalog) {
  UploadPreparation::Options options;
  options.catalog = catalog;
  // Encoder and decoder are set as a pair, so packets written through these options are read back
  // in the same format.
  options.renderCachePacket = [](const MeshData& mesh) { return MarketplaceFacePacket::encode(mesh); };
  options.renderCacheMesh = [](std::string_view packet) { return MarketplaceFacePacketReader::decode(packet); };
  options.checkUploadArchiveSize = [](std::uint64_t size) {
    // Treats the archive as a request with a single part; the span points at the local `size`,
    // which lives until the check returns.
    MarketplaceUploadLimits::checkRequestParts(std::span(&size, 1));
  };
  options.checkPreviewPacketSize = [](std::uint64_t size) {
    using MarketplaceUploadLimits::Violation;
    // The limit itself is still allowed; only a packet at least one byte larger is refused.
    if (size > MarketplaceUploadLimits::maximumPacketBytes) throw Violation(Violation::Kind::previewMesh);
  };
  options.checkPreviewVertexCount = [](std::size_t vertices) {
    using MarketplaceUploadLimits::Violation;
    // The bound comes from the packet format, and a mesh with exactly that many vertices passes.
    if (vertices > MarketplaceFacePacket::maximumVertexCount) {
      throw Violation(Violation::Kind::meshComplexity);
    }
  };
  // A cover is a few hundred kilobytes; anything beyond the upload's own limit is refused.
  options.maxCoverBytes = MarketplaceUploadLimits::maximumPartBytes;
  return options;
}

}  // namespace Tessaria
