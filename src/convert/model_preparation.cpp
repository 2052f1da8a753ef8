/*
 * Runs the work function on a task runner and applies its outcome back on the UI thread. Two
 * counters decide what still counts: the request number changes with the source, the run number
 * with each start, source change or adoption. The continuation compares its captured run number
 * with the current one before it touches a field.
 */
#include "convert/model_preparation.hpp"

#include "platform/cancellation.hpp"

namespace Tessaria::Convert {

ModelPreparation::ModelPreparation(std::optional<std::filesystem::path> source, Work work,
                                   TaskRunner& runner, DetachedExecutor uiThread)
    : source_(std::move(source)),
      work_(std::move(work)),
      runner_(runner),
      uiThread_(std::move(uiThread)),
      self_(std::make_shared<ModelPreparation*>(this)) {}

ModelPreparation::~ModelPreparation() { cancel(); }

void ModelPreparation::prepare(std::function<void(bool prepared)> finished) {
  if (preparedRequest_ == request_) {
    if (finished) finished(true);
    return;
  }
  // A cancelled run still has preparing_ set, but its stop was requested, so a new prepare()
  // passes here and takes over: run 1 is superseded by run 2.
  if (!source_ || (preparing_ && stop_ && !stop_->stop_requested())) return;
  const std::uint64_t request = request_;
  const std::uint64_t run = ++run_;
  preparing_ = true;
  errorKey_.reset();
  prepared_.reset();
  stop_.emplace();
  changes_.notify();
  // The continuation keeps its own handle on the stop state, because stop_ may be reset before it
  // runs.
  const std::stop_source stop = *stop_;
  auto task = runDetached(
      runner_, [work = work_, source = *source_] { return work(source); }, stop.get_token());
  std::move(task).then(
      [weak = std::weak_ptr(self_), request, run, stop,
       finished = std::move(finished)](DetachedOutcome<PreparedModel> outcome) {
        const auto self = weak.lock();
        if (!self) return;
        ModelPreparation& preparation = **self;
        // A run that was replaced (a new request, or a new run of this one) changes nothing.
        if (preparation.run_ != run) return;
        preparation.preparing_ = false;
        preparation.stop_.reset();
        bool ok = false;
        // Read on the UI thread, so a cancel that comes after the work finished still discards the
        // model.
        bool cancelled = stop.stop_requested();
        try {
          PreparedModel model = std::move(outcome).get();
          if (!cancelled) {
            preparation.prepared_ = std::move(model);
            preparation.preparedRequest_ = request;
            ok = true;
          }
        } catch (const CancellationError&) {
          cancelled = true;
        } catch (...) {
          if (!cancelled) {
            preparation.errorKey_ = std::string(preparationErrorKey(std::current_exception()));
          }
        }
        preparation.changes_.notify();
        if (!cancelled && finished) finished(ok);
      },
      uiThread_);
}

void ModelPreparation::cancel() {
  if (stop_) stop_->request_stop();
}

void ModelPreparation::setSource(std::optional<std::filesystem::path> source) {
  cancel();
  source_ = std::move(source);
  ++request_;
  ++run_;
  preparing_ = false;
  stop_.reset();
  prepared_.reset();
  preparedRequest_.reset();
  changes_.notify();
}

void ModelPreparation::adopt(PreparedModel prepared) {
  cancel();
  // The new run number keeps a run in flight from overwriting the adopted model.
  ++run_;
  preparing_ = false;
  stop_.reset();
  errorKey_.reset();
  prepared_ = std::move(prepared);
  preparedRequest_ = request_;
  changes_.notify();
}

}  // namespace Tessaria::Convert
