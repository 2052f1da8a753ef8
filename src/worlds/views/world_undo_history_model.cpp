/*
 * Collects the undo snapshots of Java and Bedrock worlds into one sorted list and runs an undo, or
 * the discard of a job, on a chosen entry. Both kinds of work go through runDetached: load() fills
 * the list and names the sources it could not read, while beginRestore() ends in a banner. Models
 * built from the standard services share one WorldUndoActions object, which admits a single action
 * at a time. When that action ends, its listeners are told, and each open model loads its list
 * again. A load belongs to its model and can be stopped; a restore is independent of the model
 * that started it.
 */
#include "worlds/views/world_undo_history_model.hpp"

#include <exception>
#include <stop_token>

#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/undo_store.hpp"

namespace Tessaria {
namespace {

using BedrockEntry = MinecraftBedrockWorldStore::SettingsUndoEntry;

}  // namespace

// A damaged snapshot has only its folder name and date to go by, so the folder name serves as both
// id and world name. The entry stays in the list, marked unavailable and damaged.
JavaUndoEntry damagedEntry(const DamagedUndoSnapshot& damaged) {
  JavaUndoEntry entry;
  entry.snapshot.id = damaged.folderName;
  entry.snapshot.createdAt = damaged.modified;
  entry.snapshot.worldName = damaged.folderName;
  entry.status = JavaWorldUndoPack::Status::unavailable;
  entry.damaged = true;
  return entry;
}

namespace {

// Result of one load. Entries and failures travel together, so one unreadable world does not hide
// the history of the others.
struct Loaded {
  std::vector<SettingsUndoSnapshot> entries;
  // Where the history could not be read, in world order ("Java" for the Java snapshots).
  std::vector<std::string> failed;
};

}  // namespace

// Claims the single action slot and returns false if another entry holds it. Each successful
// begin() needs a matching end(), or later actions stay refused.
bool WorldUndoActions::begin(const std::string& entryID) {
  if (running_) return false;
  running_ = entryID;
  return true;
}

void WorldUndoActions::end() {
  // Freed before the listeners run, so they already see that no action is running and may begin a
  // new one.
  running_.reset();
  // A copy: a listener may stop listening (its card goes) while it hears.
  const auto listeners = listeners_;
  // The copy keeps the loop valid, and the lookup skips listeners removed along the way: if
  // listener 1 unlistens 2, then 2 is still in the copy but is not called.
  for (const auto& [id, ended] : listeners) {
    if (listeners_.contains(id)) ended();
  }
}

std::uint64_t WorldUndoActions::listen(std::function<void()> ended) {
  listeners_.emplace(++nextListener_, std::move(ended));
  return nextListener_;
}

void WorldUndoActions::unlisten(std::uint64_t listener) { listeners_.erase(listener); }

// The lambdas keep references or pointers to the stores, the defaults and the runner, so these
// must outlive the services and every copy of them, including the copy held by a running restore.
WorldUndoHistoryModel::Services WorldUndoHistoryModel::Services::standard(
    MinecraftJavaWorldStore& javaStore, MinecraftBedrockWorldStore& bedrockStore, TaskRunner& runner,
    UserDefaults& defaults,
    DetachedExecutor post, std::string languageCode, std::function<void(const std::string&, bool)> showBanner) {
  Services services;
  services.runner = &runner;
  services.javaEntries = [&defaults] {
    const JavaUndoStore store(javaUndoStoreFolder(), &defaults);
    JavaUndoListing listing = store.listUndoHistory();
    std::vector<JavaUndoEntry> entries;
    for (MinecraftWorldUndoSnapshot& snapshot : listing.snapshots) {
      const JavaWorldUndoPack::Status status = store.undoPackStatus(snapshot);
      if (status == JavaWorldUndoPack::Status::done) continue;
      // Read while the snapshot still has its id; the next line moves the snapshot away.
      const bool noForwardCount = store.forwardCountMissing(snapshot.id);
      entries.push_back({std::move(snapshot), status, noForwardCount});
    }
    for (const DamagedUndoSnapshot& damaged : listing.damaged) entries.push_back(damagedEntry(damaged));
    return entries;
  };
  services.bedrockWorlds = [&defaults]() -> std::optional<std::vector<MinecraftWorldDescriptor>> {
    if (auto result = MinecraftBedrockWorldFolderProbe::scan(defaults)) return std::move(result->worlds);
    return std::nullopt;
  };
  services.bedrockHistory = [store = &bedrockStore](const MinecraftWorldDescriptor& world) {
    return store->undoHistory(world);
  };
  services.stopJavaJob = [&defaults](const MinecraftWorldUndoSnapshot& snapshot) {
    JavaUndoStore(javaUndoStoreFolder(), &defaults).prepareUndo(snapshot);
  };
  services.restoreJava = [&javaStore](const MinecraftWorldUndoSnapshot& snapshot, bool copy) {
    return javaStore.restoreUndoSnapshot(snapshot, copy);
  };
  services.requestBedrockUndo = [store = &bedrockStore](const BedrockEntry& entry, bool copy) {
    return store->requestUndo(entry, copy);
  };
  services.showBanner = std::move(showBanner);
  services.post = std::move(post);
  services.languageCode = std::move(languageCode);
  // One set of actions for the run, as there is one set of stores.
  static const std::shared_ptr<WorldUndoActions> actions = std::make_shared<WorldUndoActions>();
  services.actions = actions;
  return services;
}

WorldUndoHistoryModel::WorldUndoHistoryModel(Services services) : services_(std::move(services)) {
  // Later code uses the actions without a null check, so a model given none gets a set of its own.
  if (!services_.actions) services_.actions = std::make_shared<WorldUndoActions>();
  // Runs after any action on the shared set, including one started by another model. An open list
  // is read again because the action may have changed it; a closed one only reports that the
  // running state has changed.
  actionListener_ = services_.actions->listen([this] {
    if (open_) {
      load();
    } else {
      changed();
    }
  });
}

WorldUndoHistoryModel::~WorldUndoHistoryModel() {
  // The listener holds a plain pointer to this model and must not be called once the model is
  // gone.
  services_.actions->unlisten(actionListener_);
  lifetime_.end();
  if (loadTask_) loadTask_->request_stop();
}

void WorldUndoHistoryModel::setLanguageCode(std::string code) {
  if (code == services_.languageCode) return;
  services_.languageCode = std::move(code);
  // The error text is built again from the stored names, so a change of language needs no new read
  // of the worlds.
  readError_ = readFailureText();
  changed();
}

std::optional<std::string> WorldUndoHistoryModel::readFailureText() const {
  if (!failedWorldNames_) return std::nullopt;
  return localizedString("settings.worldUndo.readFailed", {*failedWorldNames_}, services_.languageCode);
}

void WorldUndoHistoryModel::cancelLoad() {
  open_ = false;
  if (loadTask_) loadTask_->request_stop();
  // With the task cleared, a result that still arrives no longer matches loadTask_ and is dropped.
  loadTask_.reset();
  if (!isLoading_) return;
  isLoading_ = false;
  changed();
}

// Starts a fresh read and replaces one still under way. The old entries stay in place until the
// new result arrives.
void WorldUndoHistoryModel::load() {
  open_ = true;
  if (loadTask_) loadTask_->request_stop();
  loadTask_ = std::make_shared<std::stop_source>();
  const std::shared_ptr<std::stop_source> task = loadTask_;
  isLoading_ = true;
  readError_.reset();
  failedWorldNames_.reset();
  changed();
  // The work takes copies of the three service functions and never touches the model, so it may
  // still be running when the model is destroyed.
  runDetached(
      *services_.runner,
      [java = services_.javaEntries, worlds = services_.bedrockWorlds, history = services_.bedrockHistory] {
        Loaded loaded;
        try {
          for (JavaUndoEntry& entry : java()) loaded.entries.emplace_back(std::move(entry));
        } catch (...) {
          // Cancellation must end the whole load; caught here, it would be listed as a failed
          // read.
          if (isCancellation(std::current_exception())) throw;
          // The Java list says that it failed instead of passing for an empty one.
          loaded.failed.emplace_back("Java");
        }
        // The Bedrock worlds one after another: their reads share one store.
        for (const MinecraftWorldDescriptor& world : worlds().value_or(std::vector<MinecraftWorldDescriptor>{})) {
          checkCancellation();
          try {
            for (BedrockEntry& entry : history(world)) loaded.entries.emplace_back(std::move(entry));
          } catch (...) {
            if (isCancellation(std::current_exception())) throw;
            loaded.failed.push_back(world.displayName);
          }
        }
        checkCancellation();
        WorldUndoEntries::sort(loaded.entries);
        return loaded;
      },
      task->get_token())
      .then(
          [this, task](DetachedOutcome<Loaded> outcome) {
            // Only the newest load may report. If load A is replaced by load B, A's outcome finds
            // B in loadTask_ and returns, leaving the loading flag set for B.
            if (task != loadTask_) return;
            loadTask_.reset();
            isLoading_ = false;
            try {
              Loaded loaded = std::move(outcome).get();
              entries_ = std::move(loaded.entries);
              if (!loaded.failed.empty()) {
                std::string names;
                // Joins the names with commas: "Java" and "Home" become "Java, Home".
                for (const std::string& name : loaded.failed) names += (names.empty() ? "" : ", ") + name;
                failedWorldNames_ = std::move(names);
                readError_ = readFailureText();
              }
            } catch (...) {
              // A cancelled load leaves the list as it was.
            }
            changed();
          },
          services_.post, lifetime_.token());
}

// Does nothing while an action is running, when the id is no longer listed, or when the entry
// cannot be acted on.
void WorldUndoHistoryModel::beginRestore(const std::string& entryID, bool createCopy) {
  if (restoringID()) return;
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const SettingsUndoSnapshot& entry) {
    return WorldUndoEntries::id(entry) == entryID;
  });
  if (found == entries_.end() || !WorldUndoEntries::canAct(*found, entries_)) return;
  // A copy, because a load may replace entries_ while the action runs.
  const SettingsUndoSnapshot entry = *found;
  if (!services_.actions->begin(entryID)) return;
  changed();
  // Fixed at the start, so the closing message keeps this language even if the model's language
  // changes meanwhile.
  const std::string code = services_.languageCode;
  // The world is named with its folder where another listed world has its name (an undo into a
  // new copy goes into a world of its own name).
  const std::optional<std::string> folder =
      createCopy ? std::nullopt : WorldUndoEntries::worldFolder(entry, entries_);
  const auto undoReady = [folder, code](const std::string& world) {
    return folder ? localizedString("worldPreview.undoReadyInFolder", {world, *folder}, code)
                  : localizedString("worldPreview.copyStatus.undoPending", {world}, code);
  };
  // The empty stop token means that neither cancelLoad() nor the destructor can interrupt an undo
  // halfway.
  runDetached(
      *services_.runner,
      [services = services_, entry, createCopy, code, undoReady] {
        // A world without a lock file is refused with what to do again: this undo or discard.
        const WorldLockAction action =
            WorldUndoEntries::discardsJob(entry) ? WorldLockAction::discardJob : WorldLockAction::undo;
        if (const auto* java = std::get_if<JavaUndoEntry>(&entry)) {
          // Discarding a job restores nothing, so createCopy has no effect on this path.
          if (WorldUndoEntries::discardsJob(entry)) {
            namingLockAction(action, [&] { services.stopJavaJob(java->snapshot); });
            return localizedString("worldPreview.jobCancelled", {}, code);
          }
          const std::string world =
              namingLockAction(action, [&] { return services.restoreJava(java->snapshot, createCopy); });
          return undoReady(world);
        }
        const auto& bedrock = std::get<BedrockEntry>(entry);
        const auto [outcome, world] =
            namingLockAction(action, [&] { return services.requestBedrockUndo(bedrock, createCopy); });
        // A queued undo is reported under the world returned by the store, which may be a new
        // copy; a completed one falls through to the success text with the entry's own world name.
        switch (outcome) {
          case BedrockUndoOutcome::queued:
            return undoReady(world.displayName);
          case BedrockUndoOutcome::cancelled: return localizedString("worldPreview.jobCancelled", {}, code);
          case BedrockUndoOutcome::completed: break;
        }
        return localizedString("settings.worldUndo.success", {bedrock.world.displayName}, code);
      },
      std::stop_token{})
      .then(
          // The banner is the window's: an action that ends after its card has gone (the user left
          // the page) still reports, and only the card's own state waits for the card.
          [actions = services_.actions, showBanner = services_.showBanner,
           code](DetachedOutcome<std::string> outcome) {
            // get() rethrows what the work threw. Both outcomes are handled here so that control
            // reaches end() and the action slot is freed after a failure too.
            try {
              const std::string message = std::move(outcome).get();
              if (showBanner) showBanner(message, true);
            } catch (...) {
              if (showBanner) showBanner(localizedFailureText(std::current_exception(), code), false);
            }
            // Every card of the run, this one if it is still there, shows the entries anew.
            actions->end();
          },
          services_.post);
}

}  // namespace Tessaria
