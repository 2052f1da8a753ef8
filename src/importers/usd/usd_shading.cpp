/*
 * Turns the preview-surface network of a Material prim into a material of the scene model.
 * MaterialLibrary makes a material when its path is first asked for and keeps it; a SurfaceReader
 * follows each input's connections to a value or a texture and fills in the properties. Each
 * texture read also notes which property it went to and which coordinate set it reads.
 * texcoordNames() later makes one list from these notes and writes the channels back, so a
 * material's channels are settled only once it has been called after that material was made.
 */
#include "importers/usd/usd_shading.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "importers/usd/usd_stage_transform.hpp"
#include "platform/log.hpp"

namespace Tessaria::USD {
namespace {

// Connections followed through material and node-graph interfaces before giving up.
constexpr int maxConnectionHops = 16;
// Texture-coordinate transforms followed one inside the other.
constexpr int maxTransformHops = 8;

using PlatformScene::Color;
using PlatformScene::Contents;
using PlatformScene::MaterialProperty;
using PlatformScene::Number;
using PlatformScene::WrapMode;

// A shader output that an input is connected to.
struct ShaderOutput {
  const StagePrim* shader = nullptr;
  std::string_view output;
};

// What an input resolves to: an attribute holding its value (possibly none), or a shader
// output.
using Resolved = std::variant<std::monostate, const StageAttribute*, ShaderOutput>;

std::string_view shaderId(const StagePrim& shader) {
  const StageAttribute* id = shader.attribute("info:id");
  const std::string* text = id != nullptr ? textOf(id->value) : nullptr;
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

Color rgb(double r, double g, double b) { return Color{Color::Space::rgb, {r, g, b, 1.0}}; }

std::optional<Color> colorValue(const StageAttribute* attribute) {
  const std::vector<double> v = numberList(attribute != nullptr ? attribute->value : nullptr);
  if (v.size() < 3) return std::nullopt;
  return rgb(v[0], v[1], v[2]);
}

WrapMode wrapMode(const std::string* token) {
  // Anything but the three known words repeats, a missing token included.
  if (token == nullptr) return WrapMode::repeat;
  if (*token == "clamp") return WrapMode::clamp;
  if (*token == "mirror") return WrapMode::mirror;
  if (*token == "black") return WrapMode::clampToBorder;
  return WrapMode::repeat;
}

// (u, v) → (u, 1 − v): between USD's texture coordinates, which count v upwards, and the scene
// model's, which count it downwards. Its own inverse.
Matrix4d flipV() {
  Matrix4d m = identityMatrix4d;
  m[5] = -1;
  m[13] = 1;
  return m;
}

// UsdTransform2d: scale, then rotate (degrees, counter-clockwise), then translate.
Matrix4d transform2d(const std::vector<double>& scale, std::optional<double> rotation,
                     const std::vector<double>& translation) {
  // Each step multiplies from the left and so acts after those already in `m`. With scale 2,
  // rotation 90 and translation (1, 0), the point (1, 0) goes to (2, 0), (0, 2) and (1, 2). A
  // scale or translation with fewer than two numbers is skipped.
  Matrix4d m = identityMatrix4d;
  if (scale.size() >= 2) {
    m[0] = scale[0];
    m[5] = scale[1];
  }
  if (rotation && *rotation != 0) {
    const double radians = *rotation * std::numbers::pi / 180.0;
    Matrix4d r = identityMatrix4d;
    r[0] = std::cos(radians);
    r[1] = std::sin(radians);
    r[4] = -std::sin(radians);
    r[5] = std::cos(radians);
    m = multiply(r, m);
  }
  if (translation.size() >= 2) {
    Matrix4d t = identityMatrix4d;
    t[12] = translation[0];
    t[13] = translation[1];
    m = multiply(t, m);
  }
  return m;
}

}  // namespace

// Goes through the names in order of preference. A relationship without targets does not end the
// search, and only the first target counts. The view points into the stage.
std::optional<std::string_view> materialBinding(const StagePrim& prim) noexcept {
  for (const std::string_view name :
       {"material:binding", "material:binding:preview", "material:binding:full"}) {
    const StageRelationship* binding = prim.relationship(name);
    if (binding != nullptr && !binding->targets.empty()) return binding->targets.front();
  }
  return std::nullopt;
}

// Fills in one material. The methods are const, yet they write through both references: to the
// material and to the library's notes of coordinate use.
struct MaterialLibrary::SurfaceReader {
  MaterialLibrary& library;
  PlatformScene::Material& material;

  // Follows an input's connections through interface inputs and node-graph outputs to the
  // attribute that gives its value or the shader output that makes it.
  Resolved resolve(const StagePrim& prim, std::string_view inputName) const {
    const StageAttribute* attribute = prim.attribute(inputName);
    for (int hop = 0; attribute != nullptr && hop <= maxConnectionHops; ++hop) {
      if (attribute->connections.empty()) return attribute;
      const std::string& target = attribute->connections.front();
      // The dot is looked for after the last slash: "/Looks/Wood/Tex.outputs:rgb" splits into the
      // prim "/Looks/Wood/Tex" and the property "outputs:rgb". A target without a dot, or naming
      // no prim, falls back to the attribute that holds the connection.
      const std::size_t dot = target.find('.', target.rfind('/') + 1);
      if (dot == std::string::npos) return attribute;
      const StagePrim* source = library.stage_.prim(std::string_view(target).substr(0, dot));
      if (source == nullptr) return attribute;
      const std::string_view property = std::string_view(target).substr(dot + 1);
      if (source->typeName == "Shader" && property.starts_with("outputs:")) {
        return ShaderOutput{source, property};
      }
      // Material inputs and node-graph outputs only pass a value on, so the search goes on from
      // there. If the property does not exist the loop ends without a result; a circle of
      // connections ends at the hop limit in the same way.
      attribute = source->attribute(property);
    }
    return std::monostate{};
  }

  const StageAttribute* valueAttribute(const StagePrim& prim, std::string_view inputName) const {
    const Resolved resolved = resolve(prim, inputName);
    const auto* attribute = std::get_if<const StageAttribute*>(&resolved);
    return attribute != nullptr ? *attribute : nullptr;
  }

  const Value* value(const StagePrim& prim, std::string_view inputName) const {
    const StageAttribute* attribute = valueAttribute(prim, inputName);
    return attribute != nullptr ? attribute->value : nullptr;
  }

  // The texture file named by a UsdUVTexture's "inputs:file".
  Contents textureFile(const StagePrim& texture) const {
    const StageAttribute* file = valueAttribute(texture, "inputs:file");
    const auto* asset =
        file != nullptr && file->value != nullptr ? std::get_if<AssetPath>(file->value) : nullptr;
    if (asset == nullptr) return std::monostate{};
    // The path is resolved against the layer that gave the value, which need not be the root
    // layer; this is why the attribute is needed here and not just its value.
    const std::optional<std::string> name = resolveAssetPath(file->valueLayer, asset->path);
    if (!name) {
      logOnce(LogLevel::warning, "usd.stage.refusedTexture",
              "USD: a texture path leaving the model's folder or package was not followed");
      return std::monostate{};
    }
    return library.files_.texture(*name);
  }

  // The texture-coordinate set and transform of a UsdUVTexture's "inputs:st".
  void textureCoordinates(const StagePrim& texture, MaterialProperty& property,
                          bool diffuse) const {
    Matrix4d transform = identityMatrix4d;
    std::string name = "st";
    Resolved source = resolve(texture, "inputs:st");
    for (int hop = 0; hop <= maxTransformHops; ++hop) {
      const auto* output = std::get_if<ShaderOutput>(&source);
      if (output == nullptr) break;
      const std::string_view id = shaderId(*output->shader);
      if (id == "UsdPrimvarReader_float2") {
        if (const std::string* varname = textOf(value(*output->shader, "inputs:varname"))) {
          if (!varname->empty()) name = *varname;
        }
        break;
      }
      if (id != "UsdTransform2d") break;
      const StagePrim& node = *output->shader;
      // The walk goes from the texture back towards the reader, so each transform found acts
      // before the ones already gathered and is multiplied on the right. For texture ← A ← B ←
      // reader the result is A · B, which applies B first.
      transform = multiply(transform, transform2d(numberList(value(node, "inputs:scale")),
                                                  scalarNumber(value(node, "inputs:rotation")),
                                                  numberList(value(node, "inputs:translation"))));
      source = resolve(node, "inputs:in");
    }
    // The authored transform expects v counted upwards, so coordinates are flipped, transformed
    // and flipped back. A translation of 0.25 in v takes the scene's v of 0.5 to 0.5, 0.75 and
    // then 0.25.
    property.contentsTransform = narrowed(multiply(flipV(), multiply(transform, flipV())));
    // The address of the property is kept until texcoordNames() writes through it, so the material
    // must stay alive and in place; byPath_ keeps it alive.
    library.channelUses_.push_back(ChannelUse{&property, std::move(name), diffuse});
  }

  // A UsdUVTexture as the contents of a property.
  void textureProperty(const StagePrim& texture, MaterialProperty& property, bool diffuse) const {
    property.contents = textureFile(texture);
    property.wrapS = wrapMode(textOf(value(texture, "inputs:wrapS")));
    property.wrapT = wrapMode(textOf(value(texture, "inputs:wrapT")));
    // Comes before the early returns below, so the coordinate set is noted even when a constant
    // colour replaces the image.
    textureCoordinates(texture, property, diffuse);
    const std::vector<double> scale = numberList(value(texture, "inputs:scale"));
    const std::vector<double> bias = numberList(value(texture, "inputs:bias"));
    const bool plainScale =
        scale.size() < 4 || (scale[0] == 1 && scale[1] == 1 && scale[2] == 1 && scale[3] == 1);
    const bool plainBias =
        bias.size() < 4 || (bias[0] == 0 && bias[1] == 0 && bias[2] == 0 && bias[3] == 0);
    if (plainScale && plainBias) return;
    // A texture scaled to nothing gives its bias everywhere: a constant colour, which the
    // material can hold. Other scales and biases of images are left out.
    if (diffuse && scale.size() >= 3 && scale[0] == 0 && scale[1] == 0 && scale[2] == 0) {
      // A bias of (0.2, 0.4, 0.6, 1) becomes the opaque colour (0.2, 0.4, 0.6); without a bias the
      // result is black.
      property.contents = rgb(bias.size() >= 3 ? bias[0] : 0, bias.size() >= 3 ? bias[1] : 0,
                              bias.size() >= 3 ? bias[2] : 0);
      return;
    }
    logOnce(LogLevel::info, "usd.stage.textureScale",
            "USD: the scale and bias of a texture were left out");
  }

  // A colour input: a texture, a colour value, or `fallback` when none is authored.
  void colorInput(const StagePrim& surface, std::string_view input, MaterialProperty& property,
                  std::optional<Color> fallback, bool diffuse = false) const {
    const Resolved resolved = resolve(surface, input);
    if (const auto* output = std::get_if<ShaderOutput>(&resolved)) {
      if (shaderId(*output->shader) == "UsdUVTexture") {
        textureProperty(*output->shader, property, diffuse);
      }
      // An input fed by some other shader leaves the property as it was; the fallback is only for
      // inputs without a shader.
      return;
    }
    const auto* attribute = std::get_if<const StageAttribute*>(&resolved);
    if (std::optional<Color> color = colorValue(attribute != nullptr ? *attribute : nullptr)) {
      property.contents = std::move(*color);
    } else if (fallback) {
      property.contents = std::move(*fallback);
    }
  }

  // A scalar input: a texture, or the number when `asNumber`; returns the number.
  std::optional<double> scalarInput(const StagePrim& surface, std::string_view input,
                                    MaterialProperty& property, bool asNumber) const {
    const Resolved resolved = resolve(surface, input);
    if (const auto* output = std::get_if<ShaderOutput>(&resolved)) {
      if (shaderId(*output->shader) == "UsdUVTexture") {
        textureProperty(*output->shader, property, false);
      }
      return std::nullopt;
    }
    const auto* attribute = std::get_if<const StageAttribute*>(&resolved);
    const std::optional<double> number =
        scalarNumber(attribute != nullptr && *attribute != nullptr ? (*attribute)->value : nullptr);
    if (number && asNumber) property.contents = Number{*number};
    return number;
  }

  // The UsdPreviewSurface that the material's "outputs:surface" comes from, or null.
  const StagePrim* previewSurface(const StagePrim& materialPrim) const {
    const Resolved resolved = resolve(materialPrim, "outputs:surface");
    const auto* output = std::get_if<ShaderOutput>(&resolved);
    if (output == nullptr || shaderId(*output->shader) != "UsdPreviewSurface") return nullptr;
    return output->shader;
  }

  void read(const StagePrim& materialPrim) const {
    const StagePrim* surface = previewSurface(materialPrim);
    // Without a preview surface the material keeps its name and the scene model's defaults.
    if (surface == nullptr) return;
    // USD's fallback diffuse colour of a preview surface.
    colorInput(*surface, "inputs:diffuseColor", material.diffuse, rgb(0.18, 0.18, 0.18), true);
    colorInput(*surface, "inputs:emissiveColor", material.emission, std::nullopt);
    const std::optional<double> specularWorkflow =
        scalarNumber(value(*surface, "inputs:useSpecularWorkflow"));
    // A missing value compares unequal to 1.0, so the metallic workflow is the default.
    if (specularWorkflow == 1.0) {
      material.lightingModel = PlatformScene::LightingModel::blinn;
      colorInput(*surface, "inputs:specularColor", material.specular, std::nullopt);
    } else {
      material.lightingModel = PlatformScene::LightingModel::physicallyBased;
      scalarInput(*surface, "inputs:metallic", material.metalness, true);
    }
    if (const std::optional<double> roughness =
            scalarInput(*surface, "inputs:roughness", material.roughness, true)) {
      material.roughness.intensity = *roughness;
    }
    if (const std::optional<double> opacity =
            scalarInput(*surface, "inputs:opacity", material.transparency, false)) {
      material.transparency.intensity = *opacity;
    }
  }
};

std::shared_ptr<const PlatformScene::Material> MaterialLibrary::material(std::string_view path) {
  const auto found = byPath_.find(std::string(path));
  if (found != byPath_.end()) return found->second;
  const StagePrim* prim = stage_.prim(path);
  std::shared_ptr<PlatformScene::Material> made;
  if (prim != nullptr && prim->typeName == "Material") {
    made = std::make_shared<PlatformScene::Material>();
    made->name = prim->name;
    SurfaceReader{*this, *made}.read(*prim);
  }
  // A path that leads to no Material prim is kept as null too, so it is looked up in the stage
  // once.
  byPath_.emplace(std::string(path), made);
  return made;
}

std::shared_ptr<const PlatformScene::Material> MaterialLibrary::unbound() {
  if (!unbound_) unbound_ = std::make_shared<PlatformScene::Material>();
  return unbound_;
}

const std::vector<std::string>& MaterialLibrary::texcoordNames() {
  // Starts afresh, so it can be called again after more materials are made; the list returned
  // earlier by reference then changes with it.
  texcoordNames_.clear();
  const auto add = [&](const std::string& name) {
    if (std::find(texcoordNames_.begin(), texcoordNames_.end(), name) == texcoordNames_.end()) {
      texcoordNames_.push_back(name);
    }
  };
  // Diffuse sets go first and take the lowest channels. If a roughness texture reading "uv1" was
  // noted before a diffuse one reading "st", the list is "st", "uv1" and their channels are 1 and
  // 0.
  for (const ChannelUse& use : channelUses_) {
    if (use.diffuse) add(use.texcoordName);
  }
  for (const ChannelUse& use : channelUses_) add(use.texcoordName);
  if (texcoordNames_.empty()) texcoordNames_.push_back("st");
  for (const ChannelUse& use : channelUses_) {
    // The loop over all uses above added each name, so the search cannot miss and the channel is a
    // valid position in the list.
    const auto at = std::find(texcoordNames_.begin(), texcoordNames_.end(), use.texcoordName);
    use.property->mappingChannel = at - texcoordNames_.begin();
  }
  return texcoordNames_;
}

}  // namespace Tessaria::USD
