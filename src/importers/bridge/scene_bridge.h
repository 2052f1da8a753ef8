/* The import bridge: plain C functions that import a whole scene file (Collada, 3DS, Blender)
 * from a memory buffer into an opaque handle and hand its meshes, vertices, triangles and
 * materials out as fixed-layout records. Nothing crosses the interface but these records, counts
 * and flags: no exception, no error text. The bridge never opens a file. */
#ifndef TESSARIA_IMPORTERS_BRIDGE_SCENE_BRIDGE_H
#define TESSARIA_IMPORTERS_BRIDGE_SCENE_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SceneBridgeHandle SceneBridgeHandle;
/* A mesh of a handle's scene; valid until the handle is released. */
typedef struct SceneBridgeMesh SceneBridgeMesh;

/* 40 bytes, 32-bit floats without gaps: position, texture coordinates of set 0 (0, 0, 0 without
 * them), vertex colour of set 0 (1, 1, 1, 1 without them). */
typedef struct SceneBridgeVertex {
  float x, y, z;
  float u, v, w;
  float r, g, b, a;
} SceneBridgeVertex;

/* 1,056 bytes: diffuse colour (1, 1, 1, 1 by default); the first diffuse texture's path,
 * NUL-terminated, at most 1,023 bytes; the embedded texture of that path when the scene holds
 * one: its data (owned by the handle), its width word (for a compressed image file: its byte
 * count) and its height word (0 for a compressed image file). */
typedef struct SceneBridgeMaterial {
  float r, g, b, a;
  char path[1024];
  const void* textureData;
  uint32_t textureWidth;
  uint32_t textureHeight;
} SceneBridgeMaterial;

/* Imports `length` bytes; `hint` is the file's lower-case extension ("dae", "3ds", "blend"; "abc"
 * reads Alembic archives). The buffer is needed only during the call. Null when the bytes cannot
 * be imported or the scene holds no mesh; release a handle exactly once. */
SceneBridgeHandle* sceneBridgeOpen(const void* bytes, uint64_t length, const char* hint);
/* Frees the handle and everything it handed out; null is ignored. */
void sceneBridgeRelease(SceneBridgeHandle* handle);

/* The accessors trust their indices: the caller keeps them below the counts reported. */
uint32_t sceneBridgeMeshCount(const SceneBridgeHandle* handle);
/* Null when the scene holds a null entry. */
const SceneBridgeMesh* sceneBridgeMesh(const SceneBridgeHandle* handle, uint32_t index);
uint32_t sceneBridgeVertexCount(const SceneBridgeMesh* mesh);
/* Triangles and other polygons alike. */
uint32_t sceneBridgeFaceCount(const SceneBridgeMesh* mesh);
uint32_t sceneBridgeMaterialIndex(const SceneBridgeMesh* mesh);
/* 1 when the mesh has texture-coordinate set 0 and at least one vertex, else 0. */
int32_t sceneBridgeHasTexCoords(const SceneBridgeMesh* mesh);
/* 1 when the mesh has vertex-colour set 0 and at least one vertex, else 0. */
int32_t sceneBridgeHasColors(const SceneBridgeMesh* mesh);
SceneBridgeVertex sceneBridgeVertex(const SceneBridgeMesh* mesh, uint32_t index);
/* 1 and the three corner indices when the face is a triangle, else 0 and nothing written. */
int32_t sceneBridgeFace(const SceneBridgeMesh* mesh, uint32_t index, uint32_t corners[3]);
/* The defaults for an index at or beyond the scene's material count. */
SceneBridgeMaterial sceneBridgeMaterial(const SceneBridgeHandle* handle, uint32_t index);
/* The material's name, NUL-terminated, in `out` (cut to `capacity` - 1 bytes); its length written.
 * Empty for an index at or beyond the scene's material count and for a material without a name;
 * nothing written for a capacity of 0. */
uint32_t sceneBridgeMaterialName(const SceneBridgeHandle* handle, uint32_t index, char* out, uint32_t capacity);

#ifdef __cplusplus
}

static_assert(sizeof(SceneBridgeVertex) == 40);
static_assert(offsetof(SceneBridgeVertex, u) == 12);
static_assert(offsetof(SceneBridgeVertex, r) == 24);
static_assert(sizeof(SceneBridgeMaterial) == 1056);
static_assert(offsetof(SceneBridgeMaterial, path) == 16);
static_assert(offsetof(SceneBridgeMaterial, textureData) == 1040);
static_assert(offsetof(SceneBridgeMaterial, textureWidth) == 1048);
static_assert(offsetof(SceneBridgeMaterial, textureHeight) == 1052);
#endif

#endif
