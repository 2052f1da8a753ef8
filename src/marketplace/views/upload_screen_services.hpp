// The upload screen's services over the program's stores: the library's candidates, grids and
// upload payloads, the session's user, the marketplace store's tags, upload and local steps.
#pragma once

#include <functional>

#include "account/session_store.hpp"
#include "library/upload_payload.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/published_model_editor_model.hpp"
#include "marketplace/views/upload_screen_model.hpp"

namespace Tessaria {

struct UploadScreenStores {
  SavedModelLibrary& library;
  UploadPreparation& uploads;
  MarketplaceStore& marketplace;
  const UserSessionStore& session;
  // Draws the upload's views; none uploads without them.
  UploadViewRenderer* views = nullptr;
  std::function<std::string()> languageCode;
  std::function<void()> dismiss;
  // A publication went through (UploadScreenModel::Services::published).
  std::function<void(const RecordID&, const MarketplaceModel&)> published = {};
  // The server refused the upload as suspended (UploadScreenModel::Services::uploadsSuspended).
  std::function<void(std::optional<SessionTime>, const std::string&)> uploadsSuspended = {};
};

// Every service but `dismiss`, `published` and `uploadsSuspended` reads the stores when it is called; they must outlive the model.
UploadScreenModel::Services uploadScreenServices(UploadScreenStores stores);

// The editor's services over the store: a save is the store's update of `model` under the
// signed-in user's token (missingSession when nobody is signed in).
struct EditorStores {
  MarketplaceStore& marketplace;
  const UserSessionStore& session;
  std::function<std::string()> languageCode;
  std::function<void()> dismiss;
  // The caller's deletion (true: the model is gone); none offers none.
  std::function<void(std::function<void(bool)>)> remove;
};
PublishedModelEditorModel::Services publishedModelEditorServices(EditorStores stores,
                                                                 MarketplaceModel model);

// The upload preparation's options for marketplace uploads: the preview-mesh packet and the
// request-size check of the marketplace.
UploadPreparation::Options marketplaceUploadOptions(const BlockCatalog* catalog);

}  // namespace Tessaria
