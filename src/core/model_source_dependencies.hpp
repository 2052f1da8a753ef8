// The dependency recorder's interface: every file a model reader opens, tests or finds missing
// is reported to the recorder that the conversion installed on the current thread, so that the
// source cache can later tell whether a cached model's files changed. The conversion implements
// Recorder; readers only call currentRecorder() and report.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/confined_files.hpp"

namespace Tessaria::ModelSourceDependencies {

class Recorder {
 public:
  // Opens the recorded file again, or gives an empty handle when it is now missing.
  using Reopen = std::function<FileHandle()>;

  virtual ~Recorder() = default;

  // Records a file or folder by path, with its present state (or missing or unreadable). Never
  // throws.
  virtual void record(const std::filesystem::path& file) noexcept = 0;

  // Records a file opened beneath a model's folder: `handle` is the open file (null for a file
  // found missing), whose status gives the state; `reopen` lets the recorder check it later
  // through the same confined open. Never throws.
  virtual void recordConfined(const std::filesystem::path& file, const FileHandle* handle,
                              Reopen reopen) noexcept = 0;

  // Marks the recording as one the cache must not keep (a reader fell back to another reader,
  // or could not tell what a folder holds). Never throws.
  virtual void markNotCacheable() noexcept {}

  // Records a scene file and, where the recorder can scan scenes, every file the scene refers
  // to (textures, other scenes). This default records the scene file alone. Never throws.
  virtual void recordScene(const std::filesystem::path& scene) noexcept { record(scene); }
};

// The recorder installed on this thread, or null.
Recorder* currentRecorder() noexcept;

// Hands a scene file to the current recorder's scene scan (see Recorder::recordScene); does
// nothing without a recorder. Scene readers call it before they open a scene.
void sceneReferences(const std::filesystem::path& scene) noexcept;

// Installs a recorder on this thread for the scope's lifetime, restoring the one before.
class RecorderScope {
 public:
  explicit RecorderScope(Recorder* recorder) noexcept;
  ~RecorderScope();
  RecorderScope(const RecorderScope&) = delete;
  RecorderScope& operator=(const RecorderScope&) = delete;

 private:
  Recorder* previous_;
};

}  // namespace Tessaria::ModelSourceDependencies
