/*
 * Keeps one recorder pointer per thread, which scopes set and restore and readers report through.
 */
#include "core/model_source_dependencies.hpp"

namespace Tessaria::ModelSourceDependencies {
namespace {
thread_local Recorder* installed = nullptr;
}  // namespace

Recorder* currentRecorder() noexcept { return installed; }

void sceneReferences(const std::filesystem::path& scene) noexcept {
  if (installed != nullptr) installed->recordScene(scene);
}

RecorderScope::RecorderScope(Recorder* recorder) noexcept : previous_(installed) {
  installed = recorder;
}

// Scopes must end in reverse order of their start, or a stale pointer returns.
RecorderScope::~RecorderScope() { installed = previous_; }

}  // namespace Tessaria::ModelSourceDependencies
