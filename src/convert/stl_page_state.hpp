// The STL page's state and rules: its settings with their starting values, the working copy of
// the chosen file in the temporary folder, the conversion options and configuration built from
// the settings, the live preview's palette and signature, the large-file test, the five settings
// sections with their opening and reset rules, the block picker routes with the carry-over of a
// new base block, and the page's two-column layout numbers. Plain C++ on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_config.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::Convert {

enum class STLAccordionSection : std::uint8_t { base, roof, overlay, randomVariation, layering };
inline constexpr std::array<STLAccordionSection, 5> allSTLSections{
    STLAccordionSection::base, STLAccordionSection::roof, STLAccordionSection::overlay,
    STLAccordionSection::randomVariation, STLAccordionSection::layering};
std::string_view rawValue(STLAccordionSection section) noexcept;

// Which block the picker sheet edits.
struct STLPickerRoute {
  enum class Kind : std::uint8_t {
    overlayReplace,
    discolorationReplace,
    layerBlock,
    base,
    roof,
    overlayAdd,
    discolorationAdd,
  };
  Kind kind = Kind::base;
  // The block being replaced, or the layer's id.
  std::string payload;

  // "overlayReplace:<id>", "discolorationReplace:<id>", "layerBlock:<id>", or the case's name.
  std::string id() const;
  bool operator==(const STLPickerRoute&) const = default;
};

// One colour the live preview matches an STL's facet colours against.
struct PreviewPaletteEntry {
  std::string blockID;
  std::array<float, 4> rgba{1, 1, 1, 1};
  bool operator==(const PreviewPaletteEntry&) const = default;
};

// Files over this many bytes get the large-file warning.
inline constexpr std::int64_t largeSTLFileBytes = 104'857'600;

struct STLPageState {
  std::string fallbackFilename;
  std::optional<std::filesystem::path> sourceURL;
  std::optional<std::int64_t> sourceFileSizeBytes;
  std::optional<std::filesystem::path> stlURL;
  std::string baseBlockID = "minecraft:stone";
  bool useAllColorBlocks = false;
  bool roofEnabled = false;
  std::string roofBlockID = "minecraft:stone";
  std::vector<std::string> overlayBlockIDs;
  bool discolorationEnabled = false;
  std::vector<std::string> discolorationBlockIDs;
  std::int64_t discolorationDensity = 20;
  bool layeringEnabled = false;
  std::vector<HeightLayerRule> heightLayers{makeSTLBaseLayer("minecraft:stone")};
  std::optional<ConversionConfig> pendingConfig;
  std::int64_t livePreviewSize = 16;
  std::string defaultOverlayBlockID = "minecraft:snow";
  std::set<STLAccordionSection> expandedSTLSections{STLAccordionSection::base};
  std::optional<STLPickerRoute> pickerRoute;
  // The working copy this page made (none while it converts the chosen file in place).
  std::optional<std::filesystem::path> ownedWorkingCopy;

  static HeightLayerRule makeSTLBaseLayer(std::string blockID);

  STLPageState() = default;
  STLPageState(std::string filename, std::optional<std::filesystem::path> url,
               std::optional<std::int64_t> fileSizeBytes);

  // The chosen palette: the catalog's complete or standard conversion palette.
  const std::vector<std::string>& chosenPalette(const BlockCatalog& catalog) const;
  ConversionOptions pageOptions(const BlockCatalog& catalog) const;
  ConversionConfig pageConfig(const std::filesystem::path& url,
                              const BlockCatalog& catalog) const;
  // A new configuration only when the input changes.
  void refreshPendingConfig(const std::filesystem::path& url, const BlockCatalog& catalog);
  // The page is shown: the working copy under `temporaryFolder` replaces the chosen file.
  void appear(const std::filesystem::path& temporaryFolder, const BlockCatalog& catalog);
  // Removes the working copy this page made.
  void removeWorkingCopy();
  // The ids of the chosen palette that have a catalog colour, as written, with that colour.
  std::vector<PreviewPaletteEntry> previewPalette(const BlockCatalog& catalog) const;
  // Every setting that shapes the preview, joined by ";".
  std::string previewSignature() const;
  // `allocatedBytes` is the working copy's size when it could be read.
  bool isLargeFile(std::optional<std::int64_t> allocatedBytes) const;
  // Finish is possible: a file and a palette whose blocks all have a colour.
  bool canFinish(const BlockCatalog& catalog) const;
  // Builds the configuration that the progress screen gets; false when finishing is refused.
  bool finish(const BlockCatalog& catalog);

  // Sections: opening runs the section's defaults; collapsing changes no value.
  void toggleSection(STLAccordionSection section);
  void openSectionDefaults(STLAccordionSection section);
  void resetSection(STLAccordionSection section);

  // The colour-mapping presets: the set shown as chosen, and a chosen set.
  std::set<std::string> colorMappingSelection(const BlockCatalog& catalog) const;
  void setColorMappingSelection(const std::set<std::string>& ids,
                                const BlockCatalog& catalog);

  // Picker routes.
  static std::string_view pickerTitleKey(STLPickerRoute::Kind kind) noexcept;
  std::string pickerSelection(const STLPickerRoute& route) const;
  void pick(const STLPickerRoute& route, const std::string& blockID);
  // A new base block, carried over to the roof, the variation list and the base layer where
  // those still follow the old one.
  void setBaseBlock(const std::string& blockID);

  // List edits of the overlay and variation sections.
  void removeOverlayBlock(const std::string& blockID);
  void removeVariationBlock(const std::string& blockID);
  // The overwrite chance from the slider, rounded.
  void setDiscolorationDensity(double value);
};

// The ids that have a catalog colour (looked up with "minecraft:" in front when they have no
// colon, cut at "["), as written, with that colour in 0...1.
std::vector<PreviewPaletteEntry> previewPaletteOf(const std::vector<std::string>& blockIDs,
                                                  const BlockCatalog& catalog);

// The working copy of `url`: the file itself when it lies in `temporaryFolder`, else a copy there
// named "tessaria_<UUID>.<ext>" ("stl" without an extension); the file itself when copying fails.
std::filesystem::path makeWorkingCopy(const std::filesystem::path& url,
                                      const std::filesystem::path& temporaryFolder);

// The page's two columns for a size w × h.
struct STLPageLayout {
  bool wide = false;
  double previewHeight = 0;
  // Only used when wide.
  double settingsScrollHeight = 0;
  bool operator==(const STLPageLayout&) const = default;
};
STLPageLayout stlPageLayout(double width, double height) noexcept;

}  // namespace Tessaria::Convert
