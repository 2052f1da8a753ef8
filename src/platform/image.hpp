// Decoded bitmaps and the image codecs: PNG, JPEG and WebP read into premultiplied RGBA8 under a
// pixel budget that is checked before any pixel memory is allocated; PNG and JPEG written back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

// A bitmap of 8-bit RGBA pixels with premultiplied alpha (each colour byte at most its alpha),
// rows from the top, no padding: `pixels` holds width × height × 4 bytes. Images made here have a
// display size equal to their pixel size. The empty image (0 × 0) is the default.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  // A fully transparent image. Throws LimitError ("error.image.tooLarge") when the size is not
  // positive or exceeds ImageLimits{}.
  static Image transparent(std::int32_t width, std::int32_t height);

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  // The first byte of pixel (x, y); the coordinates must lie inside.
  std::uint8_t* pixel(std::int32_t x, std::int32_t y) noexcept {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                               4;
  }
  const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const noexcept {
    return const_cast<Image*>(this)->pixel(x, y);
  }

  // The rectangle with top-left corner (x, y) and size w × h, copied; none when it is empty or
  // does not lie wholly inside the image.
  std::optional<Image> cropped(std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h) const;

  bool operator==(const Image&) const = default;
};

// Budgets of the decoders. A file whose declared size breaks them fails with LimitError before
// its pixels are decoded or allocated.
struct ImageLimits {
  // Width × height; 64 Mi pixels (256 MiB of RGBA) by default.
  std::int64_t maxPixels = 64LL * 1024 * 1024;
  // Bytes read by decodeImageFile.
  std::size_t maxFileBytes = 256 * 1024 * 1024;
};

// The formats the decoder recognises by their first bytes.
enum class ImageFormat { png, jpeg, webp };

// The format whose signature `bytes` begin with; none for anything else.
std::optional<ImageFormat> detectImageFormat(std::string_view bytes) noexcept;

// The colour form of a decoded image: premultiplied (what Image holds everywhere else), or the
// straight colours the file stores, for readers whose colours keep their meaning at any alpha.
enum class ImageAlpha { premultiplied, straight };

// Decodes the first image of a PNG, JPEG or WebP file. Grey, palette, 16-bit and CMYK sources
// become RGBA8; straight alpha is premultiplied as (c × a + 127) / 255 unless `alpha` asks for the
// straight colours, which are then left as stored (such an Image breaks the premultiplied rule and
// must not reach the encoders). Throws LimitError ("error.image.tooLarge", with width and height)
// when the declared size exceeds `limits.maxPixels`, and Error ("error.image.decode") for anything
// unreadable: an unknown format, truncated or damaged data, an animation WebP.
Image decodeImage(std::string_view bytes, const ImageLimits& limits = {},
                  ImageAlpha alpha = ImageAlpha::premultiplied);

// Each channel's bytes summed over an image's pixels, and the largest alpha byte: what a reader
// keeps of a texture beside its pixels, which a decode can take as it writes them.
struct ImageSums {
  std::array<std::uint64_t, 4> channels{};
  std::uint8_t maximumAlpha = 0;

  bool operator==(const ImageSums&) const = default;
};

// The sums of pixels of four bytes each (a last partial pixel is left out).
ImageSums imageSums(std::span<const std::uint8_t> pixels) noexcept;

// decodeImage, with the sums of the pixels it returns.
Image decodeImage(std::string_view bytes, const ImageLimits& limits, ImageAlpha alpha,
                  ImageSums& sums);

// A decode in two steps, for a decode on another thread whose image must live in the heap of the
// thread that asked for it: prepare() checks the file on the calling thread and makes the room of
// its pixels there; run() then decodes into that room on any thread and allocates nothing of its
// own. Only the common PNG (8 bits a channel, not interlaced, without a palette or a transparent
// colour, every chunk intact) is prepared; for any other file prepare() gives nothing, and so it
// does for a declared size beyond `limits.maxPixels`: decodeImage reads those and says what is
// wrong. A prepared decode gives the pixels and sums decodeImage gives. The bytes are taken only
// when the decode is prepared.
class PreparedImageDecode {
 public:
  static std::optional<PreparedImageDecode> prepare(std::vector<std::uint8_t>&& bytes,
                                                    const ImageLimits& limits);
  PreparedImageDecode(PreparedImageDecode&&) noexcept;
  PreparedImageDecode& operator=(PreparedImageDecode&&) noexcept;
  ~PreparedImageDecode();

  // False where the data turn out faulty (decodeImage then tells why).
  bool run(ImageAlpha alpha) noexcept;

  // After a run that gave true: the image (to be moved out) and its sums.
  Image& image() noexcept { return image_; }
  const ImageSums& sums() const noexcept { return sums_; }

 private:
  struct Plain;
  explicit PreparedImageDecode(std::unique_ptr<Plain> plain) noexcept;

  std::unique_ptr<Plain> plain_;
  Image image_;
  ImageSums sums_;
};

// Reads a file (at most `limits.maxFileBytes`, else LimitError "error.file.tooLarge") and decodes
// it; a file that cannot be read throws Error ("error.file.read").
Image decodeImageFile(const std::filesystem::path& path, const ImageLimits& limits = {});

// The image as an 8-bit RGBA PNG (alpha un-premultiplied, rounding to nearest). The same image
// always gives the same bytes. Throws Error ("error.image.encode") for an empty image or a pixel
// buffer of the wrong size.
std::string encodePNG(const Image& image);

// The image as a baseline JPEG of quality 0 to 1 (clamped; 0.82 is a good default for covers).
// JPEG has no alpha: the premultiplied colour is written, which is the image over black, so callers
// that want another background draw the image onto it first. Throws Error ("error.image.encode")
// as encodePNG does.
std::string encodeJPEG(const Image& image, double quality);

}  // namespace Tessaria
