// The composed USD stage: the root layer with its sublayers, the references and payloads it
// reaches inside the model's folder or package, overs merged onto their definitions and the
// selected variants applied, as one tree of prims whose attributes and relationships hold the
// strongest opinions, with every path mapped into the stage's namespace.
//
// The USD stage: a subset of USD composition. Opinions about a prim run strongest first: its layer
// stack (root, then each sublayer followed by its own), the selected variants of those records with
// what their arcs bring, then each reference or payload in order, the same again for the referenced
// prim. Variant selections are the strongest outside variants. Attributes and relationships resolve
// by name to the strongest value, connection list, interpolation and target list (no list-op
// merging across layers); "None" blocks weaker values. A prim needs a def (or a referenced def) to
// exist; class prims, only-over prims and active = false prims are skipped with their subtrees;
// children keep the order their names first appear from the weakest opinion up. Paths of a
// referenced prim are mapped into the stage, targets outside it dropped. Asset paths resolve
// against their layer's folder and are not followed when absolute, with a scheme or drive, package-
// relative, with "..", "\" or a control character; missing, malformed and refused layers, missing
// targets and cycles (also a reference to an ancestor) leave the arc out, logged once. Inherits,
// specializes, layer offsets, bindMaterialAs, visibility and purpose are not read. Budgets
// (StageLimits, ResourceLimit): 64 layer files tried, references 16 deep, prims 128 deep, 1,000,000
// prims, 16,384 opinions of one prim, 64 M units of merge work, and 16 M points and 64 M face-
// vertex indices of meshes over the stage (instances count each time). A USDZ package is read
// through BoundedImportZIP under ImportArchiveBudget::standard; its first .usda/.usdc/.usd entry is
// the root; a damaged archive is a MalformedLayer, a passed archive budget a ResourceLimit.
// tests/fixtures/usd/model.usdz is written by make_usdz.py with entries aligned on 64 bytes (which
// outside readers require); the reader does not require it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/usd/usd_layer.hpp"
#include "importers/scene_model/scene_model.hpp"

namespace Tessaria::USD {

// The budgets of one stage; a passed budget throws GLTFPackageResources::ResourceLimit.
struct StageLimits {
  // Distinct layer files read (the root, sublayers and referenced layers).
  std::int64_t maxLayers = 64;
  // References and payloads followed one inside the other.
  std::int64_t maxReferenceDepth = 16;
  // Nesting of composed prims; the root prims are at depth 1.
  std::int64_t maxPrimDepth = 128;
  // Composed prims, skipped ones included.
  std::int64_t maxPrims = 1'000'000;
  // Records (and selected variants) that give opinions about one prim, over all its arcs.
  std::int64_t maxPrimOpinions = 16'384;
  // Opinions merged over the whole stage, each counting one plus its attributes, relationships
  // and children, and references and payloads tried, each counting one: bounds the work of
  // layers referenced many times over.
  std::int64_t maxCompositionWork = 64'000'000;
  // Mesh points and face-vertex indices turned into geometry, over all meshes of the stage.
  std::int64_t maxPoints = 16'000'000;
  std::int64_t maxFaceVertexIndices = 64'000'000;
  // The budgets of every layer read.
  LayerLimits layer;
};

// Where a stage's layers and textures come from: a model's folder or a USDZ package. Files are
// named by their path below the folder or package root, pieces joined by "/" ("model.usda",
// "parts/wheel.usdc").
class StageFiles {
 public:
  virtual ~StageFiles() = default;

  // The name of the root layer.
  virtual std::string rootLayer() const = 0;
  // The layer of that name, read and parsed; none when no such file exists. Throws
  // MalformedLayer, GLTFPackageResources::ResourceLimit, the errors of reading files and
  // CancellationError.
  virtual std::optional<Layer> readLayer(const std::string& name, const LayerLimits& limits) = 0;
  // What a material property holds for the texture file of that name: a URL, or nothing when
  // the file is missing or cannot be named.
  virtual PlatformScene::Contents texture(const std::string& name) = 0;
};

// The file an asset path written in layer `fromLayer` names: resolved against that layer's
// folder. None for an empty path, an absolute one, one with a scheme or drive (":" in its first
// piece), a package-relative one ("[...]"), one with a ".." piece, a "\" or a control character.
std::optional<std::string> resolveAssetPath(std::string_view fromLayer, std::string_view assetPath);

// Parses layer bytes by the name's extension: "usda" text, "usdc" crate, "usd" either (crate
// when the bytes start with the crate magic). Throws MalformedLayer for another extension and the
// errors of the readers.
Layer parseLayer(std::string_view name, std::span<const std::uint8_t> bytes,
                 const LayerLimits& limits);

// The numbers of a value: one for a scalar (bool, integer, float), all of a tuple or list; none
// for anything else.
std::vector<double> numberList(const Value* value);
// A scalar number, or the one number of a one-element list.
std::optional<double> scalarNumber(const Value* value) noexcept;
// The text of a token or a string value, or null.
const std::string* textOf(const Value* value) noexcept;

struct StageAttribute {
  std::string_view name;
  // The strongest record of the attribute (its type name and variability).
  const Attribute* record = nullptr;
  // The strongest value; null when none is authored or the strongest is blocked.
  const Value* value = nullptr;
  // The layer that holds that value, for resolving asset paths.
  std::string_view valueLayer;
  // The strongest connections, as stage paths ("/Looks/Red/Texture.outputs:rgb").
  std::vector<std::string> connections;
  // The strongest authored "interpolation" (empty when none) and "elementSize".
  std::string_view interpolation;
  std::int64_t elementSize = 1;
};

struct StageRelationship {
  std::string_view name;
  // The strongest targets, as stage paths; targets that cannot be mapped into the stage dropped.
  std::vector<std::string> targets;
};

// A defined, active prim that is no class (nor below one).
struct StagePrim {
  std::string name;
  std::string path;
  std::string typeName;
  std::vector<StageAttribute> attributes;
  std::vector<StageRelationship> relationships;
  std::vector<StagePrim> children;

  const StageAttribute* attribute(std::string_view attributeName) const noexcept;
  const StageRelationship* relationship(std::string_view relationshipName) const noexcept;
};

class Stage {
 public:
  Stage() = default;
  Stage(Stage&&) noexcept = default;
  Stage& operator=(Stage&&) noexcept = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  const std::vector<StagePrim>& rootPrims() const noexcept { return rootPrims_; }
  // The prim at a stage path ("/World/Mesh"), or null.
  const StagePrim* prim(std::string_view path) const;
  // The root layer's "upAxis" (empty when not given) and "metersPerUnit".
  const std::string& upAxis() const noexcept { return upAxis_; }
  std::optional<double> metersPerUnit() const noexcept { return metersPerUnit_; }
  // Names of the layers read, the root first.
  std::vector<std::string> layerNames() const;

 private:
  friend class StageComposer;

  // The layers the prims point into; a deque, so that adding one moves none.
  std::unique_ptr<std::deque<std::pair<std::string, Layer>>> layers_ =
      std::make_unique<std::deque<std::pair<std::string, Layer>>>();
  std::vector<StagePrim> rootPrims_;
  std::unordered_map<std::string_view, const StagePrim*> primsByPath_;
  std::string upAxis_;
  std::optional<double> metersPerUnit_;
};

// Composes the stage of `files`' root layer. Throws what StageFiles::readLayer throws for the
// root layer (MalformedLayer when there is none), GLTFPackageResources::ResourceLimit when a
// budget of `limits` is passed and CancellationError. A sublayer or reference whose file is
// missing or malformed, refused by resolveAssetPath, part of a cycle, or whose target prim does
// not exist is ignored (logged once).
Stage composeStage(StageFiles& files, const StageLimits& limits = {});

}  // namespace Tessaria::USD
