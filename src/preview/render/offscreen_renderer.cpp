#include "preview/render/offscreen_renderer.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/error.hpp"

namespace Tessaria {

namespace {

// A context on the surfaceless platform, which needs neither a display nor a device node; Mesa's
// software rasteriser serves it where no GPU is present.
EGLDisplay openDisplay() {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    return EGL_NO_DISPLAY;
  }
  // The EXT entry point: the core one would need a display to learn the EGL version first.
  return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

struct OffscreenRenderer::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  std::unique_ptr<SceneRenderer> renderer;
  GLuint multisampled = 0, colour = 0, depth = 0;
  GLuint resolved = 0, resolvedColour = 0;
  std::int32_t width = 0, height = 0, samples = 0;
  std::vector<std::uint8_t> rows;

  void makeCurrent() {
    if (eglGetCurrentContext() != context) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
  }

  void releaseTargets() {
    if (multisampled) glDeleteFramebuffers(1, &multisampled);
    if (resolved) glDeleteFramebuffers(1, &resolved);
    const std::array<GLuint, 3> buffers{colour, depth, resolvedColour};
    for (const GLuint buffer : buffers) {
      if (buffer) glDeleteRenderbuffers(1, &buffer);
    }
    multisampled = colour = depth = resolved = resolvedColour = 0;
  }

  void ensureTargets(std::int32_t w, std::int32_t h, std::int32_t s) {
    if (multisampled && w == width && h == height && s == samples) return;
    releaseTargets();
    width = w;
    height = h;
    samples = s;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &multisampled);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenRenderbuffers(1, &resolvedColour);
    glBindRenderbuffer(GL_RENDERBUFFER, resolvedColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glGenFramebuffers(1, &resolved);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              resolvedColour);
    if (!complete || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      releaseTargets();
      throw Error("error.render.context");
    }
  }

  // Makes the context (an OpenGL 3.3 core one without a surface) and makes it current.
  void open() {
    const std::array<EGLint, 7> attributes{EGL_CONTEXT_MAJOR_VERSION,
                                           3,
                                           EGL_CONTEXT_MINOR_VERSION,
                                           3,
                                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                           EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      throw Error("error.render.context");
    }
  }

  void close() {
    if (context == EGL_NO_CONTEXT) return;
    makeCurrent();
    renderer.reset();
    releaseTargets();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    context = EGL_NO_CONTEXT;
  }

  ~Impl() {
    close();
    // The display stays initialised: EGL counts no references, and other renderers of this
    // process may still use it.
  }
};

OffscreenRenderer::OffscreenRenderer() : impl_(std::make_unique<Impl>()) {
  // TESSARIA_OFFSCREEN_GL=off: as on a machine without the context (tests of that road).
  if (const char* setting = std::getenv("TESSARIA_OFFSCREEN_GL");
      setting != nullptr && std::string_view(setting) == "off") {
    throw Error("error.render.context");
  }
  Impl& r = *impl_;
  r.display = openDisplay();
  EGLint major = 0, minor = 0;
  if (r.display == EGL_NO_DISPLAY || !eglInitialize(r.display, &major, &minor) ||
      !eglBindAPI(EGL_OPENGL_API)) {
    throw Error("error.render.context");
  }
  r.open();
  r.renderer = std::make_unique<SceneRenderer>();
}

OffscreenRenderer::~OffscreenRenderer() = default;

bool OffscreenRenderer::prepareDisplay() noexcept {
  const EGLDisplay display = openDisplay();
  EGLint major = 0, minor = 0;
  // Left initialised, as a renderer's display is.
  return display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
}

SceneRenderer& OffscreenRenderer::renderer() noexcept { return *impl_->renderer; }

void OffscreenRenderer::releaseBuffers() {
  // The driver lets a deleted buffer go only once the context's own state no longer refers to
  // it (the last draw's vertex buffers and framebuffer stay referenced): a new context is the
  // one sure way. Its programs are linked again on first use.
  Impl& r = *impl_;
  r.close();
  r.open();
  r.renderer = std::make_unique<SceneRenderer>();
}

const char* OffscreenRenderer::rendererName() const noexcept {
  impl_->makeCurrent();
  return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

Image OffscreenRenderer::render(const RenderScene& scene, std::int32_t cameraNode,
                                std::int32_t width, std::int32_t height, std::int32_t samples) {
  if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
    throw Error("error.render.size", {std::int64_t{width}, std::int64_t{height}});
  }
  Impl& r = *impl_;
  // A context that could not be made again after releaseBuffers().
  if (!r.renderer) throw Error("error.render.context");
  r.makeCurrent();
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  r.ensureTargets(width, height, std::clamp(samples, 1, std::max(1, maxSamples)));
  r.renderer->render(scene, cameraNode, {width, height, r.multisampled});
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.multisampled);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolved);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.resolved);
  Image image = Image::transparent(width, height);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  r.rows.resize(stride * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, r.rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // OpenGL's rows start at the bottom.
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(image.pixel(0, y),
                r.rows.data() + static_cast<std::size_t>(height - 1 - y) * stride, stride);
  }
  return image;
}

}  // namespace Tessaria
