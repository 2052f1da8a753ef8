/*
 * Checks a conversion's configuration, runs one save at a time and turns its stages into
 * translated lines for the screen. run hands the work a stop token and a callback, and the outcome
 * comes back through finish, which ends in success, failure or idle. The optional stop source
 * doubles as the mark of a run in flight: run refuses while it is set, and finish or a failed
 * check clears it. Listeners are notified once a step's state is complete, so they don't read a
 * half-changed one.
 */
#include "convert/conversion_progress.hpp"

#include <system_error>

#include "conversion/conversion_entry.hpp"
#include "core/ascii.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::Convert {

namespace {

std::string_view configurationKey(ConfigurationError::Case failure) {
  return failure == ConfigurationError::Case::noSize ? "convert.errorNoSize"
                                                     : "convert.errorInputMissing";
}

std::string countOrDash(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string("\u2014");
}

}  // namespace

// The base class gets the untranslated key; run looks the text up again from failure(), in the
// language current at that moment.
ConfigurationError::ConfigurationError(Case failure)
    : Error(std::string(configurationKey(failure))), case_(failure) {}

void checkConversionConfig(const ConversionConfig& config) {
  if (!config.targetMaxEdgeBlocks) throw ConfigurationError(ConfigurationError::Case::noSize);
  std::error_code error;
  // The error_code overload reports failure without throwing, so a path whose status can't be read
  // counts as missing too.
  if (!std::filesystem::exists(config.input.url, error)) {
    throw ConfigurationError(ConfigurationError::Case::inputMissing);
  }
}

std::int64_t largestTargetSize() { return ModelExportService::maximumTargetSize; }

std::string inputSummary(const InputSource& input, std::string_view languageCode) {
  using Kind = InputSource::Kind;
  const std::string name = input.url.filename().string();
  const auto keyed = [&](std::string_view key) {
    return localizedString(key, {name}, languageCode);
  };
  switch (input.kind) {
    case Kind::stl:
      return keyed("convert.inputSummary.stl");
    case Kind::glb:
      return keyed("convert.inputSummary.glb");
    case Kind::gltf:
      return keyed("convert.inputSummary.gltf");
    case Kind::usd:
      return keyed("convert.inputSummary.usd");
    case Kind::ply:
      return keyed("convert.inputSummary.ply");
    case Kind::threeMF:
      return keyed("convert.inputSummary.3mf");
    case Kind::obj:
      return keyed("convert.inputSummary.obj");
    case Kind::mcfunction:
      return keyed("convert.inputSummary.mcfunction");
    case Kind::off:
      return "OFF: " + name;
    case Kind::amf:
      return "AMF: " + name;
    case Kind::x3d:
      return "X3D: " + name;
    case Kind::fbx:
      return "FBX: " + name;
    case Kind::sceneFile: {
      const std::string extension = input.url.extension().string();
      // ".dae" becomes "DAE: "; the empty check matters because substr(1) on an empty string
      // throws.
      return asciiUppercased(extension.empty() ? extension : extension.substr(1)) + ": " + name;
    }
  }
  return name;
}

std::string progressSubtitle(const ConversionConfig& config, std::string_view languageCode) {
  return localizedString("convert.subtitle",
                         {countOrDash(config.targetMaxEdgeBlocks),
                          countOrDash(config.estimatedBlockCount), config.options.baseBlockID,
                          static_cast<std::int64_t>(config.options.paletteBlockIDs.size())},
                         languageCode);
}

// self_ holds the model's own address and belongs to the model; callbacks keep just a weak pointer
// to it, which expires with the model.
ConversionProgressModel::ConversionProgressModel(ConversionConfig config,
                                                 std::function<std::string()> languageCode)
    : config_(std::move(config)),
      languageCode_(std::move(languageCode)),
      self_(std::make_shared<ConversionProgressModel*>(this)) {
  statusLine_ = text("convert.progressPreparing");
}

ConversionProgressModel::~ConversionProgressModel() {
  if (stop_) stop_->request_stop();
}

std::string ConversionProgressModel::text(std::string_view key) const {
  return localizedString(key, {}, languageCode_ ? languageCode_() : std::string("en"));
}

// Returns true as well when the configuration check fails: that run was accepted and ended at once
// as failed. After cancel it still returns false until the outcome arrives.
bool ConversionProgressModel::run(const SaveWork& work) {
  if (stop_) return false;
  phase_ = Phase::running;
  savedModel_.reset();
  landed_ = false;
  failureMessage_.clear();
  detailLine_.clear();
  stop_.emplace();
  statusLine_ = text("convert.progressValidating");
  try {
    checkConversionConfig(config_);
  } catch (const ConfigurationError& error) {
    stop_.reset();
    failWith(text(configurationKey(error.failure())));
    return true;
  }
  detailLine_ = inputSummary(config_.input, languageCode_ ? languageCode_() : std::string("en"));
  statusLine_ = text("convert.progressSaving");
  changes_.notify();
  // Comes last, since the work may call back before it returns and finish then sets the final
  // phase; writing state after this would overwrite it.
  work(config_, stop_->get_token(),
       [weak = std::weak_ptr(self_)](LibraryOutcome<SavedModelSummary> outcome) {
         if (const auto self = weak.lock()) (*self)->finish(std::move(outcome));
       });
  return true;
}

bool ConversionProgressModel::takeLanding() {
  if (!awaitsLanding()) return false;
  landed_ = true;
  return true;
}

void ConversionProgressModel::cancel() {
  if (stop_) stop_->request_stop();
}

void ConversionProgressModel::failWith(std::string message) {
  phase_ = Phase::failed;
  statusLine_ = text("convert.progressError");
  // Copied here, before the next line moves message away.
  detailLine_ = message;
  failureMessage_ = std::move(message);
  changes_.notify();
}

void ConversionProgressModel::finish(LibraryOutcome<SavedModelSummary> outcome) {
  // Read before the reset, which discards the stop request.
  const bool stopped = stop_ && stop_->stop_requested();
  // Cleared before any notification, so a listener may start the next run straight away.
  stop_.reset();
  const auto* error = std::get_if<std::exception_ptr>(&outcome);
  // A run that was stopped ends idle, whatever arrives after the stop.
  if (stopped || (error != nullptr && isCancellation(*error))) {
    phase_ = Phase::idle;
    statusLine_ = text("convert.progressPreparing");
    detailLine_.clear();
    changes_.notify();
    return;
  }
  if (error != nullptr) {
    failWith(localizedFailureText(*error, languageCode_ ? languageCode_() : std::string("en"),
                                  "convert.progressError"));
    return;
  }
  savedModel_ = std::get<SavedModelSummary>(std::move(outcome));
  statusLine_ = text("convert.progressFinished");
  detailLine_.clear();
  // run cleared landed_, so this phase makes awaitsLanding true until takeLanding is called.
  phase_ = Phase::success;
  changes_.notify();
}

}  // namespace Tessaria::Convert
