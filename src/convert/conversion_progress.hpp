// The progress screen's state beneath its view: the checks of a finished configuration, the one
// save run at a time with its phase and its two text lines, and the texts the header shows. The
// run's result applies only while the model lives and the run was not cancelled. A screen built
// again (another language or scheme) takes the model over with its run in flight, so that one
// Convert & Save saves once and its landing is done once, by whichever screen is there when the
// save lands. All calls come on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "convert/convert_library.hpp"
#include "core/change_notifier.hpp"
#include "core/conversion_config.hpp"
#include "platform/error.hpp"

namespace Tessaria::Convert {

// A configuration that cannot be converted: no target size ("convert.errorNoSize") or no file
// at the input's path ("convert.errorInputMissing").
class ConfigurationError : public Error {
 public:
  enum class Case : std::uint8_t { noSize = 1, inputMissing = 2 };
  explicit ConfigurationError(Case failure);
  Case failure() const noexcept { return case_; }

 private:
  Case case_;
};

// Throws ConfigurationError; the size is checked first.
void checkConversionConfig(const ConversionConfig& config);

// The largest number of blocks along a model's longest edge that a conversion takes.
std::int64_t largestTargetSize();

// The detail line of a run: the input's format and its file name.
std::string inputSummary(const InputSource& input, std::string_view languageCode);
// The header's subtitle: target size, preview block count ("—" when absent), base block and the
// palette's size.
std::string progressSubtitle(const ConversionConfig& config, std::string_view languageCode);

class ConversionProgressModel {
 public:
  // In this order.
  enum class Phase : std::uint8_t { failed, idle, running, success };

  // Starts one save of the configuration; `done` runs on the UI thread, once.
  using SaveWork = std::function<void(const ConversionConfig& config, std::stop_token stop,
                                      std::function<void(LibraryOutcome<SavedModelSummary>)> done)>;

  // `languageCode` gives the language of every text at the moment it is set.
  ConversionProgressModel(ConversionConfig config, std::function<std::string()> languageCode);
  ~ConversionProgressModel();
  ConversionProgressModel(const ConversionProgressModel&) = delete;
  ConversionProgressModel& operator=(const ConversionProgressModel&) = delete;

  // Starts a run when none is registered; returns whether it started.
  bool run(const SaveWork& work);
  // Stops the run in flight (its end leaves the phase idle).
  void cancel();

  const ConversionConfig& config() const { return config_; }
  Phase phase() const { return phase_; }
  const std::string& statusLine() const { return statusLine_; }
  const std::string& detailLine() const { return detailLine_; }
  // The message of the last failure (empty unless failed).
  const std::string& failureMessage() const { return failureMessage_; }
  const std::optional<SavedModelSummary>& savedModel() const { return savedModel_; }
  bool hasRun() const { return stop_.has_value(); }
  // Whether a successful run still waits for its screen to open the saved model (once).
  bool awaitsLanding() const { return phase_ == Phase::success && !landed_; }
  // Takes that landing: true for the first caller after a successful run, false after.
  bool takeLanding();

  ChangeNotifier& changes() { return changes_; }

 private:
  std::string text(std::string_view key) const;
  void finish(LibraryOutcome<SavedModelSummary> outcome);
  void failWith(std::string message);

  ConversionConfig config_;
  std::function<std::string()> languageCode_;
  Phase phase_ = Phase::idle;
  std::string statusLine_;
  std::string detailLine_;
  std::string failureMessage_;
  std::optional<SavedModelSummary> savedModel_;
  bool landed_ = false;
  std::optional<std::stop_source> stop_;
  std::shared_ptr<ConversionProgressModel*> self_;
  ChangeNotifier changes_;
};

}  // namespace Tessaria::Convert
