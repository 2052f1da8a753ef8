// One texture decoder per import: encoded images (PNG, JPEG, WebP) become TextureImages of at most
// 2,048 pixels on the longer side, under three budgets (encoded bytes, decoded RGBA bytes, images)
// and a pixel gate tested against the file's header before anything is decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria {

class ImportTextureDecoder {
 public:
  // A texture budget was exhausted; shown as "convert.textureLimit".
  class Limit : public LimitError {
   public:
    Limit() : LimitError("convert.textureLimit") {}
  };

  enum class ColorMode : std::uint8_t {
    // Colours premultiplied by alpha.
    premultiplied = 0,
    // Straight colours as the file stores them (a transparent texel keeps its colour), with the
    // image's own alpha.
    straight = 1,
    // Straight colours, every alpha byte 255.
    straightOpaque = 2,
  };

  // Called with the RGBA bytes about to be produced, before they are; its error ends the decode.
  using ReserveOutput = std::function<void(std::int64_t)>;

  static constexpr std::int64_t maxEncodedBytes = 32 * 1024 * 1024;
  static constexpr std::int64_t maxSide = 2048;

  explicit ImportTextureDecoder(ReserveOutput reserveOutput = {},
                                std::int64_t remainingRGBABytes = 64 * 1024 * 1024,
                                std::int64_t remainingSourceBytes = 256 * 1024 * 1024,
                                std::int64_t remainingImages = 1024)
      : remainingRGBABytes_(remainingRGBABytes),
        reserveOutput_(std::move(reserveOutput)),
        remainingSourceBytes_(remainingSourceBytes),
        remainingImages_(remainingImages) {}

  // The decoded image; none when the bytes are no readable image. Throws Limit when a budget or
  // the pixel gate refuses it (JPEG up to 64 Mi pixels, other formats 16 Mi, no side above
  // 16,384, no sample deeper than 16 bits), and the error of the reserve callback.
  std::optional<GLBLoader::TextureImage> decode(std::span<const std::uint8_t> bytes,
                                                ColorMode mode);

  std::int64_t remainingRGBABytes() const noexcept { return remainingRGBABytes_; }
  std::int64_t remainingSourceBytes() const noexcept { return remainingSourceBytes_; }
  std::int64_t remainingImages() const noexcept { return remainingImages_; }

 private:
  void reserve(std::int64_t bytes);

  std::int64_t remainingRGBABytes_;
  ReserveOutput reserveOutput_;
  std::int64_t remainingSourceBytes_;
  std::int64_t remainingImages_;
};

}  // namespace Tessaria
