// The store's actions on one model: download into the library, the preview mesh, likes,
// reports, moderation, publisher blocks and deletion.
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "library/marketplace_links.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/cancellation.hpp"
#include "platform/image.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Client = MarketplaceHTTPClient;

// One model record from a checked reply.
MarketplaceModel modelFromReply(const nlohmann::json& reply) {
  // Parsing and building both sit inside the try, so an Error from either one leaves as the same
  // invalidResponse. Callers run this inside their worker step, from where the failure reaches
  // done through the usual reply path.
  try {
    return Client::makeModel(Client::MarketplaceModelDTO::fromJson(reply));
  } catch (const Error&) {
    throw ClientError(ClientError::Kind::invalidResponse);
  }
}

// Copies the descriptive part of a model into the form the library's writer takes. The archive
// bytes are not part of it; saveDownload hands them over separately.
MarketplaceDownload downloadOf(const MarketplaceModel& model) {
  MarketplaceDownload download;
  download.modelID = model.id;
  download.title = model.title;
  download.subtitle = model.subtitle;
  download.tags = model.tags;
  download.previewImageData = model.previewImageData;
  download.inputKind = model.inputKind;
  // These values are matched by position, not by name: total, height, cross width, length.
  // Changing the order here would compile and silently swap dimensions.
  download.stats.model = {model.totalBlocks, model.blockHeight, model.blockWidthCross,
                          model.blockLength};
  download.stats.commands = model.totalCommands;
  download.stats.fills = model.usedFillCommands;
  return download;
}

// Builds the path shared by the model requests. The id goes through pathSegment, the tail is
// appended as it stands and so has to bring its own slash: id "abc" with "/like" gives
// "models/abc/like", provided pathSegment leaves "abc" unchanged.
std::string modelPath(const std::string& id, std::string_view tail = {}) {
  return "models/" + Client::pathSegment(id) + std::string(tail);
}

}  // namespace

// Common frame of the store's actions: work runs off the UI thread, and apply then turns its
// result into the T that done receives. Work must therefore own copies of what it needs and leave
// the store's members alone; changes to lists and messages belong in apply. Failures of work go to
// noteFailure and then to done, and apply is skipped.
template <class T, class Work, class Apply>
void MarketplaceStore::runAction(Work work, Apply apply, Completion<T> done,
                                 std::optional<std::string> token) {
  // Without a client, done is called at once, before runAction returns, so a caller cannot count
  // on done arriving later. This check also lets the work lambdas dereference their copy of the
  // client without testing it.
  if (!client_) {
    done(std::make_exception_ptr(ClientError(ClientError::Kind::missingConfiguration)));
    return;
  }
  using Result = std::invoke_result_t<Work&>;
  offUIThread(std::move(work), [this, apply = std::move(apply), done = std::move(done),
                                token = std::move(token)](Reply<Result> reply) {
    if (const auto* failure = std::get_if<std::exception_ptr>(&reply)) {
      // The token the request was made with goes along, so the failure is noted against that
      // session and not against whichever one is current by now.
      noteFailure(*failure, token);
      done(*failure);
      return;
    }
    // An exception thrown by apply, such as the CancellationError in fetchModel, is passed to done
    // as a failure but does not go through noteFailure. That separates a local refusal from a
    // failed request.
    try {
      done(apply(std::get<Result>(std::move(reply))));
    } catch (...) {
      done(std::current_exception());
    }
  });
}

// Puts a newer state of a model wherever it is already listed; a model in neither list is not
// added. The search stops at the first match, so each list is expected to hold an id at most once.
void MarketplaceStore::replaceModel(const MarketplaceModel& model) {
  bool changed = false;
  // The same model can stand in both the suggestions and the main list, so both are searched even
  // after a hit. Listeners still get a single publish, and none when nothing matched.
  for (auto* list : {&suggestedModels_, &models_}) {
    const auto found = std::find_if(list->begin(), list->end(),
                                    [&](const MarketplaceModel& entry) { return entry.id == model.id; });
    if (found != list->end()) {
      *found = model;
      changed = true;
    }
  }
  if (changed) publish();
}

void MarketplaceStore::fetchModel(std::string modelID, std::optional<std::string> token,
                                  bool review, Completion<MarketplaceModel> done) {
  auto work = [client = client_, modelID = std::move(modelID), token, review] {
    Client::QueryItems query;
    // The extra query item is sent for review requests alone; an ordinary fetch goes out with an
    // empty query.
    if (review) query.emplace_back("review", "1");
    return modelFromReply(client->fetchJSON(modelPath(modelID), "GET", query, token));
  };
  // The listing's session token is captured when the fetch starts and compared when the reply
  // arrives. If the fetch began signed out and the listing has since moved to a session, the
  // values differ: done gets a cancellation and the lists keep what the new session loaded.
  auto apply = [this, asked = listingSessionToken_](MarketplaceModel model) {
    if (listingSessionToken_ != asked) throw CancellationError();
    replaceModel(model);
    return model;
  };
  runAction<MarketplaceModel>(std::move(work), std::move(apply), std::move(done),
                              std::move(token));
}

// Takes the model out of both lists and publishes, even if it was in neither. The id must not
// refer into an element of these lists, because erase_if moves elements around while the predicate
// still reads it; callers pass an id of their own.
void MarketplaceStore::removeModel(const std::string& id, bool adjustOffset) {
  const auto sameID = [&id](const MarketplaceModel& model) { return model.id == id; };
  const auto removed = static_cast<std::int64_t>(std::erase_if(models_, sameID));
  std::erase_if(suggestedModels_, sameID);
  // The paging offset counts entries of the main list, so removals from the suggestions do not
  // lower it. When the server's list has shrunk as well, keeping the old offset would skip an
  // entry: with offset 40 and one removal the next page has to start at 39. At offset 0 it stays
  // 0.
  if (adjustOffset) currentOffset_ = std::max<std::int64_t>(0, currentOffset_ - removed);
  publish();
}

// Fetches and decodes the mesh in the same worker step, so decoding does not hold up the UI thread
// and a malformed packet fails like a failed request. No store state changes on success.
void MarketplaceStore::loadPreviewMesh(std::string modelID, std::optional<std::string> token,
                                       bool review, Completion<MeshData> done) {
  auto work = [client = client_, modelID = std::move(modelID), token, review] {
    const std::string packet = client->previewMesh(modelID, token, review);
    return MarketplaceFacePacketReader::decode(packet);
  };
  runAction<MeshData>(std::move(work), [](MeshData mesh) { return mesh; }, std::move(done),
                      std::move(token));
}

// POST sets the like and DELETE takes it back; either way the reply is the updated model. How the
// lists follow depends on whether they show favourites, and done gets the model in each case.
void MarketplaceStore::toggleLike(std::string modelID, bool like, std::string token,
                                  Completion<MarketplaceModel> done) {
  auto work = [client = client_, modelID, like, token] {
    return modelFromReply(client->fetchJSON(modelPath(modelID, "/like"), like ? "POST" : "DELETE",
                                            {}, token));
  };
  auto apply = [this, token](MarketplaceModel model) {
    // The lists are touched only while they still belong to the session that sent the like. After
    // a switch of account the reply's viewerHasLiked speaks of another viewer, so the model goes
    // to the caller alone.
    if (listingSessionToken_ && *listingSessionToken_ == token) {
      // Outside the favourites view a like does not decide membership, so replacing the entry in
      // place is enough.
      if (!currentFilters_.favoritesOnly) {
        replaceModel(model);
      } else if (model.viewerHasLiked) {
        // In the favourites view a liked model belongs in the list. If it is there, it is updated
        // in place; if not, its position under the current sorting is unknown here, so the listing
        // is loaded again instead of inserting it.
        const bool listed = std::any_of(models_.begin(), models_.end(),
                                        [&](const MarketplaceModel& m) { return m.id == model.id; });
        if (listed) {
          replaceModel(model);
        } else {
          loadPage(true, true, token);
        }
      } else {
        // A page requested before the unlike would bring the model back.
        ++loadGeneration_;
        // The loading flags are cleared together with the generation change, so the request that
        // was just given up does not leave the listing marked as loading.
        isLoading_ = false;
        isLoadingMore_ = false;
        // The offset moves too, because the unlike also shortened the server's list of favourites.
        removeModel(model.id, true);
      }
    }
    return model;
  };
  runAction<MarketplaceModel>(std::move(work), std::move(apply), std::move(done), token);
}

void MarketplaceStore::report(std::string modelID, MarketplaceReportReason reason,
                              std::string notes, std::string token,
                              Completion<Client::ReportResponse> done) {
  // The model id and token are copied here, not moved, since apply needs the id and runAction
  // needs the token afterwards. The notes have no later use and are moved.
  auto work = [client = client_, modelID, reason, notes = std::move(notes), token] {
    return client->report(modelID, reason, notes, token);
  };
  auto apply = [this, modelID](Client::ReportResponse response) {
    // The report was accepted in both cases; reporterWarning merely selects the text that also
    // warns the reporter.
    successMessage_ = text(response.reporterWarning ? "market.report.warning.recentRejected"
                                                    : "market.report.success");
    const auto found = std::find_if(models_.begin(), models_.end(),
                                    [&](const MarketplaceModel& model) { return model.id == modelID; });
    // The entry takes over the report count and status from the response, which carries no full
    // model. A model that is no longer listed is simply left out.
    if (found != models_.end()) *found = found->applyingReport(response.reportCount, response.moderationStatus);
    // The iterator found above must not be used past this point, since removeModel erases from the
    // same list. The paging offset is left as it is.
    if (response.moderationStatus == "quarantined") removeModel(modelID, false);
    publish();
    return response;
  };
  runAction<Client::ReportResponse>(std::move(work), std::move(apply), std::move(done), token);
}

// The request body is built and turned into JSON before the worker starts, so the decision itself
// need not outlive this call. The reply is the model in its new state, and that state, not the
// requested action, decides what happens to the lists.
void MarketplaceStore::moderate(std::string modelID, ModerationDecision decision,
                                std::string token, Completion<MarketplaceModel> done) {
  Client::ModerationRequestBody body;
  body.independent = decision.independent;
  body.action = decision.action;
  body.reason = decision.reason;
  body.note = decision.note;
  body.reportID = decision.reportID;
  body.reportIDs = decision.reportIDs;
  // A decision counts as made from the report inbox as soon as it names one report or a set of
  // them. It is worked out here because apply needs nothing else from those fields.
  const bool fromReports = decision.reportID || decision.reportIDs;
  auto work = [client = client_, modelID, json = body.toJson(), token] {
    return modelFromReply(client->sendJSON(modelPath(modelID, "/moderation"), "POST", {}, token, json));
  };
  auto apply = [this, fromReports, action = decision.action](MarketplaceModel model) {
    // Any status other than listed takes the model out of both lists, so a model held back for
    // another reason disappears just like a removed one.
    if (model.moderationStatus != MarketplaceModerationStatus::listed) {
      removeModel(model.id, false);
    } else {
      replaceModel(model);
    }
    // Reports take precedence over the action: "remove" with a reportID shows
    // "admin.reports.actionDone", while "remove" without one shows the removal text. Any other
    // action without a report shows the release text.
    successMessage_ = text(fromReports          ? "admin.reports.actionDone"
                           : action == "remove" ? "market.moderation.remove.success"
                                                : "market.moderation.release.success");
    publish();
    return model;
  };
  runAction<MarketplaceModel>(std::move(work), std::move(apply), std::move(done), token);
}

void MarketplaceStore::setPublisherBlocked(bool blocked, std::string publisherID,
                                           std::string token, Completion<bool> done) {
  auto work = [client = client_, blocked, publisherID, token] {
    return client->setPersonalBlock(blocked, publisherID, token);
  };
  // A block changes which models the viewer should see, so the listing is emptied and loaded anew.
  // This is skipped if the listing has moved to another session in the meantime, but done still
  // gets the state.
  auto apply = [this, token](bool state) {
    if (listingSessionToken_ && *listingSessionToken_ == token) {
      resetListing();
      // The reload is handed to the executor and may run after the store is gone or the session
      // has changed. The lifetime token is held by the task itself and has to be tested first,
      // because both the comparison and loadPage read members of the store.
      services_.executor([this, token, alive = lifetime_.token()] {
        if (!alive.ended() && listingSessionToken_ == token) loadPage(true, true, token);
      });
    }
    return state;
  };
  runAction<bool>(std::move(work), std::move(apply), std::move(done), token);
}

void MarketplaceStore::modelReports(std::string query, std::string status,
                                    std::optional<std::string> cursor, std::int64_t limit,
                                    std::string token, std::optional<std::string> modelID,
                                    Completion<MarketplaceReportPage> done) {
  // Query, limit and status are always sent, even if empty. The model id and the cursor are added
  // below only when given, so their absence is distinguishable from an empty value.
  MarketplaceHTTPClient::QueryItems items = {
      {"q", std::move(query)}, {"limit", std::to_string(limit)}, {"status", std::move(status)}};
  if (modelID) items.emplace_back("modelID", *modelID);
  if (cursor) items.emplace_back("cursor", *cursor);
  auto work = [client = client_, items = std::move(items), token] {
    return client->reportPage(items, token);
  };
  runAction<MarketplaceReportPage>(std::move(work), [](MarketplaceReportPage page) { return page; },
                                   std::move(done), token);
}

// Short form of runAction for requests whose reply goes to the caller unchanged. Since nothing is
// applied, the store's lists and messages stay as they are; an action that must update them needs
// runAction with its own apply.
template <class T, class Work>
void MarketplaceStore::runRequest(Work work, Completion<T> done, std::optional<std::string> token) {
  // The client is copied here even if it is null. That copy is never dereferenced in that case,
  // because runAction ends with missingConfiguration before starting the work.
  runAction<T>([client = client_, work = std::move(work)] { return work(*client); },
               [](T reply) { return reply; }, std::move(done), std::move(token));
}

// The token is used twice, as in the requests that follow: the lambda's copy authorises the
// request, and the one passed to runRequest goes to noteFailure if it fails.
void MarketplaceStore::userProfile(std::string userID, std::optional<std::string> token,
                                   Completion<MarketplaceUserProfile> done) {
  runRequest<MarketplaceUserProfile>(
      [userID, token](const Client& c) { return c.userProfile(userID, token); }, std::move(done),
      token);
}

void MarketplaceStore::userModels(std::string userID, std::int64_t offset, std::int64_t limit,
                                  std::optional<std::string> token,
                                  Completion<Client::UserModelsPayload> done) {
  runRequest<Client::UserModelsPayload>(
      [userID, offset, limit, token](const Client& c) {
        return c.userModels(userID, offset, limit, token);
      },
      std::move(done), token);
}

void MarketplaceStore::blockedPublishers(std::optional<std::string> cursor, std::string token,
                                         Completion<BlockedPublisherPage> done) {
  runRequest<BlockedPublisherPage>(
      [cursor, token](const Client& c) { return c.blockedPublishers(cursor, token); },
      std::move(done), token);
}

void MarketplaceStore::searchUsers(std::string query, std::optional<std::string> cursor,
                                   std::int64_t limit, std::string token,
                                   Completion<Client::UserSearchPage> done) {
  runRequest<Client::UserSearchPage>(
      [query, cursor, limit, token](const Client& c) {
        return c.searchUsers(query, cursor, limit, token);
      },
      std::move(done), token);
}

// The changed profile comes back to the caller only. Anything else on screen that shows this user
// has to be refreshed by whoever receives it.
void MarketplaceStore::updateUserRole(std::string userID, AppUserRole role, std::string token,
                                      Completion<MarketplaceUserProfile> done) {
  runRequest<MarketplaceUserProfile>(
      [userID, role, token](const Client& c) { return c.updateUserRole(userID, role, token); },
      std::move(done), token);
}

void MarketplaceStore::updateUserAdmin(std::string userID, bool uploadSuspended,
                                       std::optional<std::string> note, std::string token,
                                       Completion<MarketplaceUserProfile> done) {
  runRequest<MarketplaceUserProfile>(
      [userID, uploadSuspended, note, token](const Client& c) {
        return c.updateUserAdmin(userID, uploadSuspended, note, token);
      },
      std::move(done), token);
}

// The body is captured by value, so the caller may change or drop its own copy as soon as this
// returns.
void MarketplaceStore::userAdminAction(std::string userID, Client::UserAdminActionRequestBody body,
                                       std::string token,
                                       Completion<Client::UserAdminActionResponse> done) {
  runRequest<Client::UserAdminActionResponse>(
      [userID, body, token](const Client& c) { return c.userAdminAction(userID, body, token); },
      std::move(done), token);
}

void MarketplaceStore::adminStatistics(std::string token,
                                       Completion<MarketplaceAdminStatistics> done) {
  runRequest<MarketplaceAdminStatistics>(
      [token](const Client& c) { return c.adminStatistics(token); }, std::move(done), token);
}

void MarketplaceStore::supportRequests(std::string query, std::string status,
                                       std::optional<std::string> cursor, std::int64_t limit,
                                       std::string token,
                                       Completion<MarketplaceSupportRequestPage> done) {
  runRequest<MarketplaceSupportRequestPage>(
      [query, status, cursor, limit, token](const Client& c) {
        return c.supportRequests(query, status, cursor, limit, token);
      },
      std::move(done), token);
}

void MarketplaceStore::supportRequest(std::string requestID, std::string token,
                                      Completion<MarketplaceSupportRequest> done) {
  runRequest<MarketplaceSupportRequest>(
      [requestID, token](const Client& c) { return c.supportRequest(requestID, token); },
      std::move(done), token);
}

void MarketplaceStore::supportReply(std::string requestID, std::string subject,
                                    std::string message, std::string token,
                                    Completion<Client::SupportRequestResponse> done) {
  runRequest<Client::SupportRequestResponse>(
      [requestID, subject, message, token](const Client& c) {
        return c.supportReply(requestID, subject, message, token);
      },
      std::move(done), token);
}

void MarketplaceStore::supportAction(std::string requestID, Client::SupportActionRequestBody body,
                                     std::string token,
                                     Completion<Client::SupportRequestResponse> done) {
  runRequest<Client::SupportRequestResponse>(
      [requestID, body, token](const Client& c) { return c.supportAction(requestID, body, token); },
      std::move(done), token);
}

void MarketplaceStore::supportSenders(std::string query, std::optional<std::string> cursor,
                                      std::string token,
                                      Completion<MarketplaceSupportSenderPage> done) {
  runRequest<MarketplaceSupportSenderPage>(
      [query, cursor, token](const Client& c) { return c.supportSenders(query, cursor, token); },
      std::move(done), token);
}

void MarketplaceStore::setSupportSenderBlocked(std::string email, bool blocked, std::string reason,
                                               std::optional<std::string> requestID,
                                               std::string token, Completion<bool> done) {
  runRequest<bool>(
      [email, blocked, reason, requestID, token](const Client& c) {
        // The client's call yields no state to pass on, so success means it did not throw. The
        // requested value is then returned as the new one: true after blocking, false after
        // unblocking.
        c.setSupportSenderBlocked(email, blocked, reason, requestID, token);
        return blocked;
      },
      std::move(done), token);
}

// Pages through the models awaiting review without touching the public listing: the filters are
// built for this request alone, newest first and quarantined, and currentFilters_ keeps what the
// user chose.
void MarketplaceStore::uploadReviewPage(std::string query, std::int64_t offset, std::int64_t limit,
                                        std::string token, Completion<Client::ModelsPage> done) {
  runRequest<Client::ModelsPage>(
      [query = std::move(query), offset, limit, token](const Client& c) {
        MarketplaceFilters filters;
        filters.sort = MarketplaceSortMode::newest;
        filters.moderation = MarketplaceModerationStatus::quarantined;
        return c.models(query, filters, offset, limit, token);
      },
      std::move(done), token);
}

void MarketplaceStore::deleteModel(std::string modelID, std::string note, std::string token,
                                   Completion<bool> done) {
  auto work = [client = client_, modelID, note = std::move(note), token] {
    const nlohmann::json reply =
        client->sendJSON(modelPath(modelID), "DELETE", {}, token, Client::DeleteBody{note}.toJson());
    // The reply is parsed apart from the request so that an unreadable one becomes
    // invalidResponse. In that case, or when ok is false, apply does not run, and the model stays
    // listed and linked.
    Client::DeleteResponse response;
    try {
      response = Client::DeleteResponse::fromJson(reply);
    } catch (const Error&) {
      throw ClientError(ClientError::Kind::invalidResponse);
    }
    // A reply that says the model was not deleted is no success.
    if (!response.ok) throw Client::notAccepted();
    return true;
  };
  auto apply = [this, modelID](bool deleted) {
    // Reached only after the server confirmed the deletion. Local records that pointed at the
    // model are then unlinked, so none keeps a reference to something that no longer exists
    // remotely; without a library there is nothing to unlink.
    removeModel(modelID, false);
    if (services_.library != nullptr) MarketplaceLinks(*services_.library).unlinkRemoteModel(modelID);
    successMessage_ = text("market.delete.success");
    publish();
    return deleted;
  };
  runAction<bool>(std::move(work), std::move(apply), std::move(done), token);
}

// Brings cover bytes into the form used for uploads and edits, or throws one localized failure. An
// Error while decoding or normalising is dropped in favour of that message; exceptions of other
// types pass through.
std::string MarketplaceStore::normalizedCover(std::string_view imageData) const {
  std::optional<std::string> cover;
  try {
    ImageLimits limits;
    // Caps the size of the decoded picture, which the length of the compressed data says little
    // about. A cover of 8000 by 5000 is exactly 40 million pixels; one of 10000 by 5000 is over
    // the limit.
    limits.maxPixels = 40'000'000;
    cover = normalizeCoverImage(decodeImage(imageData, limits));
  } catch (const Error&) {
  }
  if (!cover) throw ClientError::localized("market.cover.normalizeFailed");
  return std::move(*cover);
}

// Everything one upload needs across its asynchronous steps. The steps share it through a
// shared_ptr, so it lives until the last callback is done. Its done is called at the end of
// whichever path the upload takes.
struct MarketplaceStore::Upload {
  MarketplaceUploadDraft draft;
  std::string uploadID;
  // Unset when the upload does not come from a saved record; the local linking step is then
  // skipped.
  std::optional<RecordID> localRecord;
  std::string ownerUserID;
  std::string token;
  std::function<void(const MarketplaceModel&)> onResume;
  Completion<MarketplaceModel> done;
  // The library's owner generation the upload started under; none without a library.
  std::optional<std::uint64_t> generation{};
};

void MarketplaceStore::upload(MarketplaceUploadDraft draft, std::string uploadID,
                              std::optional<RecordID> localRecord, std::string ownerUserID,
                              std::string token, std::function<void(const MarketplaceModel&)> onResume,
                              Completion<MarketplaceModel> done) {
  // Tested before the arguments are moved into the shared state, while done is still usable here.
  if (!client_) {
    done(std::make_exception_ptr(ClientError(ClientError::Kind::missingConfiguration)));
    return;
  }
  auto upload = std::make_shared<Upload>(Upload{std::move(draft), std::move(uploadID), localRecord,
                                                std::move(ownerUserID), std::move(token),
                                                std::move(onResume), std::move(done)});
  MarketplaceUploadDraft& prepared = upload->draft;
  // All checks and conversions come before the first request, so a bad draft costs no transfer.
  // Each throws, and the one handler below ends the upload through uploadFailed.
  try {
    const std::uint64_t size = prepared.archiveData.size();
    MarketplaceUploadLimits::checkRequestParts(std::span(&size, 1));
    for (const MarketplaceUploadArtifact& artifact : prepared.artifacts) {
      // Empty artifacts are refused as well as oversized ones; one of exactly maximumArtifactBytes
      // still passes.
      if (artifact.data.empty() || artifact.data.size() > MarketplaceUploadLimits::maximumArtifactBytes) {
        throw MarketplaceUploadLimits::Violation(MarketplaceUploadLimits::Violation::Kind::artifact);
      }
    }
    prepared.previewImageData = normalizedCover(prepared.previewImageData);
    prepared.tags = normalizeMarketplaceTags(prepared.tags);
  } catch (...) {
    uploadFailed(*upload, std::current_exception());
    return;
  }
  // Without a library there is no owner to wait for. The generation stays unset, which later tells
  // uploadSent to skip the owner check.
  if (services_.library == nullptr) {
    sendUpload(upload);
    return;
  }
  whenOwnerLoaded(upload->ownerUserID, [this, upload](Reply<std::uint64_t> generation) {
    if (const auto* failure = std::get_if<std::exception_ptr>(&generation)) {
      uploadFailed(*upload, *failure);
      return;
    }
    // Remembered before sending, so that uploadSent can tell whether the library changed hands
    // during the transfer.
    upload->generation = std::get<std::uint64_t>(generation);
    sendUpload(upload);
  });
}

void MarketplaceStore::sendUpload(std::shared_ptr<Upload> upload) {
  // The resumed submission is shown on the UI thread while the upload goes on.
  auto resumed = [executor = services_.executor,
                  onResume = upload->onResume](const MarketplaceModel& model) {
    // The callback fires inside the worker, so it captures the executor and the handler by value
    // and never the store. An upload without an onResume handler ignores the event.
    if (onResume) executor([onResume, model] { onResume(model); });
  };
  // The draft, with its archive, is moved into the worker instead of copied. From here on
  // upload->draft must not be read; the later steps use the model from the reply and the other
  // fields.
  auto sending = [client = client_, covers = covers_, draft = std::move(upload->draft),
                  uploadID = upload->uploadID, token = upload->token, resumed] {
    return client->upload(draft, uploadID, token, resumed, *covers);
  };
  offUIThread(std::move(sending), [this, upload](Reply<MarketplaceModel> reply) {
    uploadSent(upload, std::move(reply));
  });
}

void MarketplaceStore::uploadSent(std::shared_ptr<Upload> upload, Reply<MarketplaceModel> reply) {
  MarketplaceModel model;
  try {
    model = valueOf(std::move(reply));
    // The owner is checked before any local change, so a model uploaded by one account is not
    // linked into the library of the next. The stop request is tested separately, because
    // checkStillOwner is skipped for uploads without a library.
    if (upload->generation) checkStillOwner(*upload->generation);
    if (stop_.stop_requested()) throw CancellationError();
  } catch (...) {
    uploadFailed(*upload, std::current_exception());
    return;
  }
  // From here on the server holds the model: a local failure is reported as such, never as a
  // failed upload, and only after the listing and the tags follow the published model.
  std::exception_ptr localFailure;
  if (upload->localRecord && services_.library != nullptr) {
    // The failure is kept and not reported yet. Calling uploadFailed here would end the upload
    // before the reload below, and the listing would lack a model that is already published.
    localFailure = failureOf([&] { saveUploadLocally(model, *upload->localRecord, upload->ownerUserID); });
  }
  mergeKnownTags(model.tags);
  // done is called from the completion of the reload, so the caller finds the listing already
  // refreshed. The lambda holds the shared upload, which keeps done alive until then.
  loadPage(true, true, upload->token, [this, upload, model, localFailure] {
    if (localFailure) {
      uploadFailed(*upload, localFailure);
      return;
    }
    // A quarantined model is not publicly listed yet, so the success text would mislead; a message
    // left from an earlier action is cleared instead.
    if (model.moderationStatus == MarketplaceModerationStatus::quarantined) {
      successMessage_.reset();
    } else {
      successMessage_ = text("market.upload.success");
    }
    publish();
    upload->done(model);
  });
}

void MarketplaceStore::uploadFailed(const Upload& upload, const std::exception_ptr& failure) {
  noteFailure(failure, upload.token);
  upload.done(failure);
}

namespace {

// The step's first failure, after `attempts` tries; none when one try succeeded.
template <class Step>
std::exception_ptr tried(int attempts, Step step) {
  // With three attempts, failures A and B followed by a success give no failure, while A, B and C
  // give A. The count must be at least 1: with 0 the step never runs and the result still reads as
  // success.
  std::exception_ptr failure;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    try {
      step();
      return nullptr;
    } catch (const CancellationError&) {
      // Cancellation is not a failure to retry. It leaves at once, and failures collected so far
      // are dropped.
      throw;
    } catch (...) {
      // Later failures can be mere consequences of the first, so the first is the one kept.
      if (!failure) failure = std::current_exception();
    }
  }
  return failure;
}

}  // namespace

void MarketplaceStore::saveUploadLocally(const MarketplaceModel& model, const RecordID& localRecord,
                                         const std::string& ownerUserID) {
  SavedModelLibrary* library = services_.library;
  if (library == nullptr) return;
  // The library may belong to another account by now, and the record id would then be looked up in
  // the wrong place. Comparing with the uploader's id ends the step before anything is written.
  if (library->activeOwner() != ownerUserID) throw CancellationError();
  MarketplaceLinks links(*library);
  // Linked first: a cover that cannot be written must not leave the record unlinked.
  if (std::exception_ptr failure = tried(localStepAttempts, [&] {
        links.linkRemoteModel(localRecord, model.id, uploadStatusOf(model.moderationStatus));
      })) {
    // The flag differs between the two throws: false here, where the record is not linked, and
    // true below, where the link exists and just the cover is missing. The published model travels
    // along in both.
    throw PublishedButNotSaved(model, false, failure);
  }
  // An empty cover in the reply means there is nothing to write, so the record keeps the cover it
  // has.
  if (model.previewImageData.empty()) return;
  if (std::exception_ptr failure = tried(localStepAttempts, [&] {
        links.replaceCover(localRecord, model.previewImageData);
      })) {
    throw PublishedButNotSaved(model, true, failure);
  }
}

// Sends the given changes and then brings the lists, the linked local records and the known tags
// in line with the server's answer. Fields left unset in changes stay unset in the request body.
void MarketplaceStore::update(MarketplaceModel model, ModelChanges changes, std::string token,
                              Completion<MarketplaceModel> done) {
  if (!client_) {
    done(std::make_exception_ptr(ClientError(ClientError::Kind::missingConfiguration)));
    return;
  }
  std::optional<std::string> cover;
  Client::UpdateRequestBody body;
  try {
    // Normalised first, so an unusable picture ends the edit before anything is sent and no half
    // of the changes is applied. As no request was made, done is called directly and noteFailure
    // is not involved.
    if (changes.cover) cover = normalizedCover(*changes.cover);
  } catch (...) {
    done(std::current_exception());
    return;
  }
  // Title and description are trimmed at both ends, so "  Tower \n" is sent as "Tower". Tags go
  // through the same normalisation as in an upload, so both ways lead to the same form.
  if (changes.title) body.title = trimWhitespaceAndNewlines(*changes.title);
  if (changes.description) body.description = trimWhitespaceAndNewlines(*changes.description);
  if (changes.tags) body.tags = normalizeMarketplaceTags(*changes.tags);
  if (cover) body.previewImageBase64 = encodeBase64(*cover);
  if (changes.screeningPermitted) body.screeningNotice = "openai-global-v2";
  body.boostDurationHours = changes.boostDurationHours;
  auto work = [client = client_, covers = covers_, id = model.id, json = body.toJson(), token, cover] {
    MarketplaceModel updated =
        modelFromReply(client->sendJSON(modelPath(id), "PATCH", {}, token, json));
    // With a preview URL in the reply, the new picture is stored under that URL and token, so
    // later cover requests find it instead of an older one. Without a URL the bytes travel in the
    // model itself.
    if (cover) {
      if (updated.previewImageURL) {
        covers->replaceCover(*cover, {*updated.previewImageURL, token});
      } else {
        updated.previewImageData = *cover;
      }
    }
    return updated;
  };
  // The id that was edited is captured apart from the reply, since local records are found by the
  // id they were linked with.
  auto apply = [this, editedID = model.id, cover](MarketplaceModel updated) {
    replaceModel(updated);
    if (services_.library != nullptr) {
      MarketplaceLinks links(*services_.library);
      links.applyMarketplaceModel({updated.id, updated.ownerUserID, updated.moderationStatus});
      links.updateLinkedRecordMetadata(editedID, updated.title);
      // Runs only if the edit brought a new cover; a change of title or tags leaves local covers
      // untouched.
      if (cover) links.replaceCoverForRemoteModel(editedID, *cover);
    }
    mergeKnownTags(updated.tags);
    if (updated.moderationStatus == MarketplaceModerationStatus::quarantined) {
      successMessage_.reset();
    } else {
      successMessage_ = text("market.update.success");
    }
    publish();
    return updated;
  };
  runAction<MarketplaceModel>(std::move(work), std::move(apply), std::move(done), token);
}

// Calls next with the library's owner generation once the library is loaded for this user. The
// library is dereferenced unchecked, so callers must have tested it for null. The guard ties next
// to the store's lifetime, which is why callers may capture this.
void MarketplaceStore::whenOwnerLoaded(const std::string& userID, ReplyHandler<std::uint64_t> next) {
  MarketplaceLinks(*services_.library)
      .whenLoadedForOwner(userID, stop_.get_token(), lifetime_.guard(std::move(next)));
}

// Throws a cancellation when the library has changed hands since the generation was taken, or when
// the store is stopping. It belongs after each asynchronous step and before each write. Comparing
// generations also catches a switch away and back that comparing user ids would miss, as long as
// each switch changes the number.
void MarketplaceStore::checkStillOwner(std::uint64_t generation) const {
  if (services_.library->ownerGeneration() != generation || stop_.stop_requested()) {
    throw CancellationError();
  }
}

// State of one status sync, shared by its callbacks: the library is read once into snapshot and
// ids, the ids are asked in batches, and the answers gather in statuses until the last batch is
// in.
struct MarketplaceStore::StatusSync {
  std::string token;
  bool pendingOnly;
  Completion<bool> done;
  // The one record asked about; none: every record that takes part.
  std::optional<RecordID> record{};
  std::uint64_t generation = 0;
  // The records as they were when the sync began. They are handed over with the statuses, so the
  // library has the earlier state to compare with when applying them.
  std::map<RecordID, SavedModelRecord> snapshot{};
  // The remote ids in ascending order, asked for from `next` on.
  std::vector<std::string> ids{};
  // Index of the first id not yet requested; equal to ids.size() once the last batch has been
  // sent.
  std::size_t next = 0;
  std::map<std::string, SavedUploadStatus> statuses{};
};

void MarketplaceStore::syncUploadStatuses(std::string ownerUserID, std::string token,
                                          bool pendingOnly, Completion<bool> done) {
  startStatusSync(std::move(ownerUserID),
                  std::make_shared<StatusSync>(StatusSync{
                      .token = std::move(token), .pendingOnly = pendingOnly, .done = std::move(done)}));
}

// pendingOnly is false here, so the named record is asked about even if its status is already
// settled. The record must still pass the other conditions in collectUploadStatuses.
void MarketplaceStore::syncUploadStatus(std::string ownerUserID, std::string token, RecordID record,
                                        Completion<bool> done) {
  startStatusSync(std::move(ownerUserID),
                  std::make_shared<StatusSync>(StatusSync{.token = std::move(token),
                                                          .pendingOnly = false,
                                                          .done = std::move(done),
                                                          .record = std::move(record)}));
}

void MarketplaceStore::startStatusSync(std::string ownerUserID, std::shared_ptr<StatusSync> sync) {
  if (!client_ || services_.library == nullptr) {
    // False means that no sync could take place, for lack of a client or a library; it is not an
    // error. True, by contrast, is also the answer when no record needed asking.
    sync->done(false);
    return;
  }
  whenOwnerLoaded(ownerUserID, [this, sync](Reply<std::uint64_t> generation) {
    collectUploadStatuses(sync, std::move(generation));
  });
}

void MarketplaceStore::collectUploadStatuses(std::shared_ptr<StatusSync> sync,
                                             Reply<std::uint64_t> generation) {
  try {
    sync->generation = valueOf(std::move(generation));
    checkStillOwner(sync->generation);
  } catch (...) {
    statusSyncFailed(*sync, std::current_exception());
    return;
  }
  std::set<std::string> ids;
  for (const SavedModelRecord& record : services_.library->downloads()) {
    // Records from these sources can be the user's own uploads. A download from the marketplace
    // may carry a remote id too, but its source keeps it out.
    const bool madeHere = record.source == SavedModelSource::conversion ||
                          record.source == SavedModelSource::aiSandbox ||
                          record.source == SavedModelSource::downloadAI;
    // A status is open while it is unknown or under review. With pendingOnly set, a record with
    // any other status is skipped; without it, that record is asked about again.
    const bool open = !record.uploadStatus || *record.uploadStatus == SavedUploadStatus::underReview;
    if (!madeHere || !record.remoteModelID || (sync->pendingOnly && !open)) continue;
    if (sync->record && record.id != *sync->record) continue;
    sync->snapshot.emplace(record.id, record);
    // Two records linked to the same remote model both enter the snapshot, but the set holds the
    // id once, so the server is asked a single time for both.
    ids.insert(*record.remoteModelID);
  }
  if (ids.empty()) {
    sync->done(true);
    return;
  }
  sync->ids.assign(ids.begin(), ids.end());
  askNextStatusBatch(sync);
}

// Sends one batch and is called again from its reply, so batches run strictly one after another.
// The owner is checked anew on each round.
void MarketplaceStore::askNextStatusBatch(std::shared_ptr<StatusSync> sync) {
  try {
    checkStillOwner(sync->generation);
    // Statuses are written in one go after the last batch. If the third of three batches fails,
    // the answers of the first two are dropped and the library stays unchanged.
    if (sync->next >= sync->ids.size()) {
      MarketplaceLinks(*services_.library).applyUploadStatuses(sync->statuses, sync->snapshot);
    }
  } catch (...) {
    statusSyncFailed(*sync, std::current_exception());
    return;
  }
  // Asked a second time outside the try, so an exception from done is not mistaken for a failed
  // sync and done is not called twice.
  if (sync->next >= sync->ids.size()) {
    sync->done(true);
    return;
  }
  // The last batch may be short. If the batch size were 50, 120 ids would go out as 0 to 49, 50 to
  // 99 and 100 to 119. The end is never past the list, and the check above rules out an empty
  // batch.
  const std::size_t end = std::min(sync->ids.size(), sync->next + uploadStatusBatch);
  std::vector<std::string> batch(sync->ids.begin() + static_cast<std::ptrdiff_t>(sync->next),
                                 sync->ids.begin() + static_cast<std::ptrdiff_t>(end));
  sync->next = end;
  auto asking = [client = client_, batch = std::move(batch), token = sync->token] {
    return client->uploadStatuses(batch, token);
  };
  offUIThread(std::move(asking),
              [this, sync](Reply<std::map<std::string, SavedUploadStatus>> reply) {
                if (const auto* failure = std::get_if<std::exception_ptr>(&reply)) {
                  statusSyncFailed(*sync, *failure);
                  return;
                }
                // An id missing from the reply gets no entry, so the library hears nothing about
                // it instead of a made-up status.
                for (auto& [id, status] : std::get<0>(reply)) sync->statuses[id] = status;
                askNextStatusBatch(sync);
              });
}

void MarketplaceStore::statusSyncFailed(const StatusSync& sync, const std::exception_ptr& failure) {
  noteFailure(failure, sync.token);
  sync.done(failure);
}

// State of one download, filled step by step: the owner generation, the model, the archive, then
// the cover inside the model. Nothing is written to the library until saveDownload, so a failure
// on the way leaves no partial record.
struct MarketplaceStore::Download {
  std::string modelID;
  SavedModelSource source;
  std::optional<std::string> token;
  Completion<SavedModelRecord> done;
  std::uint64_t generation = 0;
  MarketplaceModel model{};
  std::string archive{};
};

void MarketplaceStore::downloadModel(std::string modelID, SavedModelSource source,
                                     AppSessionUser user, Completion<SavedModelRecord> done) {
  if (!client_) {
    done(std::make_exception_ptr(ClientError(ClientError::Kind::missingConfiguration)));
    return;
  }
  auto download = std::make_shared<Download>(Download{.modelID = std::move(modelID),
                                                      .source = source,
                                                      .token = user.sessionToken,
                                                      .done = std::move(done)});
  // A download has nowhere to go without a library, so this counts as missing configuration too.
  // By now done has been moved into the shared state, hence the call through downloadFailed.
  if (services_.library == nullptr) {
    downloadFailed(*download,
                   std::make_exception_ptr(ClientError(ClientError::Kind::missingConfiguration)));
    return;
  }
  // Waiting for the user's library comes first, so the record cannot land in the library of
  // whoever was signed in before.
  whenOwnerLoaded(user.userID, [this, download](Reply<std::uint64_t> generation) {
    fetchDownloadedModel(download, std::move(generation));
  });
}

void MarketplaceStore::fetchDownloadedModel(std::shared_ptr<Download> download,
                                            Reply<std::uint64_t> generation) {
  if (const auto* failure = std::get_if<std::exception_ptr>(&generation)) {
    downloadFailed(*download, *failure);
    return;
  }
  download->generation = std::get<std::uint64_t>(generation);
  auto fetching = [client = client_, modelID = download->modelID, token = download->token] {
    return modelFromReply(client->fetchJSON(modelPath(modelID), "GET", {}, token));
  };
  offUIThread(std::move(fetching), [this, download](Reply<MarketplaceModel> model) {
    fetchDownloadArchive(download, std::move(model));
  });
}

void MarketplaceStore::fetchDownloadArchive(std::shared_ptr<Download> download,
                                            Reply<MarketplaceModel> model) {
  try {
    // valueOf throws if the reply holds a failure, so a failed request and a changed owner end in
    // the same handler. Checking here also saves the archive transfer when the result could no
    // longer be stored.
    download->model = valueOf(std::move(model));
    checkStillOwner(download->generation);
  } catch (...) {
    downloadFailed(*download, std::current_exception());
    return;
  }
  auto fetching = [client = client_, modelID = download->modelID, token = download->token] {
    return client->downloadArchive(modelID, token);
  };
  offUIThread(std::move(fetching), [this, download](Reply<std::string> archive) {
    fetchDownloadCover(download, std::move(archive));
  });
}

void MarketplaceStore::fetchDownloadCover(std::shared_ptr<Download> download,
                                          Reply<std::string> archive) {
  try {
    download->archive = valueOf(std::move(archive));
    checkStillOwner(download->generation);
  } catch (...) {
    downloadFailed(*download, std::current_exception());
    return;
  }
  // Without a preview URL or a source for covers, the record is saved with the image data the
  // model already carries, which may be empty.
  if (!download->model.previewImageURL || !covers_) {
    saveDownload(download);
    return;
  }
  auto fetching = [covers = covers_,
                   request = MarketplaceCoverRequest{*download->model.previewImageURL,
                                                     download->token}] {
    try {
      return std::optional<std::string>(covers->loadData(request)->data());
    } catch (...) {
      // A missing cover is no reason to give up the download.
      return std::optional<std::string>();
    }
  };
  offUIThread(std::move(fetching), [this, download](Reply<std::optional<std::string>> cover) {
    // Loader failures have been turned into an empty value already. A failure that still arrives
    // here concerns the step as a whole and does end the download.
    if (const auto* failure = std::get_if<std::exception_ptr>(&cover)) {
      downloadFailed(*download, *failure);
      return;
    }
    // An empty result leaves the model's own image data in place instead of overwriting it with
    // nothing.
    if (auto& loaded = std::get<std::optional<std::string>>(cover)) {
      download->model.previewImageData = std::move(*loaded);
    }
    saveDownload(download);
  });
}

void MarketplaceStore::saveDownload(std::shared_ptr<Download> download) {
  // Records the origin as seen by the library: a shared model stays shared, and whatever other
  // source was asked for is stored as a marketplace download.
  const SavedModelSource saved = download->source == SavedModelSource::shared
                                     ? SavedModelSource::shared
                                     : SavedModelSource::marketplace;
  Reply<SavedModelRecord> record = replyFrom([&] {
    // Checked once more directly before writing, because loading the cover was another wait during
    // which the owner could change. replyFrom turns an exception from the check or the writer into
    // a failure reply.
    checkStillOwner(download->generation);
    return RecordWriter(*services_.library, {.defaults = services_.defaults})
        .saveMarketplaceDownload(download->archive, downloadOf(download->model), saved);
  });
  if (const auto* failure = std::get_if<std::exception_ptr>(&record)) {
    downloadFailed(*download, *failure);
    return;
  }
  download->done(std::move(record));
}

// Single exit for failed downloads once the shared state exists: the failure is noted against the
// download's token, then passed to done. Callers must return right after it, or done could be
// called again.
void MarketplaceStore::downloadFailed(const Download& download, const std::exception_ptr& failure) {
  noteFailure(failure, download.token);
  download.done(failure);
}

void MarketplaceStore::fetchReport(std::string reportID, std::string token,
                                   Completion<MarketplaceReportInboxItem> done) {
  runRequest<MarketplaceReportInboxItem>(
      [reportID, token](const Client& c) { return c.reportInbox(reportID, token); }, std::move(done),
      token);
}

void MarketplaceStore::closeMissingReport(std::string reportID, std::string token,
                                          Completion<bool> done) {
  runRequest<bool>(
      [reportID, token](const Client& c) {
        // The call gives nothing back to pass on, so true stands for having returned without an
        // exception; a refusal reaches done as a failure and never as false.
        c.closeMissingReport(reportID, token);
        return true;
      },
      std::move(done), token);
}

// --- The moderation log and the retention of a decision.

void MarketplaceStore::moderationHistory(std::string query, std::optional<std::string> modelID,
                                         std::optional<std::string> reportID,
                                         std::optional<std::string> cursor, std::int64_t limit,
                                         std::string token,
                                         Completion<MarketplaceModerationHistoryPage> done) {
  runRequest<MarketplaceModerationHistoryPage>(
      [query, modelID, reportID, cursor, limit, token](const Client& c) {
        return c.moderationHistory(query, modelID, reportID, cursor, limit, token);
      },
      std::move(done), token);
}

void MarketplaceStore::updateRetention(std::string decisionID,
                                       std::optional<MarketplaceRetentionChange> change,
                                       std::string token, Completion<Client::EvidencePolicy> done) {
  runRequest<Client::EvidencePolicy>(
      [decisionID, change, token](const Client& c) {
        return c.updateRetention(decisionID, change, token);
      },
      std::move(done), token);
}

// --- Cover bytes.

void MarketplaceStore::coverData(MarketplaceCoverRequest request, Completion<std::string> done) {
  // The bytes come from the cover source, yet the request goes through runAction and so fails with
  // missingConfiguration when no client is set. Failures are noted without a token, even if the
  // request itself carries one.
  auto work = [covers = covers_, request = std::move(request)] {
    return covers->loadData(request)->data();
  };
  runAction<std::string>(std::move(work), [](std::string bytes) { return bytes; }, std::move(done),
                         std::nullopt);
}

}  // namespace Tessaria
