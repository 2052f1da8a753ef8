/*
 * Turns the text of a Java function file into a block grid. importGrid cuts the text and hands the
 * trimmed lines in file order to one Importer, which reads the version header and sends setblock,
 * fill and frame lines through their parsers before it touches the grid. The lines share the
 * coordinate mode, the data version, the set of frame cells and one visit budget, so whether a
 * line is accepted depends on those before it. A refused line throws, so a grid comes out only
 * through finish, after the last line.
 */
#include "importers/mesh/minecraft_function_block_importer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/block_id.hpp"
#include "export/command_safety.hpp"
#include "export/java_commands.hpp"
#include "export/placement_commands.hpp"
#include "importers/mesh/import_text.hpp"
#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::MinecraftFunctionBlockImporter {
namespace {

// Applies to absolute and relative values alike. It also keeps later arithmetic in range: a box
// edge is at most 60,000,001 cells, and a coordinate fits the 32-bit x, y and z tags of block
// entities.
constexpr std::int64_t coordinateLimit = 30'000'000;
constexpr std::string_view exportFramePrefix = "execute align xyz positioned ";
constexpr std::string_view runSummon = " run summon ";
// The block-entity type of all three command blocks.
constexpr std::string_view commandBlockEntity = "minecraft:command_block";

// The text cut at runs of white space into at most `maxPieces` pieces; the last of them is the
// rest of the text (its leading white space skipped).
std::vector<std::string_view> splitWhitespace(std::string_view text, std::size_t maxPieces) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (pieces.size() < maxPieces) {
    while (i < text.size() && isASCIISpace(text[i])) ++i;
    if (i == text.size()) break;
    // The last piece is not cut further, because a block token may hold spaces inside its data.
    // With maxPieces 8, "fill 0 0 0 1 1 1 stone replace" ends in the piece "stone replace", which
    // blockTokenLength then divides.
    if (pieces.size() + 1 == maxPieces) {
      pieces.push_back(trimmedASCII(text.substr(i)));
      break;
    }
    const std::size_t start = i;
    while (i < text.size() && !isASCIISpace(text[i])) ++i;
    pieces.push_back(text.substr(start, i - start));
  }
  return pieces;
}

// The text cut at single spaces, empty pieces dropped.
std::vector<std::string_view> splitSpaces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view piece = text.substr(0, space);
    if (!piece.empty()) pieces.push_back(piece);
    // Must leave before the cut below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return pieces;
}

// A finite decimal number: sign, digits with an optional fraction, an optional exponent.
std::optional<double> decimalNumber(std::string_view text) noexcept {
  // std::from_chars takes no leading plus sign, so it is removed here. A second sign must then be
  // refused by hand, or "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  // Keeps out "inf" and "nan", which std::from_chars would accept as numbers.
  if (text.empty() || text.find_first_not_of("+-0123456789.eE") != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "1.2.3" parses as 1.2 and stops at the second point, so it is
  // refused. Values out of a double's range come back as an error.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Lowercase letters and digits always pass; `allowed` only adds punctuation. Uppercase letters
// fail.
bool inSet(char c, std::string_view allowed) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         allowed.find(c) != std::string_view::npos;
}

// Empty text fails, which is what refuses an empty namespace, block name, property name or value.
bool allIn(std::string_view text, std::string_view allowed) noexcept {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [allowed](char c) { return inSet(c, allowed); });
}

// ^(?:[a-z0-9_.-]+:)?[a-z0-9_./-]+(?:\[[a-z0-9_]+=[a-z0-9_-]+(?:,[a-z0-9_]+=[a-z0-9_-]+)*\])?$
bool isPlainBlockState(std::string_view state) noexcept {
  const std::size_t open = state.find('[');
  std::string_view head = state.substr(0, open);
  const std::size_t colon = head.find(':');
  // Only the first colon is cut off. A second one stays in the head and fails the character test
  // that follows.
  if (colon != std::string_view::npos) {
    if (!allIn(head.substr(0, colon), "_.-")) return false;
    head.remove_prefix(colon + 1);
  }
  if (!allIn(head, "_./-")) return false;
  if (open == std::string_view::npos) return true;
  std::string_view properties = state.substr(open + 1);
  if (properties.empty() || properties.back() != ']') return false;
  properties.remove_suffix(1);
  while (true) {
    const std::size_t comma = properties.find(',');
    const std::string_view pair = properties.substr(0, comma);
    // A second equals sign falls into the value and fails there, so an accepted state holds
    // exactly one per property; the duplicate test in blockCommand counts on that.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || !allIn(pair.substr(0, equals), "_") ||
        !allIn(pair.substr(equals + 1), "_-")) {
      return false;
    }
    if (comma == std::string_view::npos) return true;
    // After a trailing comma the next round sees an empty pair without an equals sign and refuses
    // it; "[]" fails the same way.
    properties.remove_prefix(comma + 1);
  }
}

// Being noreturn, it lets callers use a checked optional or pointer straight after the test.
[[noreturn]] void refuse(std::int64_t line, std::string key,
                         std::vector<FormatArgument> arguments = {}) {
  throw ImportError(line, "mcfunction.reason." + key, std::move(arguments));
}

// The block token at the start of `rest`: it ends at the first white space outside quotes at
// bracket depth 0. Returns its length.
std::size_t blockTokenLength(std::string_view rest, std::int64_t line) {
  // In `chest{a:"x y"} replace` the space between x and y is inside quotes, so the token runs on
  // to the closing brace and the length is 14.
  int depth = 0;
  char quote = 0;
  bool escaped = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (quote != 0) {
      // A backslash inside quotes covers exactly one following character, so an escaped quote does
      // not end the string and an escaped backslash does not escape what comes after it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) refuse(line, "invalidBlockData");
    } else if (depth == 0 && isASCIISpace(c)) {
      return i;
    }
  }
  if (quote != 0 || depth != 0) refuse(line, "incompleteBlockData");
  return rest.size();
}

// Holds for a whole import: unknown until the first placing command, then fixed.
enum class CoordinateMode { unknown, absolute, relative };

// Every cell an import visits is charged here; the limit ends the import.
struct VisitBudget {
  std::int64_t remaining;
  // Called before the work it pays for, so an oversized pass is never begun. Comparing before
  // subtracting keeps `remaining` from going below zero.
  void charge(std::int64_t cells, std::int64_t line) {
    if (cells > remaining) throw WorkLimit(line);
    remaining -= cells;
  }
};

// Cell count of an ordered box, none when it overflows.
std::optional<std::int64_t> boxCells(const V3i& min, const V3i& max) noexcept {
  std::int64_t cells = 1;
  // Overflow is reachable with accepted coordinates: three edges of 60,000,001 multiply to about
  // 2.2e23, while a 64-bit integer ends near 9.2e18.
  for (const std::int64_t edge : {max.x - min.x + 1, max.y - min.y + 1, max.z - min.z + 1}) {
    if (__builtin_mul_overflow(cells, edge, &cells)) return std::nullopt;
  }
  return cells;
}

bool insideBox(const V3i& cell, const V3i& min, const V3i& max) noexcept {
  return cell.x >= min.x && cell.x <= max.x && cell.y >= min.y && cell.y <= max.y &&
         cell.z >= min.z && cell.z <= max.z;
}

// Visits every cell of an ordered box, x outermost, checking cancellation every 256 cells.
template <class Visit>
void forEachCell(const V3i& min, const V3i& max, Visit&& visit) {
  std::int64_t count = 0;
  for (std::int64_t x = min.x; x <= max.x; ++x) {
    for (std::int64_t y = min.y; y <= max.y; ++y) {
      for (std::int64_t z = min.z; z <= max.z; ++z) {
        // The count is tested before it grows, so the first cell checks too, and a one-cell box is
        // not exempt.
        if ((count++ & 0xff) == 0) checkCancellation();
        visit(V3i{x, y, z});
      }
    }
  }
}

// The block-entity compound of a line, checked as the Java export checks what it places: the
// type must be one the game may be handed safely, command blocks never carry data, and no text
// may hold a click action that runs or suggests a command.
JavaNBTCompound checkedBlockEntity(const MinecraftJavaStateRegistry& registry,
                                   const std::string& type, const std::string& state,
                                   std::string_view snbt, const V3i& cell, std::int64_t line) {
  // Parses the data once for a whole box. The result carries the id and the position of `cell`;
  // replaceBlockEntities rewrites the position for the cells of the box.
  JavaNBTCompound compound = parseSNBT(snbt);
  // An id in the data is optional, but if present it must be a string equal to the full type name;
  // "chest" does not match "minecraft:chest".
  if (const JavaNBT* id = compound.find("id")) {
    const auto text = id->stringValue();
    if (!text || *text != type) refuse(line, "entityType");
  }
  compound.set("id", JavaNBT::ofString(type));
  if (type == commandBlockEntity) refuse(line, "commandBlock");
  compound.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.x)));
  compound.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.y)));
  compound.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.z)));
  const MinecraftBlockEntityData data{safePlacementDataVersion,
                                      NBTWriter::encodeRoot(compound, false), 0};
  // The data goes through the same registry conversion with the block's state, and the check looks
  // at that result rather than at the raw compound. When the conversion yields nothing, there is
  // nothing to check.
  const std::optional<JavaNBTCompound> placed =
      registry.blockEntityData(state, data, cell.x, cell.y, cell.z);
  try {
    if (placed) checkPlaceableBlockEntity(*placed, cell);
  } catch (const MinecraftNBTError& error) {
    // Only the click-command error gets a line number and an import reason; other NBT errors pass
    // through as they are.
    if (error.message() == "worldError.export.clickCommand") refuse(line, "clickCommand");
    throw;
  }
  return compound;
}

// State of one import. Feed it the lines in file order through line(), then call finish() once.
class Importer {
 public:
  Importer(std::int64_t blockLimit, std::int64_t dataVersion, bool acceptsVersionHeader,
           std::int64_t visitLimit)
      : blockLimit_(blockLimit),
        dataVersion_(dataVersion),
        headerAllowed_(acceptsVersionHeader),
        visits_{visitLimit} {}

  void line(std::string_view text, std::int64_t number) {
    checkCancellation();
    // Has to come before the comment test, since the header itself starts with '#' and would be
    // skipped as a comment.
    if (text.starts_with(dataVersionHeader)) {
      header(trimmedASCII(text.substr(dataVersionHeader.size())), number);
      return;
    }
    // Leaving on empty text also guarantees that the split below yields a first piece.
    if (text.empty() || text.front() == '#') return;
    const std::vector<std::string_view> first = splitWhitespace(text, 2);
    if (first.front() == "summon" || text.starts_with(exportFramePrefix)) {
      frame(text, number);
    } else if (first.front() == "setblock") {
      // The number is how many coordinates follow the command word: 3 for one cell, 6 for two
      // corners.
      blocks(text, 3, number);
    } else if (first.front() == "fill") {
      blocks(text, 6, number);
    } else {
      refuse(number, "command", {std::string(first.front())});
    }
  }

  // Bounds are built here from the cells actually held, so they are tight and need no upkeep while
  // lines are read. The grid is moved out, leaving the importer spent.
  BlockGrid finish() {
    grid_.bounds = AABBInt::empty();
    for (const auto [cell, id] : grid_.blocks) grid_.bounds.include(cell);
    for (const auto [cell, data] : grid_.blockEntities) grid_.bounds.include(cell);
    grid_.mayHaveLooseBounds = false;
    return std::move(grid_);
  }

 private:
  void header(std::string_view value, std::int64_t number) {
    const std::optional<std::int64_t> version = parseDecimalInteger(value);
    // A header must precede the first block or frame, since both land in grid_.blocks. Once one
    // header has been taken, or if none was allowed to choose, another passes only when it repeats
    // the current version.
    if (!version || !grid_.blocks.empty() || (!headerAllowed_ && *version != dataVersion_)) {
      refuse(number, "dataVersion");
    }
    dataVersion_ = *version;
    headerAllowed_ = false;
  }

  // The first placing command decides the mode and later ones must agree, because offsets and
  // world cells in one grid would not line up.
  void fixMode(bool relative, std::int64_t number, const char* reason) {
    const CoordinateMode mode = relative ? CoordinateMode::relative : CoordinateMode::absolute;
    if (mode_ != CoordinateMode::unknown && mode_ != mode) refuse(number, reason);
    mode_ = mode;
  }

  // A setblock or fill command's box and block, checked in the order of its refusals.
  struct BlockCommand {
    // Ordered corners, both inclusive, so a setblock has min equal to max.
    V3i min, max;
    std::int64_t cells = 0;
    std::string state;
    std::string name;
    // The block-entity text from its opening brace on, empty if there is none. It is a view into
    // the command line and must not outlive it.
    std::string_view data;
  };

  // Turns the line into a checked command without touching the grid. The pieces are the command
  // word, n coordinates and the rest, hence n + 2.
  BlockCommand blockCommand(std::string_view text, std::size_t n, std::int64_t number) {
    const std::vector<std::string_view> pieces = splitWhitespace(text, n + 2);
    if (pieces.size() < n + 2) refuse(number, "arguments");
    const bool relative = pieces[1].starts_with('~');
    for (std::size_t i = 1; i <= n; ++i) {
      if (pieces[i].starts_with('~') != relative) refuse(number, "mixedCoordinates");
    }
    fixMode(relative, number, "mixedCoordinates");

    const std::string_view rest = pieces[n + 1];
    const std::size_t tokenLength = blockTokenLength(rest, number);
    const std::string_view mode = trimmedASCII(rest.substr(tokenLength));
    // Only the default behaviour is accepted, written out or left off. Other words, such as "keep"
    // or "hollow", are refused rather than imported as a plain fill.
    if (!mode.empty() && mode != "replace") refuse(number, "mode");
    const std::string_view token = rest.substr(0, tokenLength);
    // A plain state has no brace, so the first one marks where the data begins.
    const std::size_t brace = token.find('{');
    const std::string_view stateText = token.substr(0, brace);
    BlockCommand command;
    command.data = brace == std::string_view::npos ? std::string_view() : token.substr(brace);

    std::array<std::int64_t, 6> c{};
    for (std::size_t i = 0; i < n; ++i) c[i] = parseBlockCoordinate(pieces[i + 1], number);

    if (!isPlainBlockState(stateText)) refuse(number, "state", {std::string(stateText)});
    command.state = withDefaultNamespace(stateText);
    const std::string& state = command.state;
    // The count of equals signs is the number of properties written. If the parsed set has another
    // size, a name was repeated, as in "[a=1,a=2]".
    if (static_cast<std::size_t>(std::count(state.begin(), state.end(), '=')) !=
        parseBlockStateProperties(state).size()) {
      refuse(number, "duplicateProperty");
    }
    command.name = canonicalBlockName(state);
    if (isAirBlockName(command.name)) refuse(number, "air");

    const V3i first{c[0], c[1], c[2]};
    const V3i second = n == 6 ? V3i{c[3], c[4], c[5]} : first;
    // Corners may be given in any order: "fill 5 0 0 1 0 0 stone" becomes x from 1 to 5, which is
    // 5 cells.
    command.min = {std::min(first.x, second.x), std::min(first.y, second.y),
                   std::min(first.z, second.z)};
    command.max = {std::max(first.x, second.x), std::max(first.y, second.y),
                   std::max(first.z, second.z)};
    const std::optional<std::int64_t> cells = boxCells(command.min, command.max);
    // Limits a single box before anything walks it; blocks() checks the grid's total afterwards.
    if (!cells || *cells > blockLimit_) refuse(number, "areaLimit");
    command.cells = *cells;
    return command;
  }

  // Refuses a box with a frame of the file in it: the box is tested against the frames or the
  // frames against the box, whichever is fewer.
  void checkFrames(const BlockCommand& command, std::int64_t number) {
    // Covers a block placed over an earlier frame. The opposite order, a frame on an earlier
    // block, is refused in frame().
    if (frames_.empty()) return;
    const auto frameCount = static_cast<std::int64_t>(frames_.size());
    visits_.charge(std::min(command.cells, frameCount), number);
    bool overlaps = false;
    if (command.cells <= frameCount) {
      // The walk cannot be stopped early, so once a hit is found the remaining cells only skip the
      // lookup.
      forEachCell(command.min, command.max,
                  [&](const V3i& cell) { overlaps = overlaps || frames_.contains(cell); });
    } else {
      overlaps = std::any_of(frames_.begin(), frames_.end(), [&](const V3i& cell) {
        return insideBox(cell, command.min, command.max);
      });
    }
    if (overlaps) refuse(number, "frameOverlap");
  }

  // The box's block entities: the command's own in every cell, else none of the old ones (the
  // fewer of box cells and entries is walked).
  void replaceBlockEntities(const BlockCommand& command, std::optional<JavaNBTCompound>& entity,
                            std::int64_t number) {
    const V3i& min = command.min;
    const V3i& max = command.max;
    // One compound is reused for the whole box: its position is overwritten and it is encoded anew
    // for each cell, so the entries differ only in x, y and z.
    if (entity) {
      visits_.charge(command.cells, number);
      forEachCell(min, max, [&](const V3i& cell) {
        entity->set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.x)));
        entity->set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.y)));
        entity->set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.z)));
        grid_.blockEntities.insertOrAssign(
            cell, MinecraftBlockEntityData{safePlacementDataVersion,
                                           NBTWriter::encodeRoot(*entity, false), 0});
      });
      return;
    }
    if (grid_.blockEntities.empty()) return;
    const auto entries = static_cast<std::int64_t>(grid_.blockEntities.size());
    visits_.charge(std::min(command.cells, entries), number);
    if (command.cells <= entries) {
      forEachCell(min, max, [&](const V3i& cell) { grid_.blockEntities.erase(cell); });
    } else {
      // Cells are gathered first and erased afterwards, so the map is not changed while it is
      // being walked.
      std::vector<V3i> inside;
      for (const auto [cell, data] : grid_.blockEntities) {
        if (insideBox(cell, min, max)) inside.push_back(cell);
      }
      for (const V3i& cell : inside) grid_.blockEntities.erase(cell);
    }
  }

  // Checks that need only the command and the frames run first, then the fill, then the entities.
  // A command with data is charged its cells twice, once for the fill and once for the entities,
  // besides the frame check.
  void blocks(std::string_view text, std::size_t n, std::int64_t number) {
    const BlockCommand command = blockCommand(text, n, number);
    std::optional<JavaNBTCompound> entity;
    if (!command.data.empty()) {
      entity = blockEntityFor(command.state, command.name, command.data, command.min, number);
    }
    checkFrames(command, number);
    const BlockID id(command.state);
    visits_.charge(command.cells, number);
    grid_.fillCheckingCancellation(command.min, command.max, id, [] { checkCancellation(); });
    replaceBlockEntities(command, entity, number);
    // Tested after the fill because overlapping boxes replace cells, so the new total is not known
    // beforehand. As each box is itself within the limit, the grid can overshoot by at most one
    // box.
    if (static_cast<std::int64_t>(grid_.blocks.size()) > blockLimit_) {
      refuse(number, "modelLimit");
    }
  }

  JavaNBTCompound blockEntityFor(const std::string& state, const std::string& name,
                                 std::string_view data, const V3i& cell, std::int64_t number) {
    // Block-entity data needs a settled version: a header must have been read, or the caller must
    // have ruled headers out, and the version must be the one used for placement. Otherwise the
    // registry stays null and the line is refused.
    const MinecraftJavaStateRegistry* registry =
        headerAllowed_ || dataVersion_ != safePlacementDataVersion
            ? nullptr
            : MinecraftJavaStateRegistry::registry(dataVersion_);
    if (registry == nullptr) refuse(number, "nbtVersion");
    const auto entry = registry->blocks.find(name);
    // A block that is unknown to the registry or has no block entity is refused with the same
    // reason.
    if (entry == registry->blocks.end() || !entry->second.blockEntity) refuse(number, "nbtVersion");
    return checkedBlockEntity(*registry, *entry->second.blockEntity, state, data, cell, number);
  }

  void frame(std::string_view text, std::int64_t number) {
    const FrameCommand command = parseFrameCommand(text, number);
    const CoordinateMode mode =
        command.relative ? CoordinateMode::relative : CoordinateMode::absolute;
    // The occupied-cell test also catches a second frame in the same cell, since frames are stored
    // as blocks. Room for one more block is checked before adding, hence the >= here.
    if ((mode_ != CoordinateMode::unknown && mode_ != mode) ||
        grid_.blocks.contains(command.cell) ||
        static_cast<std::int64_t>(grid_.blocks.size()) >= blockLimit_) {
      refuse(number, "framePlacement");
    }
    mode_ = mode;
    visits_.charge(1, number);
    // The cell is recorded in both places: the grid holds the frame's state, and frames_ lets
    // checkFrames tell it from ordinary blocks that a fill may overwrite.
    frames_.insert(command.cell);
    grid_.setBlock(command.cell, BlockID(command.state));
  }

  std::int64_t blockLimit_;
  std::int64_t dataVersion_;
  // True while the next header may still choose a version; blockEntityFor reads it as "version not
  // settled yet".
  bool headerAllowed_;
  CoordinateMode mode_ = CoordinateMode::unknown;
  BlockGrid grid_;
  // Cells of the frames so far, each also present in grid_.blocks.
  CellSet frames_;
  VisitBudget visits_;
};

}  // namespace

// The base class is built before the members, so it must copy the key and arguments; only then may
// reason_ take them by move.
ImportError::ImportError(std::int64_t line, std::string reasonKey,
                         std::vector<FormatArgument> arguments)
    : Error("mcfunction.error", {line, LocalizedArgument{reasonKey, arguments}}),
      line_(line),
      reason_{std::move(reasonKey), std::move(arguments)} {}

// Both "~-3" and "-3" give -3. The caller has to keep the two kinds apart, as blockCommand does
// before it parses the values.
std::int64_t parseBlockCoordinate(std::string_view token, std::int64_t line) {
  if (token == "~") return 0;
  std::string_view number = token;
  if (number.starts_with('~')) number.remove_prefix(1);
  const std::optional<std::int64_t> value = parseDecimalInteger(number);
  if (!value || *value < -coordinateLimit || *value > coordinateLimit) {
    refuse(line, "coordinate", {std::string(token)});
  }
  return *value;
}

std::int64_t parseFrameCoordinate(std::string_view token, bool relative, std::int64_t line) {
  if (token.starts_with('~') != relative) refuse(line, "frameCommand");
  if (token == "~") return 0;
  const std::optional<double> value = decimalNumber(relative ? token.substr(1) : token);
  if (!value || std::fabs(*value) > static_cast<double>(coordinateLimit)) {
    refuse(line, "frameCommand");
  }
  // Twice the value must be whole: 1.5 doubles to 3 and passes, 0.25 doubles to 0.5 and is
  // refused. Absolute values may have any fraction.
  if (relative && std::floor(*value * 2) != *value * 2) refuse(line, "frameCommand");
  // Floor, not truncation, so that negative positions land in the right cell: -0.5 gives -1, and
  // 10.7 gives 10.
  return static_cast<std::int64_t>(std::floor(*value));
}

// Takes the position and the rest of the summon from either form, then follows one path. In the
// plain form the first word is not tested here; Importer::line has already matched it.
FrameCommand parseFrameCommand(std::string_view line, std::int64_t lineNumber) {
  const auto fail = [lineNumber]() { refuse(lineNumber, "frameCommand"); };
  std::string_view rest;
  std::vector<std::string_view> positions;
  const bool exportForm = line.starts_with(exportFramePrefix);
  if (exportForm) {
    const std::size_t run = line.find(runSummon);
    if (run == std::string_view::npos) fail();
    const std::vector<std::string_view> words = splitSpaces(line.substr(0, run));
    // Words 0 to 3 are "execute align xyz positioned", so the position starts at word 4.
    for (std::size_t i = 4; i < words.size() && positions.size() < 3; ++i) {
      positions.push_back(words[i]);
    }
    rest = line.substr(run + runSummon.size());
  } else {
    // Drops "summon" and the one character after it. Word 0 of what is left is the entity, so the
    // position starts at word 1.
    rest = line.size() > 7 ? line.substr(7) : std::string_view();
    const std::vector<std::string_view> words = splitSpaces(rest);
    for (std::size_t i = 1; i < words.size() && positions.size() < 3; ++i) {
      positions.push_back(words[i]);
    }
  }
  // Entity, three coordinates, and the data as one uncut piece; four pieces mean a frame without
  // data. In the export form these coordinates are only counted here, and the line comparison
  // below covers their text.
  const std::vector<std::string_view> pieces = splitWhitespace(rest, 5);
  const std::optional<TessariaFrameItemCatalog>& catalog =
      BlockTable<TessariaFrameItemCatalog>::shared();
  if (positions.size() != 3 || pieces.size() < 4 || !catalog) fail();

  const std::string entity = withDefaultNamespace(pieces[0]);
  if (entity != "minecraft:item_frame" && entity != "minecraft:glow_item_frame") fail();

  // The first coordinate sets the kind, and parseFrameCoordinate refuses the others if they
  // differ.
  const bool relative = positions[0].starts_with('~');
  const V3i cell{parseFrameCoordinate(positions[0], relative, lineNumber),
                 parseFrameCoordinate(positions[1], relative, lineNumber),
                 parseFrameCoordinate(positions[2], relative, lineNumber)};

  JavaNBTCompound data = pieces.size() == 5 ? parseSNBT(pieces[4]) : JavaNBTCompound();
  if (!data.contains("Facing")) data.set("Facing", JavaNBT::ofByte(0));
  const std::optional<std::string> state = itemFramePreviewStateFromNBT(entity, data, *catalog);
  if (!state) fail();

  // Rebuilds the line from the parsed cell and state and demands the same text, so anything the
  // parsing passed over, such as extra words, is refused instead of silently dropped. The tag
  // option and the relative mode are taken from the line itself.
  if (exportForm) {
    const McFunctionExporter::PlacementCommand command{cell, cell, BlockID(*state), std::nullopt};
    McFunctionExporter::ExportOptions options;
    options.usesFrameSupportTags = line.find("#tessaria:frame_support") != std::string_view::npos;
    options.relative = relative;
    options.maxLinesPerFile = 64000;
    options.baseFilename = "model";
    McFunctionExporter::validateCommandBounds(command, options);
    const std::string stateText = McFunctionExporter::validateBlockState(*state);
    if (McFunctionExporter::commandLine(options, stateText, command) != line) fail();
  }
  return FrameCommand{cell, relative, *state};
}

BlockGrid importGrid(std::string_view text, std::int64_t blockLimit, std::int64_t dataVersion,
                     bool acceptsVersionHeader, std::int64_t visitLimit) {
  Importer importer(blockLimit, dataVersion, acceptsVersionHeader, visitLimit);
  // Done before the first line is cut, so that a byte order mark cannot hide a header or command
  // at the start.
  text = withoutByteOrderMark(text);
  std::int64_t number = 0;
  while (true) {
    ++number;
    const std::size_t end = text.find('\n');
    importer.line(trimmedASCII(text.substr(0, end)), number);
    // The text after the last line break counts as a line too, even when empty: "a\nb\n" has
    // three. Leaving here also keeps npos + 1 from wrapping to 0 below.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return importer.finish();
}

}  // namespace Tessaria::MinecraftFunctionBlockImporter
