/*
 * Keeps the choices of the STL page and the rules that tie them together, with no widgets
 * involved. The options, the preview's palette and its signature are derived from the fields on
 * demand, so an edit just changes fields and the caller asks again. appear() has to run before
 * finish() if the work is to use a copy in the temporary folder, and removeWorkingCopy() deletes
 * the copy this state owns. Opening a section fills in defaults and resetting it takes them back,
 * while a new base block carries along the choices that still followed the old one.
 */
#include "convert/stl_page_state.hpp"

#include <algorithm>
#include <system_error>

#include "catalog/block_catalog.hpp"
#include "convert/fine_tune_rules.hpp"
#include "convert/height_layers.hpp"
#include "core/random_uuid.hpp"

namespace Tessaria::Convert {

namespace {

using Kind = STLPickerRoute::Kind;

// The separator stands between parts only: "a" and "b" give "a,b", and an empty list gives an
// empty text. Separators inside a part are not escaped.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

// Whether `path` lies inside `folder`, compared component by component.
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Normalising is purely textual: "." and ".." are resolved, links on the disk are not followed.
  const std::filesystem::path file = path.lexically_normal();
  const std::filesystem::path base = folder.lexically_normal();
  auto f = file.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    // A trailing separator leaves an empty last component.
    if (b->empty() && std::next(b) == base.end()) break;
    if (f == file.end() || *f != *b) return false;
    ++f;
  }
  // Something must be left after the folder's components, so the folder itself doesn't count as
  // inside. Comparing whole components also keeps /tmp/ab from passing as part of /tmp/a.
  return f != file.end();
}

}  // namespace

// The page passes data() on as a C string for object names, so each result must remain a string
// literal with its closing zero.
std::string_view rawValue(STLAccordionSection section) noexcept {
  switch (section) {
    case STLAccordionSection::base: return "base";
    case STLAccordionSection::roof: return "roof";
    case STLAccordionSection::overlay: return "overlay";
    case STLAccordionSection::randomVariation: return "randomVariation";
    case STLAccordionSection::layering: return "layering";
  }
  return {};
}

// Kinds that point at one block or layer add the payload, so routes for two different chips get
// different IDs.
std::string STLPickerRoute::id() const {
  switch (kind) {
    case Kind::overlayReplace: return "overlayReplace:" + payload;
    case Kind::discolorationReplace: return "discolorationReplace:" + payload;
    case Kind::layerBlock: return "layerBlock:" + payload;
    case Kind::base: return "base";
    case Kind::roof: return "roof";
    case Kind::overlayAdd: return "overlayAdd";
    case Kind::discolorationAdd: return "discolorationAdd";
  }
  return {};
}

HeightLayerRule STLPageState::makeSTLBaseLayer(std::string blockID) {
  return makeBaseLayer(std::move(blockID));
}

// stlURL is copied from the member and not from the url parameter, which has already been moved
// from. It names the chosen file itself until appear() swaps in a copy.
STLPageState::STLPageState(std::string filename, std::optional<std::filesystem::path> url,
                           std::optional<std::int64_t> fileSizeBytes)
    : fallbackFilename(std::move(filename)),
      sourceURL(std::move(url)),
      sourceFileSizeBytes(fileSizeBytes),
      stlURL(sourceURL) {}

const std::vector<std::string>& STLPageState::chosenPalette(
    const BlockCatalog& catalog) const {
  return useAllColorBlocks ? catalog.completeConversionPalette()
                           : catalog.standardConversionPalette();
}

// A section that is switched off leaves its option unset even though its blocks stay in the state.
// The overlay has no switch; an empty list means none. The density is clamped here because its
// setter doesn't do so.
ConversionOptions STLPageState::pageOptions(const BlockCatalog& catalog) const {
  ConversionOptions options;
  options.baseBlockID = baseBlockID;
  options.paletteBlockIDs = chosenPalette(catalog);
  if (roofEnabled) options.roofBlockID = roofBlockID;
  options.overlayBlockIDs = overlayBlockIDs;
  if (discolorationEnabled && !discolorationBlockIDs.empty()) {
    options.randomDiscoloration = RandomDiscolorationOptions{
        discolorationBlockIDs, std::clamp<std::int64_t>(discolorationDensity, 0, 100)};
  }
  if (layeringEnabled) options.heightLayers = HeightLayerOptions{heightLayers};
  return options;
}

ConversionConfig STLPageState::pageConfig(const std::filesystem::path& url,
                                          const BlockCatalog& catalog) const {
  ConversionConfig config;
  config.input = {InputSource::Kind::stl, url};
  config.options = pageOptions(catalog);
  config.displayFilename = fallbackFilename;
  // The size chosen for the live preview is also the size of the final conversion.
  config.targetMaxEdgeBlocks = livePreviewSize;
  return config;
}

// A pending config for the same file is kept as it is, even if options have changed since;
// finish() builds a new one from the current options.
void STLPageState::refreshPendingConfig(const std::filesystem::path& url,
                                        const BlockCatalog& catalog) {
  const InputSource input{InputSource::Kind::stl, url};
  if (pendingConfig && pendingConfig->input == input) return;
  pendingConfig = pageConfig(url, catalog);
}

// Starts from the current path, or from the chosen file if there is none. If makeWorkingCopy()
// returns the path it was given, because the file is already in the folder or couldn't be copied,
// the ownership stays as it was and the page works on that path.
void STLPageState::appear(const std::filesystem::path& temporaryFolder,
                          const BlockCatalog& catalog) {
  const std::optional<std::filesystem::path> chosen = stlURL ? stlURL : sourceURL;
  if (!chosen) return;
  stlURL = makeWorkingCopy(*chosen, temporaryFolder);
  if (*stlURL != *chosen) {
    // The previous copy goes after the new one is made, as it may have been the source. It must
    // also go before ownedWorkingCopy is set, or the new file would be deleted.
    removeWorkingCopy();
    ownedWorkingCopy = stlURL;
  }
  refreshPendingConfig(*stlURL, catalog);
}

// Only a file recorded as owned is deleted, never the user's original. An error is ignored and the
// ownership is dropped either way, so a second call does nothing.
void STLPageState::removeWorkingCopy() {
  if (!ownedWorkingCopy) return;
  std::error_code ignored;
  std::filesystem::remove(*ownedWorkingCopy, ignored);
  ownedWorkingCopy.reset();
}

std::vector<PreviewPaletteEntry> STLPageState::previewPalette(
    const BlockCatalog& catalog) const {
  return previewPaletteOf(chosenPalette(catalog), catalog);
}

// An option that affects the preview must appear here, or its edits would leave the signature
// unchanged. "-" marks a part that is off. Size 64 with the standard colours, a stone base and
// nothing else gives "/t/a.stl;64;standardColors;minecraft:stone;-;;-;-", where the empty part is
// the overlay list.
std::string STLPageState::previewSignature() const {
  std::vector<std::string> parts;
  parts.push_back(stlURL ? stlURL->string() : "-");
  parts.push_back(std::to_string(livePreviewSize));
  parts.push_back(useAllColorBlocks ? "allColors" : "standardColors");
  parts.push_back(baseBlockID);
  parts.push_back(roofEnabled ? roofBlockID : "-");
  parts.push_back(joined(overlayBlockIDs, ","));
  parts.push_back(discolorationEnabled ? std::to_string(discolorationDensity) + ":" +
                                             joined(discolorationBlockIDs, ",")
                                       : "-");
  if (layeringEnabled) {
    std::vector<std::string> layers;
    for (const HeightLayerRule& rule : heightLayers) {
      layers.push_back(rule.id + ":" + std::to_string(rule.minPercent) + "-" +
                       std::to_string(rule.maxPercent) + ":" + rule.blockID);
    }
    parts.push_back(joined(layers, "|"));
  } else {
    parts.push_back("-");
  }
  return joined(parts, ";");
}

// The measured size counts only while there is a working path; otherwise the size from the upload
// is used. A file exactly at the limit is not large, and an unknown size gives no warning.
bool STLPageState::isLargeFile(std::optional<std::int64_t> allocatedBytes) const {
  const std::optional<std::int64_t> size =
      stlURL && allocatedBytes ? allocatedBytes : sourceFileSizeBytes;
  return size && *size > largeSTLFileBytes;
}

// Needs a file and an average colour for every block of the chosen palette.
bool STLPageState::canFinish(const BlockCatalog& catalog) const {
  if (!stlURL) return false;
  const std::vector<std::string>& palette = chosenPalette(catalog);
  return catalog.allHaveAverageColor(std::span<const std::string>(palette));
}

bool STLPageState::finish(const BlockCatalog& catalog) {
  if (!canFinish(catalog)) return false;
  pendingConfig = pageConfig(*stlURL, catalog);
  return true;
}

// Closing a card just hides it: a roof switched on by opening its section stays on until the
// section is reset.
void STLPageState::toggleSection(STLAccordionSection section) {
  if (expandedSTLSections.erase(section) > 0) return;
  expandedSTLSections.insert(section);
  openSectionDefaults(section);
}

// Defaults fill what is empty and leave existing lists alone. Opening the roof, variation or
// layering section also switches it on, so the preview changes at once.
void STLPageState::openSectionDefaults(STLAccordionSection section) {
  switch (section) {
    case STLAccordionSection::base: break;
    case STLAccordionSection::roof:
      roofEnabled = true;
      if (roofBlockID.empty() || roofBlockID == "minecraft:stone") roofBlockID = baseBlockID;
      break;
    case STLAccordionSection::overlay:
      if (overlayBlockIDs.empty()) overlayBlockIDs = {defaultOverlayBlockID};
      break;
    case STLAccordionSection::randomVariation:
      discolorationEnabled = true;
      if (discolorationBlockIDs.empty()) discolorationBlockIDs = {baseBlockID};
      break;
    case STLAccordionSection::layering:
      layeringEnabled = true;
      if (heightLayers.empty()) heightLayers = {makeSTLBaseLayer(baseBlockID)};
      break;
  }
}

// Switches the section off, restores its starting values and closes its card. The base returns
// early and so keeps its card open.
void STLPageState::resetSection(STLAccordionSection section) {
  switch (section) {
    case STLAccordionSection::base: return;
    case STLAccordionSection::roof:
      roofEnabled = false;
      roofBlockID = baseBlockID;
      break;
    case STLAccordionSection::overlay: overlayBlockIDs.clear(); break;
    case STLAccordionSection::randomVariation:
      discolorationEnabled = false;
      discolorationBlockIDs.clear();
      discolorationDensity = 20;
      break;
    case STLAccordionSection::layering:
      layeringEnabled = false;
      heightLayers = {makeSTLBaseLayer(baseBlockID)};
      break;
  }
  expandedSTLSections.erase(section);
}

std::set<std::string> STLPageState::colorMappingSelection(const BlockCatalog& catalog) const {
  const std::vector<std::string>& palette = chosenPalette(catalog);
  return {palette.begin(), palette.end()};
}

// Only one bit of the selection is kept: the complete palette, or anything else, which counts as
// the standard one. Both sides are compared as sets, so order and duplicates in the catalog's list
// don't matter.
void STLPageState::setColorMappingSelection(const std::set<std::string>& ids,
                                            const BlockCatalog& catalog) {
  const std::vector<std::string>& complete = catalog.completeConversionPalette();
  useAllColorBlocks = ids == std::set<std::string>(complete.begin(), complete.end());
}

std::string_view STLPageState::pickerTitleKey(Kind kind) noexcept {
  switch (kind) {
    case Kind::base: return "convert.baseBlock";
    case Kind::roof: return "convert.roofBlock";
    case Kind::overlayAdd:
    case Kind::overlayReplace: return "convert.addOverlayBlock";
    case Kind::discolorationAdd:
    case Kind::discolorationReplace: return "convert.addVariationBlock";
    case Kind::layerBlock: return "convert.layerBlock";
  }
  return {};
}

// Gives the block the picker shows as chosen: the one being replaced, the roof's or the layer's,
// and the base block where a new one is added or the layer no longer exists.
std::string STLPageState::pickerSelection(const STLPickerRoute& route) const {
  switch (route.kind) {
    case Kind::base:
    case Kind::overlayAdd:
    case Kind::discolorationAdd: return baseBlockID;
    case Kind::roof: return roofBlockID;
    case Kind::overlayReplace:
    case Kind::discolorationReplace: return route.payload;
    case Kind::layerBlock: {
      const HeightLayerRule* layer = findLayer(heightLayers, route.payload);
      return layer != nullptr ? layer->blockID : baseBlockID;
    }
  }
  return {};
}

void STLPageState::pick(const STLPickerRoute& route, const std::string& blockID) {
  // A replace keeps duplicates here: the page's lists take the sheet's choice as it comes.
  const auto replaceFirst = [&](std::vector<std::string>& list) {
    // Only the first match changes: replacing a by c in a, b, a gives c, b, a. If the block has
    // left the list meanwhile, nothing happens.
    if (const auto found = std::find(list.begin(), list.end(), route.payload);
        found != list.end()) {
      *found = blockID;
    }
  };
  switch (route.kind) {
    case Kind::base: setBaseBlock(blockID); break;
    case Kind::roof: roofBlockID = blockID; break;
    case Kind::overlayAdd: BlockListRules::add(overlayBlockIDs, blockID); break;
    case Kind::discolorationAdd:
      // The first block of an emptied list switches the variation on again, as removing the
      // last one switched it off.
      if (discolorationBlockIDs.empty() && !blockID.empty()) discolorationEnabled = true;
      BlockListRules::add(discolorationBlockIDs, blockID);
      break;
    case Kind::overlayReplace: replaceFirst(overlayBlockIDs); break;
    case Kind::discolorationReplace: replaceFirst(discolorationBlockIDs); break;
    case Kind::layerBlock:
      if (HeightLayerRule* layer = findLayer(heightLayers, route.payload)) {
        layer->blockID = blockID;
      }
      break;
  }
}

// The old ID is saved first, because the tests below ask which choices still equal it. With oak as
// base, roof and single variation block, picking birch changes all three; a roof of glass stays
// glass. Filling an empty variation list doesn't switch the variation on.
void STLPageState::setBaseBlock(const std::string& blockID) {
  const std::string old = baseBlockID;
  baseBlockID = blockID;
  if (roofBlockID == old || roofBlockID == "minecraft:stone") roofBlockID = blockID;
  if (discolorationBlockIDs.empty() ||
      (discolorationBlockIDs.size() == 1 && discolorationBlockIDs.front() == old)) {
    discolorationBlockIDs = {blockID};
  }
  // The layers follow only while the list is the single starting layer, recognised by its ID
  // "base"; a list with more layers is left as it is.
  if (heightLayers.size() == 1 && heightLayers.front().id == "base" &&
      (heightLayers.front().blockID == old || heightLayers.front().blockID == "minecraft:stone")) {
    heightLayers.front().blockID = blockID;
  }
}

void STLPageState::removeOverlayBlock(const std::string& blockID) {
  BlockListRules::remove(overlayBlockIDs, blockID);
}

// Removing the last block switches the variation off.
void STLPageState::removeVariationBlock(const std::string& blockID) {
  BlockListRules::remove(discolorationBlockIDs, blockID);
  if (discolorationBlockIDs.empty()) discolorationEnabled = false;
}

// Rounds to a whole percent, so 12.5 becomes 13. The range is left to pageOptions().
void STLPageState::setDiscolorationDensity(double value) {
  discolorationDensity = roundedHalfAwayFromZero(value);
}

// Keeps the order of the IDs and drops blocks without an average colour, so the result can be
// shorter than the list.
std::vector<PreviewPaletteEntry> previewPaletteOf(const std::vector<std::string>& blockIDs,
                                                  const BlockCatalog& catalog) {
  std::vector<PreviewPaletteEntry> palette;
  for (const std::string& id : blockIDs) {
    if (const auto color = catalog.averageColor(id)) palette.push_back({id, *color});
  }
  return palette;
}

// Returns the given path itself when it already lies in the folder or when copying fails, so the
// caller compares the two paths to learn whether it now owns a new file. The name holds a random
// UUID and keeps the extension; "model" and "model." both become .stl.
std::filesystem::path makeWorkingCopy(const std::filesystem::path& url,
                                      const std::filesystem::path& temporaryFolder) {
  if (liesInside(url, temporaryFolder)) return url;
  std::string extension = url.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (extension.empty()) extension = "stl";
  const std::filesystem::path destination =
      temporaryFolder / ("tessaria_" + randomUUIDString() + "." + extension);
  std::error_code error;
  if (std::filesystem::exists(destination, error)) {
    std::filesystem::remove(destination, error);
    if (error) return url;
  }
  std::filesystem::copy_file(url, destination, error);
  if (error) return url;
  return destination;
}

// The 56 equals the page's two side margins of 28, so a wide page needs a width of at least 1056
// and a height of at least 700. At 1100 by 800 the preview gets 800 - 370 = 430 and the settings
// 580; at a height of 1000 the preview stops at 620. A narrow page 600 high gives 288, and one 400
// high is raised from 192 to 240.
STLPageLayout stlPageLayout(double width, double height) noexcept {
  STLPageLayout layout;
  layout.wide = width - 56 >= 1000 && height >= 700;
  if (layout.wide) {
    layout.previewHeight = std::clamp(height - 370, 260.0, 620.0);
    layout.settingsScrollHeight = layout.previewHeight + 150;
  } else {
    layout.previewHeight = std::clamp(0.48 * height, 240.0, 420.0);
  }
  return layout;
}

}  // namespace Tessaria::Convert
