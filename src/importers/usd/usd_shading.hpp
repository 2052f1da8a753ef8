// Materials of a composed stage: a Material prim's surface shader (UsdPreviewSurface) read into
// the scene model's material properties, with its textures (UsdUVTexture) named by URL, their
// wrap modes, texture-coordinate sets (UsdPrimvarReader_float2) and transforms
// (UsdTransform2d).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "importers/usd/usd_stage.hpp"

namespace Tessaria::USD {

// The material a prim binds itself: the first target of "material:binding", else of
// "material:binding:preview", else of "material:binding:full"; none without one.
std::optional<std::string_view> materialBinding(const StagePrim& prim) noexcept;

class MaterialLibrary {
 public:
  MaterialLibrary(const Stage& stage, StageFiles& files) : stage_(stage), files_(files) {}

  // The material of the Material prim at `path`, made on first use, so that every binding of one
  // prim gives one object; null when no Material prim is there. A material without a preview
  // surface has no contents.
  std::shared_ptr<const PlatformScene::Material> material(std::string_view path);
  // One material without contents, for faces that no binding reaches on a mesh whose other
  // faces have a material.
  std::shared_ptr<const PlatformScene::Material> unbound();

  // The texture-coordinate primvars that the materials made so far read, by name: the sets of
  // diffuse textures first, in the order they were met, then the others; "st" when none reads
  // any. A mesh gives one texture-coordinate source per name, in this order, and every property
  // of those materials gets the position of its set's name as its mapping channel.
  const std::vector<std::string>& texcoordNames();

 private:
  // A property whose image reads the named texture-coordinate set.
  struct ChannelUse {
    PlatformScene::MaterialProperty* property = nullptr;
    std::string texcoordName;
    bool diffuse = false;
  };

  // Reads one material's shaders; defined with the library.
  struct SurfaceReader;

  const Stage& stage_;
  StageFiles& files_;
  std::unordered_map<std::string, std::shared_ptr<PlatformScene::Material>> byPath_;
  std::shared_ptr<PlatformScene::Material> unbound_;
  std::vector<ChannelUse> channelUses_;
  std::vector<std::string> texcoordNames_;
};

}  // namespace Tessaria::USD
