/*
 * Holds a list of Minecraft worlds that a background scan fills, Java worlds first and Bedrock
 * worlds after them. The scan gathers its results in a local struct, and the continuation moves
 * them into the members, picks a world to select and reports through the callback. The choice
 * falls back from the current selection to the id kept in user defaults, then to the front of the
 * list.
 */
#include "worlds/placement/placement_world_list.hpp"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

// Starting a scan stops the previous one, whose callback is then not called. The old worlds stay
// listed until the new result arrives.
void PlacementWorldList::scan(std::function<void(ScanEnd)> finished) {
  stopScan();
  hasCompletedScan_ = false;
  const auto task = std::make_shared<std::stop_source>();
  scanning_ = task;
  struct Scan {
    std::vector<std::string> roots;
    std::vector<MinecraftWorldDescriptor> java;
    std::exception_ptr javaFailure;
    std::optional<std::vector<MinecraftWorldDescriptor>> bedrock;
    std::exception_ptr bedrockFailure;
  };
  const auto failure = [](const std::exception_ptr& caught) {
    // A cancellation ends the scan; any other failure is reported with what was found.
    if (isCancellation(caught)) std::rethrow_exception(caught);
    return caught;
  };
  runDetached(
      *services_.runner,
      [roots = services_.javaSearchedRoots, java = services_.discoverJavaWorlds,
       bedrock = services_.scanBedrockWorlds, failure] {
        Scan scan;
        scan.roots = roots();
        try {
          scan.java = java();
        } catch (...) {
          // A Java failure ends the scan before Bedrock is tried, while a Bedrock failure keeps
          // the Java worlds already found.
          scan.javaFailure = failure(std::current_exception());
          return scan;
        }
        checkCancellation();
        try {
          scan.bedrock = bedrock();
        } catch (...) {
          scan.bedrockFailure = failure(std::current_exception());
        }
        checkCancellation();
        return scan;
      },
      task->get_token())
      .then(
          [this, task, finished = std::move(finished)](DetachedOutcome<Scan> outcome) {
            // This must come before any member is touched: after a restart, scanning_ already
            // holds the newer scan's source, and resetting it would leave that scan unstoppable.
            if (task->stop_requested()) return;
            scanning_.reset();
            hasCompletedScan_ = true;
            ScanEnd end;
            Scan scan;
            try {
              scan = std::move(outcome).get();
            } catch (...) {
              // A cancellation that reaches this point still calls finished, but with no error
              // text; the listed worlds and roots stay as they were.
              if (!isCancellation(std::current_exception())) {
                end.error = localizedFailureText(std::current_exception(), services_.languageCode);
              }
              finished(std::move(end));
              return;
            }
            scannedRoots_ = std::move(scan.roots);
            if (scan.javaFailure) {
              end.javaError = localizedFailureText(scan.javaFailure, services_.languageCode);
              worlds_.clear();
              finished(std::move(end));
              return;
            }
            worlds_ = std::move(scan.java);
            if (scan.bedrock) worlds_.insert(worlds_.end(), scan.bedrock->begin(), scan.bedrock->end());
            // Uses the selection from before the scan, so a rescan keeps the same world selected
            // if it is still found.
            end.preferred = preferredWorld(worlds_);
            if (end.preferred) selectedWorldID_ = end.preferred->id;
            if (scan.bedrockFailure) {
              end.bedrockError = localizedFailureText(scan.bedrockFailure, services_.languageCode);
            }
            finished(std::move(end));
          },
          services_.post, lifetime_.token());
}

void PlacementWorldList::stopScan() {
  if (scanning_) scanning_->request_stop();
  scanning_.reset();
}

void PlacementWorldList::add(const MinecraftWorldDescriptor& world) {
  // A world whose id is already listed is ignored, so the existing descriptor is kept.
  if (!find(world.id)) worlds_.push_back(world);
}

std::optional<MinecraftWorldDescriptor> PlacementWorldList::find(const std::string& id) const {
  const auto found = std::find_if(worlds_.begin(), worlds_.end(),
                                  [&](const MinecraftWorldDescriptor& world) { return world.id == id; });
  if (found == worlds_.end()) return std::nullopt;
  return *found;
}

std::optional<MinecraftWorldDescriptor> PlacementWorldList::preferredWorld(
    const std::vector<MinecraftWorldDescriptor>& worlds) const {
  // With worlds A, B, C, a selection no longer listed and C remembered, the result is C; with
  // nothing remembered it is A.
  for (const MinecraftWorldDescriptor& world : worlds) {
    if (world.id == selectedWorldID_) return world;
  }
  if (services_.defaults != nullptr) {
    if (const std::optional<std::string> remembered = services_.defaults->string(lastShownWorldKey)) {
      for (const MinecraftWorldDescriptor& world : worlds) {
        if (world.id == *remembered) return world;
      }
    }
  }
  if (worlds.empty()) return std::nullopt;
  return worlds.front();
}

void PlacementWorldList::rememberShown(const MinecraftWorldDescriptor& world) const {
  if (services_.defaults != nullptr) services_.defaults->set(lastShownWorldKey, world.id);
}

}  // namespace Tessaria
