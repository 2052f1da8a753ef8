// The OpenGL 3.3 core renderer of render scenes. It draws into whatever framebuffer the caller
// binds (the on-screen widget's, or the offscreen context's multisampled one), uploads each
// geometry's buffers and each texture once and keeps them while the scene objects live, and
// reuses its draw lists from frame to frame.
#pragma once

#include <cstdint>
#include <memory>

#include "preview/render/render_scene.hpp"

namespace Tessaria {

// Makes an OpenGL context current on the calling thread; the renderer's objects belong to it.
class RenderContext {
 public:
  virtual ~RenderContext() = default;
  virtual void makeCurrent() = 0;
};

struct RenderViewport {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The framebuffer object to draw into; 0 is the context's default one.
  std::uint32_t framebuffer = 0;
};

struct RenderStats {
  std::int64_t drawCalls = 0;
  std::int64_t triangles = 0;
  // Geometries and textures uploaded by the last frame (0 when all were cached), and their bytes.
  std::int64_t uploads = 0;
  std::int64_t uploadedBytes = 0;
};

class SceneRenderer {
 public:
  // Needs a current OpenGL 3.3 core context; compiles its programs on first use. Throws Error
  // ("error.render.context") when the context is older.
  SceneRenderer();
  // The same context must be current.
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears to the scene's background and draws every visible geometry seen from `cameraNode`
  // (a node with a camera; with none, only the background is drawn): opaque submeshes first,
  // then transparent ones, each pass by the nodes' rendering order and then scene order. The
  // buffers of geometries and textures that no scene holds any more are freed first.
  void render(const RenderScene& scene, std::int32_t cameraNode, const RenderViewport& viewport);

  const RenderStats& lastFrame() const noexcept;
  // Frees the buffers of geometries and textures that no scene holds any more.
  void releaseUnused();
  // Frees the buffers of every geometry (textures and programs stay); the next frame uploads
  // what it draws again from the scene's arrays. The driver may hold its own copy of every
  // buffer, so a renderer whose pictures are done, or whose view is out of sight, gives them back.
  void releaseGeometries();
  // Whether any geometry's buffers are uploaded.
  bool holdsGeometries() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Tessaria
