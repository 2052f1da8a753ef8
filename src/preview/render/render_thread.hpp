// The render thread: every offscreen picture (covers, snapshots, scene images) is drawn on the
// task runner's dedicated thread, which owns the one offscreen context of the process. No window
// toolkit's context is ever current there, so the surfaceless context does not depend on how the
// windows draw (GLX or EGL); the UI thread never makes a context of its own.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace Tessaria {

class OffscreenRenderer;
class TaskRunner;

// Runs `draw` on the render thread (`runner`'s dedicated thread) with its renderer (made there on
// first use) and waits for it; called from any thread, at once on the render thread itself. Throws Error
// ("error.render.context") when no context can be made there, CancellationError once the task
// runner has shut down, and the draw's own errors.
void runOnRenderThread(TaskRunner& runner, const std::function<void(OffscreenRenderer&)>& draw);

// Loads the OpenGL driver on the render thread, without waiting for it and without a context:
// the first draw there then starts sooner, and so does the window's own first OpenGL use, which
// loads the same driver (the program calls it at its start).
void prepareRenderThread(TaskRunner& runner);

// The same, giving back the draw's value.
template <class Draw>
std::invoke_result_t<Draw&, OffscreenRenderer&> drawOnRenderThread(TaskRunner& runner, Draw draw) {
  using Result = std::invoke_result_t<Draw&, OffscreenRenderer&>;
  if constexpr (std::is_void_v<Result>) {
    runOnRenderThread(runner, draw);
  } else {
    std::optional<Result> result;
    runOnRenderThread(runner, [&](OffscreenRenderer& renderer) { result.emplace(draw(renderer)); });
    return std::move(*result);
  }
}

}  // namespace Tessaria
