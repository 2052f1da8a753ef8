// The preparation of a setup page's model file (staging, copying) off the UI thread, one request
// at a time: a run applies its result only while its request is still the current one and it was
// not cancelled, so a replaced or abandoned preparation changes nothing. All calls come on the UI
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "convert/scene_formats.hpp"
#include "core/change_notifier.hpp"
#include "core/run_detached.hpp"

namespace Tessaria::Convert {

class ModelPreparation {
 public:
  // Prepares one source file; runs on a detached thread, so it touches nothing of the UI's.
  using Work = std::function<PreparedModel(const std::filesystem::path& source)>;

  // The work runs on `runner`, which outlives the preparation.
  ModelPreparation(std::optional<std::filesystem::path> source, Work work, TaskRunner& runner,
                   DetachedExecutor uiThread);
  ~ModelPreparation();
  ModelPreparation(const ModelPreparation&) = delete;
  ModelPreparation& operator=(const ModelPreparation&) = delete;

  // Starts preparing the current request unless it is prepared already or has no source, or a
  // run for it is under way. `finished` runs once the request's run ends, uncancelled and not
  // replaced (true: prepared), and at once (true) for a request prepared before.
  void prepare(std::function<void(bool prepared)> finished);
  // Stops the run in flight (the page left the screen); the request stays unprepared.
  void cancel();
  // A new request: the old run is stopped and its model released.
  void setSource(std::optional<std::filesystem::path> source);
  // The current request prepared already, by the preparation of the page this one's page
  // replaces (another language or scheme): its files stay with this one.
  void adopt(PreparedModel prepared);

  const std::optional<std::filesystem::path>& source() const { return source_; }
  bool isPreparing() const { return preparing_; }
  const std::optional<std::string>& errorKey() const { return errorKey_; }
  const std::optional<PreparedModel>& prepared() const { return prepared_; }

  ChangeNotifier& changes() { return changes_; }

 private:
  std::optional<std::filesystem::path> source_;
  Work work_;
  TaskRunner& runner_;
  DetachedExecutor uiThread_;
  std::uint64_t request_ = 1;
  std::uint64_t run_ = 0;
  std::optional<std::uint64_t> preparedRequest_;
  bool preparing_ = false;
  std::optional<std::string> errorKey_;
  std::optional<PreparedModel> prepared_;
  std::optional<std::stop_source> stop_;
  std::shared_ptr<ModelPreparation*> self_;
  ChangeNotifier changes_;
};

}  // namespace Tessaria::Convert
