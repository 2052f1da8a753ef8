/*
 * Builds the platform scene from a composed stage in two walks over the prim tree. The first walk
 * makes each bound material, which also collects the texture-coordinate names that textures read;
 * the second makes the nodes depth first, handing the world matrix and the inherited binding down
 * to the children. One material library, one name list and one mesh budget serve the whole stage.
 * The overload taking a path only chooses a file source by extension and then joins the same
 * route.
 */
#include "importers/usd/usd_scene_reader.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "core/ascii.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/usd/usd_mesh.hpp"
#include "importers/usd/usd_shading.hpp"
#include "importers/usd/usd_stage_files.hpp"
#include "importers/usd/usd_stage_transform.hpp"
#include "importers/usd/usdz_package.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::USD {
namespace {

// Prims that describe shading or parts of a mesh rather than a place in the scene.
bool isNode(const StagePrim& prim) {
  return prim.typeName != "Material" && prim.typeName != "Shader" && prim.typeName != "NodeGraph" &&
         prim.typeName != "GeomSubset";
}

// From the stage's space to metres with y up.
Matrix4d stageCorrection(const Stage& stage) {
  std::optional<double> metersPerUnit = stage.metersPerUnit();
  // A unit that is missing, zero, negative, infinite or not a number counts as centimetres, since
  // it would otherwise collapse, mirror or spoil the whole scene.
  if (!metersPerUnit || !std::isfinite(*metersPerUnit) || !(*metersPerUnit > 0)) {
    metersPerUnit = 0.01;
  }
  Matrix4d m = identityMatrix4d;
  m[0] = m[5] = m[10] = *metersPerUnit;
  if (stage.upAxis() == "Z") {
    // A quarter turn about x, taking +z to +y: (x, y, z) → (x, z, −y).
    Matrix4d turn{};
    turn[0] = 1;
    turn[6] = -1;
    turn[9] = 1;
    turn[15] = 1;
    m = multiply(m, turn);
  }
  return m;
}

class SceneBuilder {
 public:
  SceneBuilder(const Stage& stage, StageFiles& files, const StageLimits& limits)
      : stage_(stage),
        library_(stage, files),
        budget_{limits.maxPoints, limits.maxFaceVertexIndices} {}

  PlatformScene::Scene build() {
    // Every bound material is made before the first mesh, so that the texture-coordinate sets
    // all materials read are known when the meshes' sources are laid out.
    for (const StagePrim& prim : stage_.rootPrims()) bindMaterials(prim, std::nullopt);
    // Also writes the mapping channel into every texture property met so far, so it has to run
    // after the binding walk and before node() lays out a mesh.
    texcoordNames_ = library_.texcoordNames();
    PlatformScene::Scene scene;
    // Only the root node carries the axis and unit correction. The world matrices in node() start
    // from the identity and stay in the stage's own space.
    scene.rootNode.transform = narrowed(stageCorrection(stage_));
    for (const StagePrim& prim : stage_.rootPrims()) {
      if (isNode(prim)) {
        scene.rootNode.children.push_back(node(prim, identityMatrix4d, std::nullopt));
      }
    }
    return scene;
  }

 private:
  using Binding = std::optional<std::string_view>;

  std::shared_ptr<const PlatformScene::Material> material(Binding binding) {
    return binding ? library_.material(*binding) : nullptr;
  }

  // Called in both walks: bindMaterials() drops the result and wants only the materials it makes
  // in the library, while node() passes it to the mesh.
  MeshMaterials meshMaterials(const StagePrim& mesh, Binding binding) {
    MeshMaterials materials;
    materials.mesh = material(binding);
    for (const StagePrim& child : mesh.children) {
      if (!isMaterialSubset(child)) continue;
      const Binding own = materialBinding(child);
      materials.subsets.emplace_back(&child, material(own ? own : binding));
    }
    materials.unbound = library_.unbound();
    return materials;
  }

  // Recursion bounded by the stage's prim depth budget, as in node().
  void bindMaterials(const StagePrim& prim, Binding inherited) {
    if (!isNode(prim)) return;
    const Binding own = materialBinding(prim);
    const Binding binding = own ? own : inherited;
    if (prim.typeName == "Mesh") meshMaterials(prim, binding);
    for (const StagePrim& child : prim.children) bindMaterials(child, binding);
  }

  PlatformScene::Node node(const StagePrim& prim, const Matrix4d& parentWorld, Binding inherited) {
    checkCancellation();
    PlatformScene::Node node;
    node.name = prim.name;
    const PrimTransform transform = primTransform(prim);
    Matrix4d local = transform.local;
    // A reset prim is placed in stage space, yet nodes nest, so the parent's world is undone. With
    // a parent of translation 5 and scale 2 along x and an own translation of 1, the local
    // translation becomes (1 − 5) / 2 = −2, and the world one 5 + 2 · −2 = 1. A parent without an
    // inverse, such as one scaled to 0, leaves local as it is.
    if (transform.resetsXformStack) {
      if (const std::optional<Matrix4d> undo = inverse(parentWorld)) {
        local = multiply(*undo, transform.local);
      }
    }
    const Matrix4d world = multiply(parentWorld, local);
    node.transform = narrowed(local);
    const Binding own = materialBinding(prim);
    const Binding binding = own ? own : inherited;
    if (prim.typeName == "Mesh") {
      node.geometry = meshGeometry(prim, meshMaterials(prim, binding), texcoordNames_, budget_);
    }
    for (const StagePrim& child : prim.children) {
      if (isNode(child)) node.children.push_back(this->node(child, world, binding));
    }
    return node;
  }

  const Stage& stage_;
  MaterialLibrary library_;
  MeshBudget budget_;
  std::vector<std::string> texcoordNames_;
};

}  // namespace

PlatformScene::Scene stageScene(const Stage& stage, StageFiles& files, const StageLimits& limits) {
  return SceneBuilder(stage, files, limits).build();
}

PlatformScene::Scene readUSDScene(StageFiles& files, const StageLimits& limits) {
  const Stage stage = composeStage(files, limits);
  return stageScene(stage, files, limits);
}

PlatformScene::Scene readUSDScene(const std::filesystem::path& url) {
  const std::string extension = lowerExtension(url);
  const StageLimits limits;
  if (extension == "usdz") {
    PackageStageFiles files(USDZPackage::open(url));
    return readUSDScene(files, limits);
  }
  if (extension == "usd" || extension == "usda" || extension == "usdc") {
    FolderStageFiles files(url);
    return readUSDScene(files, limits);
  }
  // Reached before a file source is made, so the extension alone decides.
  throw MalformedLayer("not a USD file extension");
}

}  // namespace Tessaria::USD
