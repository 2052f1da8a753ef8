// The upload screen's services over the program's stores: the library's candidates, grids and
// upload payloads, the session's user, the marketplace store's tags, upload and local steps.
#pragma once

#include <functional>

#include "account/session_store.hpp"
#include "library/upload_payload.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/upload_screen_model.hpp"

namespace tessaria {

struct UploadScreenStores {
  SavedModelLibrary& library;
  UploadPreparation& uploads;
  MarketplaceStore& marketplace;
  const UserSessionStore& session;
  // Draws the upload's views; none uploads without them.
  UploadViewRenderer* views = nullptr;
  std::function<std::string()> languageCode;
  std::function<void()> dismiss;
};

// Every service but `dismiss` reads the stores when it is called; they must outlive the model.
UploadScreenModel::Services uploadScreenServices(UploadScreenStores stores);

// The upload preparation's options for marketplace uploads: the preview-mesh packet and the
// request-size check of the marketplace.
UploadPreparation::Options marketplaceUploadOptions(const BlockCatalogStore* catalog);

}  // namespace tessaria
