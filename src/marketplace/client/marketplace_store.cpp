/*
 * Keeps a paged listing of marketplace models on the UI thread and fetches it on runner threads. A
 * load compares the token, folded query and filters with the current ones, then asks for the first
 * page; an empty default listing is asked for again after growing delays and finally through the
 * bootstrap request. Requests capture copies of what they need, and their replies come back to
 * handlers that alone write the members. Starting a listing request or resetting the listing
 * raises loadGeneration_, and a listing reply is applied only if its number is still the current
 * one. The done callbacks run for stale and refused requests too, but not once the store is gone.
 */
#include "marketplace/client/marketplace_store.hpp"

#include <algorithm>
#include <condition_variable>
#include <set>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

// Listing requests ask for pageSize + 1 models, so a full reply of 21 is cut to the 20 that are
// shown; shorter replies pass through unchanged.
std::vector<MarketplaceModel> firstPageOf(std::vector<MarketplaceModel> items) {
  if (items.size() > static_cast<std::size_t>(MarketplaceStore::pageSize)) {
    items.resize(static_cast<std::size_t>(MarketplaceStore::pageSize));
  }
  return items;
}

void finish(const MarketplaceStore::Done& done) {
  if (done) done();
}

}  // namespace

// uiExecutor_ copies the executor before the body wraps services_.executor, so replies are not
// guarded twice. A configuration needs a non-null runner, because the cover loader is given a
// reference to it.
MarketplaceStore::MarketplaceStore(Services services)
    : services_(std::move(services)),
      uiExecutor_(services_.executor) {
  // Calls that come back after the store is gone are dropped. (The requests' replies go through
  // uiExecutor_ behind the store's lifetime token.)
  services_.executor = [inner = services_.executor,
                        life = lifetime_.token()](std::function<void()> work) {
    inner(life.guard(std::move(work)));
  };
  if (services_.configuration) {
    client_ = std::make_shared<MarketplaceHTTPClient>(*services_.configuration, services_.transport);
    covers_ = std::make_shared<MarketplaceCoverLoader>(*services_.runner, services_.transport,
                                                      *services_.configuration);
  }
}

MarketplaceStore::~MarketplaceStore() { stop_.request_stop(); }

std::string MarketplaceStore::languageCode() const {
  return services_.languageCode ? services_.languageCode() : std::string("en");
}

// The text is looked up in the language of this moment and kept as a plain string by the callers,
// so a message already shown does not follow a later change of language.
std::string MarketplaceStore::text(std::string_view key) const {
  return localizedString(key, {}, languageCode());
}

void MarketplaceStore::clearSuccessMessage(const std::string& shown) {
  if (successMessage_ != shown) return;
  successMessage_.reset();
  publish();
}

// Both loading flags must be cleared here: the reply that would have cleared them now carries an
// old generation and is dropped before it reaches finishPageLoad.
void MarketplaceStore::resetListing() {
  ++loadGeneration_;
  suggestedModels_.clear();
  models_.clear();
  currentOffset_ = 0;
  hasMorePages_ = false;
  didLoadOnce_ = false;
  errorMessage_.reset();
  successMessage_.reset();
  isLoading_ = false;
  isLoadingMore_ = false;
  publish();
}

void MarketplaceStore::forgetSearch() {
  // The search is emptied before the reset publishes, so observers see the empty listing together
  // with the plain query and filters.
  currentQuery_.clear();
  currentFilters_ = MarketplaceFilters{};
  resetListing();
}

void MarketplaceStore::updateSessionToken(const std::optional<std::string>& token) {
  // Two absent tokens compare equal, so a guest who stays a guest keeps the listing.
  if (token == listingSessionToken_) return;
  listingSessionToken_ = token;
  resetListing();
}

bool MarketplaceStore::isDefaultListing() const {
  return currentQuery_.empty() && currentFilters_.activeFilterCount() == 0;
}

// An empty page is doubtful for a guest, but for a signed-in user only when an error came with it.
// The query, filters and token must still be the listing's own, which ends the retries of a
// listing the user has left. Callers check for themselves that no models are shown.
bool MarketplaceStore::shouldRetryFirstPage(const std::string& query,
                                            const MarketplaceFilters& filters,
                                            const std::optional<std::string>& token) const {
  return query == currentQuery_ && filters == currentFilters_ && token == listingSessionToken_ &&
         isDefaultListing() && (!token || errorMessage_);
}

void MarketplaceStore::noteFailure(const std::exception_ptr& failure,
                                   const std::optional<std::string>& token) {
  if (!failure || !token || services_.session == nullptr) return;
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& error) {
    const auto& user = services_.session->currentUser();
    // The token that was sent is compared with the user's present one, so a late 401 for an
    // earlier session does not end the new one.
    if (error.httpStatus() == 401 && user && user->sessionToken == *token) {
      services_.session->endRejectedSession();
    }
  } catch (...) {
  }
}

void MarketplaceStore::loadNextPage(const std::optional<std::string>& itemID,
                                    std::optional<std::string> token, Done done) {
  if (!itemID || !hasMorePages_ || isLoading_ || isLoadingMore_ || models_.empty() ||
      models_.back().id != *itemID) {
    finish(done);
    return;
  }
  // The force argument has no effect on a next page; loadPage reads it only when resetting.
  loadPage(false, true, std::move(token), std::move(done));
}

// The pointer refers to an element of one of the lists and must not be kept across a change to
// them.
const MarketplaceModel* MarketplaceStore::modelWithID(std::string_view id) const {
  for (const auto* list : {&models_, &suggestedModels_}) {
    const auto found = std::find_if(list->begin(), list->end(),
                                    [id](const MarketplaceModel& model) { return model.id == id; });
    if (found != list->end()) return &*found;
  }
  return nullptr;
}

void MarketplaceStore::mergeKnownTags(const std::vector<std::string>& tags) {
  if (tags.empty()) return;
  std::vector<std::string> merged = knownTags_;
  merged.insert(merged.end(), tags.begin(), tags.end());
  merged = normalizeMarketplaceTags(merged);
  std::stable_sort(merged.begin(), merged.end(), [](const std::string& a, const std::string& b) {
    return lessIgnoringCase(a, b);
  });
  // Pages often repeat known tags; without this comparison each of them would notify the observers
  // for nothing.
  if (merged == knownTags_) return;
  knownTags_ = std::move(merged);
  publish();
}

void MarketplaceStore::load(std::string query, MarketplaceFilters filters,
                            std::optional<std::string> token, bool force, Done done) {
  // This comes first because a new token clears didLoadOnce_, which keeps the skip below from
  // holding on to the previous session's listing.
  updateSessionToken(token);
  std::string normalized = foldedSearchText(query);
  const bool changed = normalized != currentQuery_ || !(filters == currentFilters_);
  const bool emptyDefault = models_.empty() && isDefaultListing();
  if (!force && !changed && didLoadOnce_ && !emptyDefault) {
    finish(done);
    return;
  }
  if (changed) resetListing();
  // The query and filters must be stored before the reload, which takes its snapshot from these
  // members.
  currentQuery_ = std::move(normalized);
  currentFilters_ = filters;
  reloadCurrentListing(true, std::move(token), std::move(done));
}

// What one first-page sequence asked for, shared by its callbacks. It is compared with the store's
// current state after each reply and each delay.
struct MarketplaceStore::FirstPageReload {
  std::string query;
  MarketplaceFilters filters;
  std::optional<std::string> token;
  Done done;
  // The retries made so far, each after its delay.
  std::size_t retries = 0;
};

void MarketplaceStore::reloadCurrentListing(bool force, std::optional<std::string> token,
                                            Done done) {
  auto reload = std::make_shared<FirstPageReload>(
      FirstPageReload{currentQuery_, currentFilters_, token, std::move(done)});
  loadPage(true, force, std::move(token), [this, reload] { firstPageLoaded(reload); });
}

bool MarketplaceStore::retriesFirstPage(const FirstPageReload& reload) const {
  // Without a client every attempt fails alike: nothing is retried.
  return client_ && !stop_.stop_requested() &&
         shouldRetryFirstPage(reload.query, reload.filters, reload.token) && models_.empty();
}

// With the default delays, the first request is followed by retries after 250, 700 and 1400 ms;
// when the fourth reply is still empty, retries is 3 and the bootstrap request takes over. An
// empty delay list goes straight to the bootstrap.
void MarketplaceStore::firstPageLoaded(std::shared_ptr<FirstPageReload> reload) {
  if (!retriesFirstPage(*reload)) {
    finish(reload->done);
    return;
  }
  const std::vector<std::chrono::milliseconds>& delays = services_.firstPageRetryDelays;
  if (reload->retries == delays.size()) {
    bootstrapFallback(reload->token, [this, reload] { firstPageFallenBack(*reload); });
    return;
  }
  sleep(delays[reload->retries++], [this, reload] { retryFirstPage(reload); });
}

void MarketplaceStore::retryFirstPage(std::shared_ptr<FirstPageReload> reload) {
  // The listing may have changed or filled during the delay, so the conditions are checked again
  // before another request is sent.
  if (!retriesFirstPage(*reload)) {
    finish(reload->done);
    return;
  }
  loadPage(true, true, reload->token, [this, reload] { firstPageLoaded(reload); });
}

void MarketplaceStore::firstPageFallenBack(const FirstPageReload& reload) {
  // A message set by the bootstrap or an earlier attempt is kept, and a signed-in user's empty
  // listing is accepted as it is.
  if (!stop_.stop_requested() && shouldRetryFirstPage(reload.query, reload.filters, reload.token) &&
      models_.empty() && !errorMessage_ && !reload.token) {
    // An empty public listing for a guest is a failure.
    errorMessage_ = text("market.loadError");
    publish();
  }
  finish(reload.done);
}

// On a reset the models already shown stay until the reply replaces them; only the suggestions go
// at once. A first page may overtake a running next page, and with force also another first page.
void MarketplaceStore::loadPage(bool reset, bool force, std::optional<std::string> token,
                                Done done) {
  if (!client_) {
    errorMessage_ = text("market.configMissing");
    suggestedModels_.clear();
    models_.clear();
    didLoadOnce_ = true;
    publish();
    finish(done);
    return;
  }
  std::int64_t offset = 0;
  if (reset) {
    if (isLoading_ && !force) {
      finish(done);
      return;
    }
    suggestedModels_.clear();
    // The reply of a next page still under way becomes stale below and could no longer clear this
    // flag itself.
    isLoadingMore_ = false;
    isLoading_ = true;
  } else {
    if (!hasMorePages_ || isLoadingMore_ || isLoading_) {
      finish(done);
      return;
    }
    isLoadingMore_ = true;
    offset = currentOffset_;
  }
  const std::uint64_t generation = ++loadGeneration_;
  publish();

  // The work runs on another thread and may outlast the store, so it holds copies and a share of
  // the client instead of reading members.
  auto work = [client = client_, query = currentQuery_, filters = currentFilters_, offset, token] {
    return client->models(query, filters, offset, pageSize + 1, token);
  };
  offUIThread(std::move(work), [this, reset, token, generation, done = std::move(done)](
                                   Reply<MarketplaceHTTPClient::ModelsPage> reply) {
    pageReceived(reset, token, generation, std::move(reply));
    finish(done);
  });
}

void MarketplaceStore::pageReceived(bool reset, const std::optional<std::string>& token,
                                    std::uint64_t generation,
                                    Reply<MarketplaceHTTPClient::ModelsPage> reply) {
  const auto* failure = std::get_if<std::exception_ptr>(&reply);
  // This stands before the generation check so that a rejected session is noticed even when the
  // page itself is no longer wanted.
  if (failure) noteFailure(*failure, token);
  if (generation != loadGeneration_) return;
  if (auto* page = std::get_if<MarketplaceHTTPClient::ModelsPage>(&reply)) {
    const std::size_t received = std::min(page->items.size(), static_cast<std::size_t>(pageSize));
    std::vector<MarketplaceModel> items = firstPageOf(std::move(page->items));
    if (reset) {
      // Suggestions are shown only when the server reports a total of zero and sent no models.
      suggestedModels_ = page->total == 0 && items.empty() ? std::move(page->suggestions)
                                                           : std::vector<MarketplaceModel>{};
      models_ = std::move(items);
      currentOffset_ = static_cast<std::int64_t>(received);
    } else {
      std::set<std::string> shown;
      for (const MarketplaceModel& model : models_) shown.insert(model.id);
      for (MarketplaceModel& model : items) {
        // Rows can shift between requests, so a model already shown is skipped, as is a repeat
        // within the same page.
        if (shown.insert(model.id).second) models_.push_back(std::move(model));
      }
      // The offset counts the rows received, not those added: at offset 20, a page of 20 with 3
      // duplicates adds 17 models and moves the offset to 40. Counting the added ones would ask
      // for some rows again.
      currentOffset_ += static_cast<std::int64_t>(received);
    }
    hasMorePages_ = page->items.size() > static_cast<std::size_t>(pageSize) ||
                    currentOffset_ < page->total;
    mergeKnownTags(page->tags);
    errorMessage_.reset();
  } else {
    // Otherwise a failure leaves models and offset alone, so a refresh keeps what was shown and a
    // failed next page can be asked for again at the same offset.
    if (reset && models_.empty() && !isDefaultListing()) {
      suggestedModels_.clear();
      models_.clear();
      currentOffset_ = 0;
      hasMorePages_ = false;
    }
    errorMessage_ = text("market.loadError");
    try {
      std::rethrow_exception(*failure);
    } catch (const ClientError& error) {
      // This kind of error has a message of its own; all other failures keep the general line set
      // above.
      if (error.kind() == ClientError::Kind::favoritesUnavailable) {
        errorMessage_ = error.description(languageCode());
      }
    } catch (...) {
    }
  }
  finishPageLoad(generation, reset);
  publish();
}

void MarketplaceStore::finishPageLoad(std::uint64_t generation, bool reset) {
  // Checked once more because merging the tags may already have notified observers; a load begun
  // meanwhile would own the flags.
  if (generation != loadGeneration_) return;
  if (reset) {
    isLoading_ = false;
  } else {
    isLoadingMore_ = false;
  }
  didLoadOnce_ = true;
}

void MarketplaceStore::bootstrapFallback(std::optional<std::string> token, Done next) {
  // A load already running or a listing that has moved on makes the fallback pointless; next still
  // runs, so the caller's done is not lost.
  if (!client_ || !isDefaultListing() || token != listingSessionToken_ || isLoading_) {
    finish(next);
    return;
  }
  isLoading_ = true;
  const std::uint64_t generation = ++loadGeneration_;
  publish();
  auto work = [client = client_, token] { return client->bootstrap(pageSize + 1, token); };
  offUIThread(std::move(work), [this, token, generation, next = std::move(next)](
                                   Reply<MarketplaceHTTPClient::ModelsPage> reply) {
    bootstrapReceived(token, generation, std::move(reply));
    finish(next);
  });
}

void MarketplaceStore::bootstrapReceived(const std::optional<std::string>& token,
                                         std::uint64_t generation,
                                         Reply<MarketplaceHTTPClient::ModelsPage> reply) {
  if (const auto* failure = std::get_if<std::exception_ptr>(&reply)) noteFailure(*failure, token);
  if (generation != loadGeneration_) return;
  if (auto* page = std::get_if<MarketplaceHTTPClient::ModelsPage>(&reply)) {
    // Taken before the items are moved away. With 21 items, more is true, 20 are kept and the
    // offset becomes 20.
    const bool more = page->items.size() > static_cast<std::size_t>(pageSize);
    models_ = firstPageOf(std::move(page->items));
    currentOffset_ = static_cast<std::int64_t>(models_.size());
    hasMorePages_ = more || currentOffset_ < page->total;
    mergeKnownTags(page->tags);
    // A guest's empty reply does not count as success, so an error from the earlier attempts stays
    // visible.
    if (token || !models_.empty()) errorMessage_.reset();
  } else {
    errorMessage_ = text("market.loadError");
  }
  isLoading_ = false;
  didLoadOnce_ = true;
  publish();
}

void MarketplaceStore::loadTags(Done done) {
  if (!knownTags_.empty() || !client_) {
    finish(done);
    return;
  }
  // Tags belong to no particular listing or session, so this request carries neither a token nor a
  // generation.
  auto work = [client = client_] { return client->tags(); };
  offUIThread(std::move(work),
              [this, done = std::move(done)](Reply<std::vector<std::string>> tags) {
                // A failure leaves the tags empty: the next call asks again.
                if (auto* fetched = std::get_if<std::vector<std::string>>(&tags)) {
                  knownTags_ = normalizeMarketplaceTags(*fetched);
                  publish();
                }
                finish(done);
              });
}

// Waits on a runner thread, which stays occupied for the delay, then continues on the UI thread.
void MarketplaceStore::sleep(std::chrono::milliseconds delay, Done next) {
  // The stop token shares its state with the source, so it remains valid for a wait that outlasts
  // the store.
  auto work = [delay, stop = stop_.get_token()] {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wake-up goes back to waiting; only the elapsed
    // delay or the stop request ends it.
    woken.wait_for(lock, stop, delay, [] { return false; });
    return true;
  };
  offUIThread(std::move(work), [next = std::move(next)](Reply<bool>) { finish(next); });
}

}  // namespace Tessaria
