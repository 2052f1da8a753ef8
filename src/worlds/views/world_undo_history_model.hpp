// The state beneath the world undo history card: the load of every undoable Java and Bedrock
// edit (Java snapshots first, then the Bedrock worlds one after another), sorted newest first,
// and one undo or discard at a time, reported in the window's banner. Plain C++: the load and the
// actions run off the UI thread and hand their results back through `post`; a load that was
// replaced or cancelled never changes the list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "worlds/views/world_undo_entries.hpp"

namespace Tessaria {

class MinecraftJavaWorldStore;
class UserDefaults;
struct DamagedUndoSnapshot;

// The history's entry for a snapshot folder that does not read as one (worded when it is shown).
JavaUndoEntry damagedEntry(const DamagedUndoSnapshot& damaged);

// The undo or discard under way, shared by the cards of one run (the settings' and the account
// page's): a card made while another card's action runs shows that action running and starts none
// of its own, and every card hears when it ends. UI thread only.
class WorldUndoActions {
 public:
  const std::optional<std::string>& running() const noexcept { return running_; }
  // Marks the entry's action as running; false when an action runs already.
  bool begin(const std::string& entryID);
  // The running action has ended: every listener hears it.
  void end();
  std::uint64_t listen(std::function<void()> ended);
  void unlisten(std::uint64_t listener);

 private:
  std::optional<std::string> running_;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t nextListener_ = 0;
};

class WorldUndoHistoryModel {
 public:
  struct Services {
    // The Java snapshots with their pack states, "done" ones left out; throws when the store
    // cannot be listed.
    std::function<std::vector<JavaUndoEntry>()> javaEntries;
    // The Bedrock worlds of the saved folders; none when no folder gives one.
    std::function<std::optional<std::vector<MinecraftWorldDescriptor>>()> bedrockWorlds;
    std::function<std::vector<MinecraftBedrockWorldStore::SettingsUndoEntry>(const MinecraftWorldDescriptor&)>
        bedrockHistory;
    // Stops a Java snapshot's pending job; queues its undo (answers the world that holds it).
    std::function<void(const MinecraftWorldUndoSnapshot&)> stopJavaJob;
    std::function<std::string(const MinecraftWorldUndoSnapshot&, bool)> restoreJava;
    std::function<std::pair<BedrockUndoOutcome, MinecraftWorldDescriptor>(
        const MinecraftBedrockWorldStore::SettingsUndoEntry&, bool)>
        requestBedrockUndo;
    // The result of an action: its text and whether it went well. Called on `post`'s thread also
    // when the action ends after the model has gone, so it must not lean on the model's owner.
    std::function<void(const std::string&, bool success)> showBanner;
    DetachedExecutor post;
    // The pool the reads and restores run on; required, and it outlives the model.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";
    // The actions under way, shared with the other cards of the run (standard(): the run's one
    // set); none gives the model a set of its own.
    std::shared_ptr<WorldUndoActions> actions;

    // The program's Java and Bedrock stores and the run's user defaults (which outlive the
    // model).
    static Services standard(MinecraftJavaWorldStore& javaStore, MinecraftBedrockWorldStore& bedrockStore,
                             TaskRunner& runner,
                             UserDefaults& defaults, DetachedExecutor post,
                             std::string languageCode, std::function<void(const std::string&, bool)> showBanner);
  };

  explicit WorldUndoHistoryModel(Services services);
  ~WorldUndoHistoryModel();
  WorldUndoHistoryModel(const WorldUndoHistoryModel&) = delete;
  WorldUndoHistoryModel& operator=(const WorldUndoHistoryModel&) = delete;

  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // Starts a load, replacing a running one.
  void load();
  // Ends a running load; the list stays as it was.
  void cancelLoad();
  // Starts the entry's action unless one runs or the entry cannot act.
  void beginRestore(const std::string& entryID, bool createCopy);

  const std::vector<SettingsUndoSnapshot>& entries() const noexcept { return entries_; }
  bool isLoading() const noexcept { return isLoading_; }
  const std::optional<std::string>& readError() const noexcept { return readError_; }
  // The entry whose action runs, started by this card or another of the run.
  const std::optional<std::string>& restoringID() const noexcept { return services_.actions->running(); }
  const std::string& languageCode() const noexcept { return services_.languageCode; }
  // Words every text from now on in another language; the read error follows at once.
  void setLanguageCode(std::string code);
  // The list's empty state: nothing listed, nothing loading, no error.
  bool showsEmptyState() const noexcept { return entries_.empty() && !isLoading_ && !readError_; }

 private:
  void changed() {
    if (observer_) observer_();
  }

  std::optional<std::string> readFailureText() const;

  Services services_;
  std::function<void()> observer_;
  Lifetime lifetime_;
  std::vector<SettingsUndoSnapshot> entries_;
  bool isLoading_ = false;
  std::optional<std::string> readError_;
  // The worlds whose history the last load could not read, joined by ", ".
  std::optional<std::string> failedWorldNames_;
  std::uint64_t actionListener_ = 0;
  // A load was asked for and not ended since: the end of an action loads the list again.
  bool open_ = false;
  std::shared_ptr<std::stop_source> loadTask_;
};

}  // namespace Tessaria
