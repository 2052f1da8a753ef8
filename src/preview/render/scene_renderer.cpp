/*
 * Draws a scene through one of its camera nodes into a given framebuffer with OpenGL 3.3. A frame
 * drops the GPU copies of data that no longer exists, clears the target, resolves transforms,
 * opacity and lights for the nodes, builds a sorted draw list and then issues it. Geometry is
 * uploaded while the list is built, textures while it is drawn. The caches are keyed by object
 * address and hold weak pointers, so they reuse uploads between frames without keeping scene data
 * alive. The OpenGL context that made the objects must be current for rendering, releasing and
 * destruction.
 */
#include "preview/render/scene_renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/error.hpp"

namespace Tessaria {

namespace {

// Has no #version line because compileShader puts one in front together with EFFECT. Effect 2
// moves the surface 0.0001 model units out along its normal, which keeps it clear of a surface at
// the same place. vLocal keeps the position from before that move, so planar texture coordinates
// do not shift with it.
constexpr const char* vertexSource = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform mat4 uContents;
out vec3 vWorld;
out vec3 vLocal;
out vec3 vNormal;
out vec2 vUV;
void main() {
  vec3 position = aPosition;
#if EFFECT == 2
  position += aNormal * 0.0001;
#endif
  vec4 world = uModel * vec4(position, 1.0);
  vWorld = world.xyz;
  vLocal = aPosition;
  vNormal = uNormalMatrix * aNormal;
  vUV = (uContents * vec4(aUV, 0.0, 1.0)).xy;
  gl_Position = uViewProjection * world;
}
)";

// Colours are multiplied by alpha from the first line to the last, and the final min keeps each
// channel at or below alpha however strong the light or emission is. A mesh without normals gets a
// flat one from the screen derivatives of the world position. The squares of a unit normal add up
// to 1, so face shading blends between its weights: a normal halfway between up and +x gives 0.5 ×
// 0.6 + 0.5 × 1.0 = 0.8. Directional lights use the angle instead of that shade.
constexpr const char* fragmentSource = R"(
in vec3 vWorld;
in vec3 vLocal;
in vec3 vNormal;
in vec2 vUV;
uniform mat4 uContents;
uniform bool uLit;
uniform bool uTextured;
uniform bool uHasNormals;
// Texture coordinates as planes over the mesh's positions, for meshes that store none.
uniform bool uPlanar;
uniform vec4 uPlaneU;
uniform vec4 uPlaneV;
uniform sampler2D uTexture;
uniform vec4 uDiffuse;
uniform vec4 uEmission;
uniform float uOpacity;
uniform bool uFaceShading;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightColor[8];
uniform int uDirectionalCount;
uniform vec3 uDirectionalColor[4];
uniform vec3 uDirectionalToward[4];
out vec4 fragColor;
void main() {
  // Premultiplied throughout.
  vec4 base = vec4(uDiffuse.rgb * uDiffuse.a, uDiffuse.a);
  vec2 uv = vUV;
  if (uPlanar) {
    vec2 planar = vec2(dot(uPlaneU.xyz, vLocal) + uPlaneU.w, dot(uPlaneV.xyz, vLocal) + uPlaneV.w);
    uv = (uContents * vec4(planar, 0.0, 1.0)).xy;
  }
  if (uTextured) base *= texture(uTexture, uv);
#if EFFECT == 1 || EFFECT == 2
  if (base.a < 0.5) discard;
#endif
#if EFFECT == 3
  vec2 tessariaPixel = floor(uv * 64.0);
  vec2 tessariaCell = floor(tessariaPixel / 4.0);
  vec2 tessariaLocal = mod(tessariaPixel, 4.0) - vec2(1.5);
  float tessariaSeed = fract(sin(dot(tessariaCell, vec2(127.1, 311.7))) * 43758.5453);
  float tessariaStar = step(0.70, tessariaSeed) * step(abs(tessariaLocal.x) + abs(tessariaLocal.y), 1.1);
  float tessariaDust = step(0.95, fract(sin(dot(tessariaPixel, vec2(39.7, 73.3))) * 19642.349));
  float tessariaBand = 0.5 + 0.5 * sin((tessariaPixel.x + tessariaPixel.y * 0.5) * 0.14);
  vec3 tessariaColor = mix(vec3(0.008, 0.016, 0.040), vec3(0.020, 0.045, 0.070), tessariaBand);
  tessariaColor += tessariaStar * mix(vec3(0.12, 0.40, 0.48), vec3(0.52, 0.35, 0.70), step(0.90, tessariaSeed));
  tessariaColor += tessariaDust * vec3(0.14, 0.22, 0.28);
  base = vec4(tessariaColor, 1.0);
#endif
  vec3 color = base.rgb;
  if (uLit) {
    vec3 normal = uHasNormals ? normalize(vNormal) : normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (!gl_FrontFacing && uHasNormals) normal = -normal;
    // Faces are shaded by the way they face, as the game shades its blocks: the top brightest,
    // north and south above east and west, the bottom darkest, with the ambient light over all;
    // sheets without a direction (plants) take the full light on both sides.
    float shade = 1.0;
    if (uFaceShading) {
      vec3 n2 = normal * normal;
      shade = n2.x * 0.6 + n2.z * 0.8 + n2.y * (normal.y > 0.0 ? 1.0 : 0.5);
    }
    vec3 light = uAmbient;
    for (int i = 0; i < uLightCount; ++i) light += uLightColor[i] * shade;
    for (int i = 0; i < uDirectionalCount; ++i) {
      light += uDirectionalColor[i] * max(dot(normal, uDirectionalToward[i]), 0.0);
    }
    color *= light;
  }
  color += uEmission.rgb * uEmission.a * base.a;
  fragColor = vec4(min(color, vec3(base.a)), base.a) * uOpacity;
}
)";

// One program for each EFFECT value, 0 to 3. The effect indexes the program array directly, so a
// new effect needs this raised too.
constexpr int effectCount = 4;
// This and the directional limit must equal the array sizes written in the fragment shader, since
// whole arrays are sent to it.
constexpr int maxOmniLights = 8;
constexpr int maxDirectionalLights = 4;

// An id of 0 means not linked yet. A location stays -1 when the linker dropped the uniform, as it
// may for an effect that does not read it, and OpenGL ignores writes to -1.
struct Program {
  GLuint id = 0;
  GLint model = -1, viewProjection = -1, normalMatrix = -1, contents = -1;
  GLint lit = -1, textured = -1, hasNormals = -1, texture = -1, diffuse = -1, emission = -1;
  GLint planar = -1, planeU = -1, planeV = -1;
  GLint opacity = -1, ambient = -1, lightCount = -1, lightColor = -1, faceShading = -1;
  GLint directionalCount = -1, directionalColor = -1, directionalToward = -1;
};

// Gives back a shader the caller must delete. On a compile error the shader is deleted here and
// the driver's log travels in the exception, cut to what fits in 1024 bytes.
GLuint compileShader(GLenum kind, int effect, const char* body) {
  const std::string header = "#version 330 core\n#define EFFECT " + std::to_string(effect) + "\n";
  // OpenGL joins the two strings. The header must come first because #version has to precede
  // everything but comments and blank space.
  const std::array<const char*, 2> parts{header.c_str(), body};
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 2, parts.data(), nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::array<char, 1024> log{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    throw Error("error.render.shader", {std::string(log.data())});
  }
  return shader;
}

// Builds the program for one effect and looks up its uniforms once, so drawing does no lookups by
// name.
Program linkProgram(int effect) {
  Program program;
  const GLuint vertex = compileShader(GL_VERTEX_SHADER, effect, vertexSource);
  const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, effect, fragmentSource);
  program.id = glCreateProgram();
  glAttachShader(program.id, vertex);
  glAttachShader(program.id, fragment);
  glLinkProgram(program.id);
  // Attached shaders are merely marked for deletion here. They go when the program itself is
  // deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::array<char, 1024> log{};
    glGetProgramInfoLog(program.id, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteProgram(program.id);
    throw Error("error.render.shader", {std::string(log.data())});
  }
  const auto at = [&](const char* name) { return glGetUniformLocation(program.id, name); };
  program.model = at("uModel");
  program.viewProjection = at("uViewProjection");
  program.normalMatrix = at("uNormalMatrix");
  program.contents = at("uContents");
  program.lit = at("uLit");
  program.textured = at("uTextured");
  program.hasNormals = at("uHasNormals");
  program.planar = at("uPlanar");
  program.planeU = at("uPlaneU");
  program.planeV = at("uPlaneV");
  program.texture = at("uTexture");
  program.diffuse = at("uDiffuse");
  program.emission = at("uEmission");
  program.opacity = at("uOpacity");
  program.ambient = at("uAmbient");
  program.lightCount = at("uLightCount");
  program.faceShading = at("uFaceShading");
  // The location of element 0 is enough to set a whole array with one call.
  program.lightColor = at("uLightColor[0]");
  program.directionalCount = at("uDirectionalCount");
  program.directionalColor = at("uDirectionalColor[0]");
  program.directionalToward = at("uDirectionalToward[0]");
  return program;
}

// The vertex buffers of one set of sources, which several geometries may share. A buffer of 0
// means that the mesh lacks that attribute.
struct GpuSources {
  std::weak_ptr<const RenderGeometrySources> owner;
  GLuint positions = 0, normals = 0, uvs = 0;
  std::size_t vertexCount = 0;
};

// One element's run in the geometry's joined index buffer: the offset is in bytes, the count in
// indices. A count of 0 keeps it out of the draw list.
struct GpuElement {
  GLenum type = GL_UNSIGNED_INT;
  GLsizei count = 0;
  std::uintptr_t offset = 0;
  // Set over sources without texture coordinates.
  std::optional<TexturePlanes> planes;
};

// Owns its vertex array and index buffer. The vertex buffers that the array refers to belong to
// the GpuSources entry.
struct GpuGeometry {
  std::weak_ptr<const RenderGeometry> owner;
  GLuint vao = 0, indices = 0;
  bool hasNormals = false;
  std::vector<GpuElement> elements;
};

struct GpuTexture {
  std::weak_ptr<const Image> owner;
  GLuint id = 0;
};

// Holds for one frame. `gpu` points into the geometry map, whose entries keep their address when
// others are added, so uploads later in the same pass do not disturb it. Erasing the entry does.
struct Draw {
  // Sort key: pass (opaque 0, transparent 1), rendering order, then scene order.
  int pass = 0;
  std::int32_t order = 0;
  std::int32_t node = 0;
  std::uint32_t element = 0;
  float opacity = 1;
  const GpuGeometry* gpu = nullptr;
};

// The normal matrix (inverse transpose of the upper 3 × 3).
std::array<float, 9> normalMatrix(const Matrix4f& m) {
  // The matrix is stored by columns, so a, b, c are the first row.
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // A transform flattened along an axis has no inverse and gets the identity. Written as a negated
  // comparison so that NaN takes this way too.
  if (!(std::abs(det) > 1e-20f)) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // For a scale of (2, 1, 1) the determinant is 2 and the first entry becomes 1 × 0.5 = 0.5:
  // normals shrink along the axis that positions stretch along, which keeps them perpendicular to
  // the surface.
  const float s = 1 / det;
  // Column-major inverse transpose.
  return {(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
          (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
          (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s};
}

GLint glWrap(RenderWrapMode mode) {
  switch (mode) {
    case RenderWrapMode::clamp: return GL_CLAMP_TO_EDGE;
    case RenderWrapMode::mirror: return GL_MIRRORED_REPEAT;
    case RenderWrapMode::repeat: break;
  }
  return GL_REPEAT;
}

// No mipmap filters, because textures are uploaded with a single level.
GLint glFilter(RenderFilterMode mode) {
  return mode == RenderFilterMode::linear ? GL_LINEAR : GL_NEAREST;
}

}  // namespace

// The caches last from frame to frame. `world`, `opacity` and `hidden` are indexed by node and
// refilled by resolveNodes; collectDraws and drawAll read them, so they must run after it in the
// same frame.
struct SceneRenderer::Impl {
  std::array<Program, effectCount> programs{};
  // By wrap S, wrap T, magnification, minification.
  std::array<GLuint, 36> samplers{};
  std::unordered_map<const RenderGeometrySources*, GpuSources> sources;
  std::unordered_map<const RenderGeometry*, GpuGeometry> geometries;
  std::unordered_map<const Image*, GpuTexture> textures;
  std::vector<Matrix4f> world;
  std::vector<float> opacity;
  std::vector<bool> hidden;
  std::vector<Draw> draws;
  RenderStats stats;

  ~Impl() {
    for (const Program& program : programs) {
      // Programs and samplers are made on first use, so unfilled slots are still 0.
      if (program.id) glDeleteProgram(program.id);
    }
    for (const GLuint sampler : samplers) {
      if (sampler) glDeleteSamplers(1, &sampler);
    }
    for (auto& [key, gpu] : sources) release(gpu);
    for (auto& [key, gpu] : geometries) release(gpu);
    for (auto& [key, gpu] : textures) glDeleteTextures(1, &gpu.id);
  }

  static void release(GpuSources& gpu) {
    const std::array<GLuint, 3> buffers{gpu.positions, gpu.normals, gpu.uvs};
    for (const GLuint buffer : buffers) {
      if (buffer) glDeleteBuffers(1, &buffer);
    }
  }
  // Leaves the vertex buffers alone, since another geometry may be drawing from the same sources.
  static void release(GpuGeometry& gpu) {
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(1, &gpu.indices);
  }

  // Links on first use. If linking throws, the slot keeps id 0 and the next draw with this effect
  // tries again.
  const Program& program(RenderShaderEffect effect) {
    Program& slot = programs[static_cast<std::size_t>(effect)];
    if (!slot.id) slot = linkProgram(static_cast<int>(effect));
    return slot;
  }

  // A bound sampler object overrides the texture's own wrap and filter settings, so one uploaded
  // image serves materials that sample it differently.
  GLuint sampler(const RenderMaterial& material) {
    // Counts in mixed radix, with three wrap modes and two filters. Wrap 2 and 1 with filters 1
    // and 0 give ((2 × 3 + 1) × 2 + 1) × 2 + 0 = 30, and the largest index is 35. Another mode
    // would need a larger array and new factors.
    const std::size_t index = ((static_cast<std::size_t>(material.wrapS) * 3 +
                                static_cast<std::size_t>(material.wrapT)) * 2 +
                               static_cast<std::size_t>(material.magnification)) * 2 +
                              static_cast<std::size_t>(material.minification);
    GLuint& slot = samplers[index];
    if (!slot) {
      glGenSamplers(1, &slot);
      glSamplerParameteri(slot, GL_TEXTURE_WRAP_S, glWrap(material.wrapS));
      glSamplerParameteri(slot, GL_TEXTURE_WRAP_T, glWrap(material.wrapT));
      glSamplerParameteri(slot, GL_TEXTURE_MAG_FILTER, glFilter(material.magnification));
      glSamplerParameteri(slot, GL_TEXTURE_MIN_FILTER, glFilter(material.minification));
    }
    return slot;
  }

  // Finds the live upload for an object, or gives null when the caller must upload. A stale entry
  // is freed and erased first: the caller's emplace would otherwise keep the old entry and its old
  // buffers.
  template <class Map, class Key>
  static auto* cached(Map& map, const Key* key, const std::shared_ptr<const Key>& owner) {
    const auto found = map.find(key);
    if (found == map.end()) return static_cast<typename Map::mapped_type*>(nullptr);
    // A new object at the address of a freed one is not the one that was uploaded.
    if (found->second.owner.lock() != owner) {
      // The OpenGL names have to be freed before the entry goes, because the entry holds the last
      // record of them.
      release(found->second);
      map.erase(found);
      return static_cast<typename Map::mapped_type*>(nullptr);
    }
    return &found->second;
  }
  static void release(GpuTexture& gpu) { glDeleteTextures(1, &gpu.id); }

  // Uploads the vertex data once, however many geometries refer to it.
  const GpuSources& upload(const std::shared_ptr<const RenderGeometrySources>& data) {
    if (GpuSources* found = cached(sources, data.get(), data)) return *found;
    ++stats.uploads;
    GpuSources gpu;
    gpu.owner = data;
    const std::vector<Vec3f>& positions = data->vertexPositions();
    const std::vector<Vec3f>& normals = data->vertexNormals();
    const std::vector<Vec2f>& uvs = data->vertexUVs();
    // Kept so that the indices of each geometry over these sources can be checked against it.
    gpu.vertexCount = positions.size();
    const auto buffer = [this](const void* bytes, std::size_t size) {
      stats.uploadedBytes += static_cast<std::int64_t>(size);
      GLuint id = 0;
      glGenBuffers(1, &id);
      glBindBuffer(GL_ARRAY_BUFFER, id);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), bytes, GL_STATIC_DRAW);
      return id;
    };
    gpu.positions = buffer(positions.data(), positions.size() * sizeof(Vec3f));
    // Normals count only when there is one per vertex. With 8 positions and 6 normals the buffer
    // stays 0 and the mesh is drawn as one without normals; the same holds for texture coordinates
    // below.
    if (!normals.empty() && normals.size() == positions.size()) {
      gpu.normals = buffer(normals.data(), normals.size() * sizeof(Vec3f));
    }
    if (!uvs.empty() && uvs.size() == positions.size()) {
      gpu.uvs = buffer(uvs.data(), uvs.size() * sizeof(Vec2f));
    }
    return sources.emplace(data.get(), gpu).first->second;
  }

  // Needs `geometry->sources` to be set, which collectDraws checks before it calls.
  const GpuGeometry& upload(const std::shared_ptr<const RenderGeometry>& geometry) {
    if (GpuGeometry* found = cached(geometries, geometry.get(), geometry)) return *found;
    // The sources come first: the index check needs their vertex count and the vertex array needs
    // their buffers.
    const GpuSources& vertices = upload(geometry->sources);
    ++stats.uploads;
    GpuGeometry gpu;
    gpu.owner = geometry;
    gpu.hasNormals = vertices.normals != 0;
    // All elements in one buffer, 32-bit runs aligned to 4 bytes. An element with an index past
    // the vertices is left out (drawn empty), so the driver never reads beyond a buffer. The
    // buffer is sized first and each element's indices written into it where they lie: a joined
    // copy of the largest meshes' indices took tens of MB beside the driver's own.
    const auto valid = [&](const auto& indices) {
      return std::all_of(indices.begin(), indices.end(),
                         [&](auto index) { return index < vertices.vertexCount; });
    };
    std::size_t indexBytes = 0;
    for (const RenderElement& element : geometry->elements) {
      GpuElement out;
      // Stored texture coordinates win; planes are taken over only when there is no such buffer.
      if (!vertices.uvs) out.planes = element.texturePlanes;
      if (element.wide) {
        // Rounds up to a multiple of 4. After three 16-bit indices the end is at byte 6, and (6 +
        // 3) & ~3 puts the wide run at 8.
        indexBytes = (indexBytes + 3) & ~std::size_t{3};
        out.type = GL_UNSIGNED_INT;
        out.offset = indexBytes;
        const std::vector<std::uint32_t>& indices = element.wideIndices();
        // A rejected element keeps count 0 and takes no room, so the next one may get the same
        // offset.
        if (valid(indices)) {
          // Seven indices count as 6, two triangles, while the run still takes 28 bytes.
          out.count = static_cast<GLsizei>(indices.size() / 3 * 3);
          indexBytes += indices.size() * 4;
        }
      } else {
        out.type = GL_UNSIGNED_SHORT;
        out.offset = indexBytes;
        if (valid(element.indices16)) {
          out.count = static_cast<GLsizei>(element.indices16.size() / 3 * 3);
          indexBytes += element.indices16.size() * 2;
        }
      }
      gpu.elements.push_back(out);
    }
    glGenVertexArrays(1, &gpu.vao);
    // The vertex array must be bound before the index buffer, because that binding is recorded in
    // it.
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    // Null data reserves the storage without filling it; the loop below writes each run.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), nullptr,
                 GL_STATIC_DRAW);
    stats.uploadedBytes += static_cast<std::int64_t>(indexBytes);
    for (std::size_t i = 0; i < geometry->elements.size(); ++i) {
      const RenderElement& element = geometry->elements[i];
      const GpuElement& out = gpu.elements[i];
      // Whole lists: the count leaves out a last partial triangle, the bytes keep it.
      const std::size_t bytes = element.wide ? element.wideIndices().size() * 4
                                             : element.indices16.size() * 2;
      // A rejected element must not be written: no room was set aside for it, so its bytes would
      // land on the next run or past the end. One with fewer than three indices has nothing to
      // draw either.
      if (out.count == 0 || bytes == 0) continue;
      const void* data = element.wide ? static_cast<const void*>(element.wideIndices().data())
                                      : static_cast<const void*>(element.indices16.data());
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(out.offset),
                      static_cast<GLsizeiptr>(bytes), data);
    }
    // Without a buffer the attribute is switched off and the shader reads one constant for all
    // vertices, which is why uniforms tell it whether normals and texture coordinates can be used.
    const auto attribute = [](GLuint location, GLuint buffer, GLint size) {
      if (!buffer) {
        glDisableVertexAttribArray(location);
        return;
      }
      // glVertexAttribPointer records the buffer bound at this moment, so the bind has to come
      // right before it.
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
    };
    attribute(0, vertices.positions, 3);
    attribute(1, vertices.normals, 3);
    attribute(2, vertices.uvs, 2);
    // Unbound so that a later index buffer binding does not change this vertex array.
    glBindVertexArray(0);
    return geometries.emplace(geometry.get(), std::move(gpu)).first->second;
  }

  // Uploads on the first draw that uses the image. It binds the new texture but not a cached one,
  // so the caller binds the result in either case.
  GLuint texture(const std::shared_ptr<const Image>& image) {
    if (GpuTexture* found = cached(textures, image.get(), image)) return found->id;
    ++stats.uploads;
    GpuTexture gpu;
    gpu.owner = image;
    glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    // Rows follow each other without padding. A row three pixels wide is 12 bytes, which an
    // alignment of 8 would read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 (the image's top) becomes t = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image->pixels.data());
    stats.uploadedBytes += static_cast<std::int64_t>(image->pixels.size());
    // Declares level 0 to be the last. Without this a sampler that uses mipmaps would find the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return textures.emplace(image.get(), gpu).first->second.id;
  }

  // The visible nodes' lights: the ambient ones summed, the first omni and directional ones each
  // (a directional one with the world direction toward it).
  struct Lights {
    // Flat triples of r, g, b, laid out as glUniform3fv takes them.
    std::array<float, maxOmniLights * 3> omniColors{};
    std::array<float, 3> ambient{};
    int omniCount = 0;
    std::array<float, maxDirectionalLights * 3> directionalColors{};
    std::array<float, maxDirectionalLights * 3> directionalToward{};
    int directionalCount = 0;
  };

  // World transforms, inherited opacity and visibility; the lights.
  Lights resolveNodes(const RenderScene& scene) {
    scene.worldTransforms(world);
    const std::size_t count = scene.nodes().size();
    opacity.resize(count);
    hidden.resize(count);
    Lights lights;
    // One forward pass is enough because a parent stands before its children, so its values are
    // final when a child reads them.
    for (std::size_t i = 0; i < count; ++i) {
      const RenderNode& node = scene.nodes()[i];
      const auto parent = static_cast<std::size_t>(node.parent);
      // Opacity multiplies down the tree: a node at 0.5 under a parent at 0.5 is drawn at 0.25.
      opacity[i] = node.opacity * (node.parent < 0 ? 1.0f : opacity[parent]);
      // Hiding a node hides its whole subtree, and the lights in it go out as well.
      hidden[i] = node.hidden || (node.parent >= 0 && hidden[parent]);
      if (!node.light || hidden[i]) continue;
      const RenderLight& light = *node.light;
      // An intensity of 1000 gives the light's colour unchanged, 500 gives half of it.
      const auto scale = static_cast<float>(light.intensity / 1000.0);
      const std::array<float, 3> color{light.color.r * scale, light.color.g * scale,
                                       light.color.b * scale};
      if (light.kind == RenderLightKind::ambient) {
        for (int c = 0; c < 3; ++c) lights.ambient[c] += color[c];
      } else if (light.kind == RenderLightKind::directional) {
        // It shines along the node's -z axis: toward it is the +z axis.
        const Matrix4f& m = world[i];
        // Dividing by the axis length removes the node's scale, which would otherwise brighten or
        // dim the light.
        const float length = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
        // Directional lights past the fourth in scene order are ignored, and so is one whose z
        // axis has collapsed to zero length.
        if (lights.directionalCount >= maxDirectionalLights || !(length > 0)) continue;
        for (int c = 0; c < 3; ++c) {
          lights.directionalColors[lights.directionalCount * 3 + c] = color[c];
          lights.directionalToward[lights.directionalCount * 3 + c] = m[8 + c] / length;
        }
        ++lights.directionalCount;
      } else if (lights.omniCount < maxOmniLights) {
        // Just the colour is kept. An omni light's position has no effect: the shader adds it at
        // the same strength everywhere.
        for (int c = 0; c < 3; ++c) {
          lights.omniColors[lights.omniCount * 3 + c] = color[c];
        }
        ++lights.omniCount;
      }
    }
    return lights;
  }

  // The draw list: one entry per element with triangles, opaque before transparent, then by
  // rendering order, node and element.
  void collectDraws(const RenderScene& scene) {
    // Emptied before anything else, since the entries of the last frame may point to geometry that
    // has been released.
    draws.clear();
    const std::size_t count = scene.nodes().size();
    for (std::size_t i = 0; i < count; ++i) {
      const RenderNode& node = scene.nodes()[i];
      if (hidden[i] || !node.geometry || !node.geometry->sources) continue;
      const GpuGeometry& gpu = upload(node.geometry);
      for (std::uint32_t e = 0; e < gpu.elements.size(); ++e) {
        // An element with no material at its index is skipped, as are those left empty by the
        // upload.
        if (gpu.elements[e].count == 0 || e >= node.geometry->materials.size()) continue;
        const RenderMaterial& material = *node.geometry->materials[e];
        const float nodeOpacity = opacity[i];
        // Replacing materials count as opaque whatever their alpha. Others move to the second pass
        // when marked translucent or when the product falls below 1, so a solid material on a node
        // at 0.5 opacity is transparent. The texture's own alpha is not looked at, which is what
        // the translucent mark covers.
        const bool transparent = material.blend != RenderBlendMode::replace &&
                                 (material.translucent ||
                                  material.transparency * material.diffuse.a * nodeOpacity < 1.0f);
        draws.push_back({transparent ? 1 : 0, node.renderingOrder, static_cast<std::int32_t>(i), e,
                         nodeOpacity, &gpu});
      }
    }
    // Node and element together are unique, so no two entries tie and the order is the same in
    // each frame. Depth plays no part: overlapping transparent surfaces rely on their rendering
    // order.
    std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) {
      if (a.pass != b.pass) return a.pass < b.pass;
      if (a.order != b.order) return a.order < b.order;
      if (a.node != b.node) return a.node < b.node;
      return a.element < b.element;
    });
  }

  // The uniforms a program keeps for the whole frame.
  static void useProgram(const Program& program, const Matrix4f& viewProjection,
                         const Lights& lights) {
    // Uniform values belong to the program that is current, so this call must come before the ones
    // below.
    glUseProgram(program.id);
    glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, viewProjection.data());
    glUniform3fv(program.ambient, 1, lights.ambient.data());
    glUniform1i(program.lightCount, lights.omniCount);
    // The full array is sent each time; the shader stops at the count, so the zeros after it are
    // not read.
    glUniform3fv(program.lightColor, maxOmniLights, lights.omniColors.data());
    glUniform1i(program.directionalCount, lights.directionalCount);
    glUniform3fv(program.directionalColor, maxDirectionalLights, lights.directionalColors.data());
    glUniform3fv(program.directionalToward, maxDirectionalLights, lights.directionalToward.data());
    // The sampler uniform names texture unit 0, where setDrawUniforms binds both texture and
    // sampler.
    glUniform1i(program.texture, 0);
  }

  // One draw's uniforms: its node's transform and its material's colours and texture.
  void setDrawUniforms(const Program& program, const Draw& draw, const RenderMaterial& material) {
    const Matrix4f& model = world[static_cast<std::size_t>(draw.node)];
    glUniformMatrix4fv(program.model, 1, GL_FALSE, model.data());
    glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, normalMatrix(model).data());
    glUniformMatrix4fv(program.contents, 1, GL_FALSE, material.contentsTransform.data());
    glUniform1i(program.lit, material.lighting != RenderLightingModel::constant);
    glUniform1i(program.faceShading, material.faceShading);
    glUniform1i(program.hasNormals, draw.gpu->hasNormals);
    const std::optional<TexturePlanes>& planes = draw.gpu->elements[draw.element].planes;
    glUniform1i(program.planar, planes.has_value());
    // Each plane gives one coordinate as a dot product plus an offset: u = (1, 0, 0, 0.5) makes
    // 2.5 at x = 2.
    if (planes) {
      glUniform4fv(program.planeU, 1, planes->u.data());
      glUniform4fv(program.planeV, 1, planes->v.data());
    }
    glUniform4f(program.diffuse, material.diffuse.r, material.diffuse.g, material.diffuse.b,
                material.diffuse.a);
    glUniform4f(program.emission, material.emission.r, material.emission.g, material.emission.b,
                material.emission.a);
    // The shader multiplies colour and alpha alike by this, which keeps the result premultiplied.
    glUniform1f(program.opacity, material.transparency * draw.opacity);
    // Without a texture the one from an earlier draw stays bound, and the false flag keeps the
    // shader from reading it.
    const bool textured = material.diffuseTexture && !material.diffuseTexture->empty();
    glUniform1i(program.textured, textured);
    if (textured) {
      glBindTexture(GL_TEXTURE_2D, texture(material.diffuseTexture));
      glBindSampler(0, sampler(material));
    }
  }

  // A material's culling, depth and blending.
  static void setRasterState(const RenderMaterial& material) {
    // Both branches set the state outright, here and below, so nothing carries over from the draw
    // before.
    if (material.doubleSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (material.readsDepth) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(material.writesDepth ? GL_TRUE : GL_FALSE);
    if (material.blend == RenderBlendMode::replace) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      // The source factor is 1 because colours arrive already multiplied by alpha. Red at half
      // alpha is (0.5, 0, 0) and over white gives (1, 0.5, 0.5). Adding keeps the destination in
      // full.
      glBlendFunc(GL_ONE, material.blend == RenderBlendMode::add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
  }

  // Draws the draw list in order, switching programs only where the effect changes.
  void drawAll(const RenderScene& scene, const Matrix4f& viewProjection, const Lights& lights) {
    const Program* current = nullptr;
    for (const Draw& draw : draws) {
      const RenderNode& node = scene.nodes()[static_cast<std::size_t>(draw.node)];
      const RenderMaterial& material = *node.geometry->materials[draw.element];
      // The reference points into the fixed program array, so comparing addresses is enough to
      // tell whether the program changed.
      const Program& used = program(material.effect);
      if (current != &used) {
        current = &used;
        useProgram(used, viewProjection, lights);
      }
      setDrawUniforms(used, draw, material);
      setRasterState(material);
      const GpuElement& element = draw.gpu->elements[draw.element];
      // Brings back the index buffer and the attribute layout recorded at upload. The pointer
      // passed to the draw below is a byte offset into that buffer.
      glBindVertexArray(draw.gpu->vao);
      glDrawElements(GL_TRIANGLES, element.count, element.type,
                     reinterpret_cast<const void*>(element.offset));
      ++stats.drawCalls;
      stats.triangles += element.count / 3;
    }
  }
};

// The context must already be current. epoxy reports version 3.3 as 33, the least that the
// shaders' #version 330 accepts.
SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {
  if (epoxy_gl_version() < 33) throw Error("error.render.context");
}

// Defined here because Impl has to be a complete type where it is destroyed. Deleting it frees the
// OpenGL objects, so the context must still be current.
SceneRenderer::~SceneRenderer() = default;

// Counts since the start of the last render call, uploads included. The reference stays the same
// and the next render overwrites what it shows.
const RenderStats& SceneRenderer::lastFrame() const noexcept { return impl_->stats; }

// Frees the GPU copies whose scene objects are gone. The old draw list may still point to them, so
// it must not be drawn again before collectDraws rebuilds it.
void SceneRenderer::releaseUnused() {
  const auto prune = [](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (it->second.owner.expired()) {
        Impl::release(it->second);
        it = map.erase(it);
      } else {
        ++it;
      }
    }
  };
  // Geometries go before sources: a vertex array that still refers to a deleted buffer keeps its
  // storage alive.
  prune(impl_->geometries);
  prune(impl_->sources);
  prune(impl_->textures);
}

bool SceneRenderer::holdsGeometries() const noexcept {
  return !impl_->geometries.empty() || !impl_->sources.empty();
}

// Frees the buffers of all geometries, even those whose scene still exists; the next render
// uploads them again. Programs, samplers and textures stay.
void SceneRenderer::releaseGeometries() {
  // Asked before the maps are cleared, because afterwards the answer would be false.
  const bool held = holdsGeometries();
  for (auto& [key, gpu] : impl_->geometries) Impl::release(gpu);
  for (auto& [key, gpu] : impl_->sources) Impl::release(gpu);
  impl_->geometries.clear();
  impl_->sources.clear();
  // Its entries point into the geometry map that was just emptied.
  impl_->draws.clear();
  // The driver lets a deleted buffer go only when its own state no longer holds it, and it holds
  // the last draw's vertex buffers until another draw binds others: one draw of a single point
  // from no buffers, writing nothing, lets them go.
  const auto linked = std::find_if(impl_->programs.begin(), impl_->programs.end(),
                                   [](const Program& program) { return program.id != 0; });
  // With nothing freed, or no program linked and so nothing drawn yet, the draw below has no
  // purpose.
  if (!held || linked == impl_->programs.end()) return;
  GLuint empty = 0;
  glGenVertexArrays(1, &empty);
  glBindVertexArray(empty);
  glUseProgram(linked->id);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glDrawArrays(GL_POINTS, 0, 1);
  // The masks also limit glClear, so leaving them off would keep the next frame from clearing its
  // target.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &empty);
  glUseProgram(0);
  // Hands the deletions and the draw to the driver now, without waiting for a next frame that may
  // not come soon.
  glFlush();
}

void SceneRenderer::render(const RenderScene& scene, std::int32_t cameraNode,
                           const RenderViewport& viewport) {
  Impl& r = *impl_;
  // Reset before the early return below, so a frame that draws nothing reports zeros.
  r.stats = {};
  // A replaced scene's geometries go before the new ones are uploaded beside them: every
  // geometry keeps its buffers (and the driver its copy of them) until then, so a preview built
  // again and again held each build's buffers until its view was hidden.
  releaseUnused();
  glBindFramebuffer(GL_FRAMEBUFFER, viewport.framebuffer);
  glViewport(0, 0, viewport.width, viewport.height);
  const RenderColor& background = scene.background;
  // The background is premultiplied like the shader's output: white at half alpha clears to 0.5 in
  // all four channels.
  glClearColor(background.r * background.a, background.g * background.a,
               background.b * background.a, background.a);
  // glClear leaves the depth buffer alone while depth writes are off, and the last material drawn
  // may have turned them off.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Without a usable camera the picture is just the background. Node 0 is the root and does not
  // count as a camera, and an empty viewport would make the aspect ratio meaningless.
  if (cameraNode <= 0 || cameraNode >= scene.nodeCount() || !scene.node(cameraNode).camera ||
      viewport.width <= 0 || viewport.height <= 0) {
    return;
  }

  // Must run before collectDraws, which reads the opacity and visibility worked out here.
  const Impl::Lights lights = r.resolveNodes(scene);
  r.collectDraws(scene);

  const RenderCamera& camera = *scene.node(cameraNode).camera;
  // The view matrix undoes the camera node's world transform, so a camera under a moving parent
  // follows it. The node's hidden flag is not consulted.
  const Matrix4f view = inverted(r.world[static_cast<std::size_t>(cameraNode)]);
  const Matrix4f projection =
      perspectiveMatrix(camera.fieldOfViewDegrees,
                        double(viewport.width) / double(viewport.height), camera.zNear,
                        camera.zFar);
  const Matrix4f viewProjection = multiply(projection, view);

  glEnable(GL_DEPTH_TEST);
  // Equal depth passes, so a later draw on exactly the same surface shows over the earlier one.
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  // Textures are bound to the active unit during drawing, and the programs read unit 0.
  glActiveTexture(GL_TEXTURE0);
  r.drawAll(scene, viewProjection, lights);
  glBindVertexArray(0);
  // Turns depth writes on and blending off again, since the last material may have left them the
  // other way.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace Tessaria
