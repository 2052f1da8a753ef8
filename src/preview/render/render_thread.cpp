#include "preview/render/render_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string_view>

#include "core/task_runner.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "preview/render/offscreen_renderer.hpp"

namespace Tessaria {

namespace {

// The render thread's renderer, destroyed with the thread. A context that could not be made is
// not tried again in the thread's life.
OffscreenRenderer& threadRenderer() {
  thread_local std::unique_ptr<OffscreenRenderer> renderer;
  thread_local bool unavailable = false;
  if (renderer) return *renderer;
  if (unavailable) throw Error("error.render.context");
  try {
    renderer = std::make_unique<OffscreenRenderer>();
  } catch (const Error& error) {
    unavailable = true;
    std::fprintf(stderr, "tessaria: no offscreen pictures in this run: %s\n", error.what());
    throw;
  }
  return *renderer;
}

}  // namespace

void runOnRenderThread(TaskRunner& runner, const std::function<void(OffscreenRenderer&)>& draw) {
  if (runner.onDedicatedThread()) {
    draw(threadRenderer());
    return;
  }
  std::promise<void> done;
  std::future<void> drawn = done.get_future();
  runner.submitDedicated([&runner, &draw, &done] {
    try {
      // A runner that has shut down runs the job on the caller: no context is made there.
      if (!runner.onDedicatedThread()) throw CancellationError();
      draw(threadRenderer());
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  drawn.get();
}

void prepareRenderThread(TaskRunner& runner) {
  // TESSARIA_OFFSCREEN_GL=off stands for a machine without the context: nothing to load.
  if (const char* setting = std::getenv("TESSARIA_OFFSCREEN_GL");
      setting != nullptr && std::string_view(setting) == "off") {
    return;
  }
  runner.submitDedicated([] { OffscreenRenderer::prepareDisplay(); });
}

}  // namespace Tessaria
