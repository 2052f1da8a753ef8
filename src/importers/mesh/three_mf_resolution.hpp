// The walk from the build items of a 3MF root part through objects and components, across parts,
// into triangle records: the part cache, the objects on the path, the resolution budget and the
// triangle cap of one import.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importers/mesh/three_mf_loader.hpp"

namespace Tessaria::ThreeMFLoader {

// A model part as the model layer reads it: the element tree without the "vertex" children of
// "vertices" and the "triangle" children of "triangles" elements, which are read while expat
// streams them into lists kept by the node of their parent. A list is `complete` when each of its
// elements had what the mesh reader needs (finite x, y and z; integer v1, v2 and v3 of at least
// 0); its indices are checked against the vertices only when a mesh uses it.
struct PartTree {
  struct VertexList {
    std::vector<Vec3f> points;
    bool complete = true;
  };
  struct TriangleList {
    std::vector<Triangle> triangles;
    bool complete = true;
  };

  XMLNodeStore tree;
  std::unordered_map<std::uint32_t, VertexList> vertices;
  std::unordered_map<std::uint32_t, TriangleList> triangles;
};

// parseXMLTree's tree, with the mesh elements streamed into lists; the same errors and element
// budget (streamed elements count as nodes). With `scanRuns`, the plain runs of "vertex" and
// "triangle" elements are read by a scanner of the reader's own in expat's place, with the same
// result (it gives a run it does not know back to expat whole); without, expat reads everything.
PartTree parsePartTree(std::string_view bytes, bool scanRuns = true);

class Resolution {
 public:
  // Reads and parses the part at a normalised path (root: whether it is the root part); throws
  // missingReference for a path the package does not hold.
  using PartReader = std::function<ModelDocument(const std::string& path, bool root)>;

  Resolution(std::string rootPath, PartReader readPart)
      : rootPath_(std::move(rootPath)), readPart_(std::move(readPart)) {}

  // Resolves the root part's build items, or every object not of type "other" when it has none.
  std::vector<GLBLoader::PrimitiveSoup> resolveRoot();

 private:
  const ModelDocument& part(const std::string& path);
  void resolve(const ObjectReference& reference, const std::string& current,
               const Matrix4f& parent);

  std::string rootPath_;
  PartReader readPart_;
  std::map<std::string, ModelDocument> parts_;
  std::set<std::pair<std::string, std::int64_t>> onPath_;
  std::int64_t budget_ = maxResolutions;
  std::vector<GLBLoader::PrimitiveSoup> output_;
  // The triangles in output_, against maxTriangles.
  std::size_t triangles_ = 0;
};

}  // namespace Tessaria::ThreeMFLoader
