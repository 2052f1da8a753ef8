// Offscreen drawing without a display: an EGL context on Mesa's surfaceless platform, a
// multisampled framebuffer resolved and read back into an Image. Covers, snapshots and the
// renderer's tests draw through it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image.hpp"
#include "preview/render/scene_renderer.hpp"

namespace Tessaria {

class OffscreenRenderer {
 public:
  // Creates the context and makes it current on this thread. Throws Error
  // ("error.render.context") when no OpenGL 3.3 core context can be made, or when
  // TESSARIA_OFFSCREEN_GL is "off". The program makes its one renderer on the render thread
  // (render_thread.hpp).
  OffscreenRenderer();
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;

  // Opens and initialises the surfaceless display without a context, which loads the OpenGL
  // driver into the process; a renderer made later uses the same display. Returns whether the
  // display is there. Never throws.
  static bool prepareDisplay() noexcept;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // The largest square side render() accepts.
  static constexpr std::int32_t maxSide = 8192;

  // Draws the scene from `cameraNode` at width × height pixels with `samples`-fold multisampling
  // (clamped to what the driver offers) and returns the resolved pixels, rows from the top,
  // premultiplied. Throws Error ("error.render.size") for a size outside 1 to maxSide.
  Image render(const RenderScene& scene, std::int32_t cameraNode, std::int32_t width,
               std::int32_t height, std::int32_t samples = 4);

  SceneRenderer& renderer() noexcept;
  // Frees the geometries' buffers and the render targets (the driver holds a copy of each in the
  // process); the next render() makes them again. For pictures made once: a cover, the upload's
  // views.
  void releaseBuffers();
  // The OpenGL renderer's name ("llvmpipe ..." on Mesa's software rasteriser).
  const char* rendererName() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Tessaria
