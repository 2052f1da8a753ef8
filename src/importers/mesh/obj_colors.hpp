// The colours of OBJ faces and materials: colours named by a material's name, the base colour of
// a material (a black Kd with a base-colour image reads as white), nearest-texel sampling, a
// triangle's texture or vertex colour, and the average colour of an image drawn at 64 × 64.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "importers/mesh/obj_records.hpp"
#include "importers/mesh/obj_textures.hpp"
#include "platform/image.hpp"

namespace Tessaria::OBJLoader {

// A fixed colour for names holding words such as "wood", "gold", "red" (substring tests, in a fixed
// order; "hvd" only as a whole word); none when no word matches.
std::optional<ColorRGBA> colorFromMaterialName(std::string_view name);

// The material's Kd (white without one); a black Kd with a texture named as a base-colour map
// ("albedo", "basecolor", "base color") gives white with Kd's alpha.
ColorRGBA materialBaseColor(const OBJMaterial& material);

// The texel nearest to (u, v) wrapped into [0, 1), no vertical flip, as bytes ÷ 255.
ColorRGBA sampleTexel(const Image& image, float u, float v) noexcept;

// A triangle's colour: the texel at the mean of its texture coordinates times the material colour
// when `texture` is given and all three corners have coordinates; else the mean of its corners'
// vertex colours; none when neither applies.
std::optional<ColorRGBA> faceColor(const Triangle& triangle, const OBJRawModel& model,
                                   const OBJMaterial* material, const Image* texture);

// The mean colour of the image drawn at min(width, 64) × min(height, 64) pixels; none for an empty
// image.
std::optional<ColorRGBA> averageImageColor(const Image& image);

// averageImageColor of a file's image (decoded through `images`); none when it cannot be decoded.
std::optional<ColorRGBA> averageTextureFileColor(const std::filesystem::path& file,
                                                 ImageCache& images);

}  // namespace Tessaria::OBJLoader
