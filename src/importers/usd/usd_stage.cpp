/*
 * Turns a root layer and the layers it reaches into one tree of composed prims. StageComposer
 * loads layers on demand through StageFiles, collects for each prim the list of opinions about it,
 * strongest first, merges that list into a StagePrim, and then does the same for the children with
 * the same list. Each opinion carries the arc it came through, which translates paths between its
 * source layers and the stage. Merged attribute values point into the layers, which the stage
 * therefore keeps. Broken or refused references and sublayers are logged and skipped, whereas a
 * spent budget ends the whole composition. The path index is built last, once the tree no longer
 * changes.
 */
#include "importers/usd/usd_stage.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "core/ascii.hpp"
#include "core/import_types.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/obj_files.hpp"
#include "importers/usd/usda_reader.hpp"
#include "importers/usd/usdc_reader.hpp"
#include "platform/cancellation.hpp"
#include "platform/log.hpp"

namespace Tessaria::USD {
namespace {

// Thrown outside the one try block here, which catches only MalformedLayer, so a spent budget
// leaves composeStage() instead of yielding a partial stage.
[[noreturn]] void overBudget() { throw GLTFPackageResources::ResourceLimit(); }

// Calls `piece` for every "/"-separated piece of `text`, empty ones included.
template <class Piece>
void forEachPiece(std::string_view text, Piece&& piece) {
  // "A//B" gives "A", "" and "B", and an empty text gives one empty piece. Callers rely on seeing
  // the empty ones to refuse or skip them.
  for (std::size_t start = 0;;) {
    const std::size_t slash = text.find('/', start);
    piece(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

// "/A/B": absolute, at least one piece, no piece empty or holding what marks a property, a
// variant selection or a relative step.
bool isPrimPath(std::string_view path) {
  // "/" alone is too short to pass, and "/A/" fails on its empty last piece.
  if (path.size() < 2 || path.front() != '/') return false;
  bool valid = true;
  forEachPiece(path.substr(1), [&](std::string_view piece) {
    if (piece.empty() || piece.find_first_of(".{}[]") != std::string_view::npos) valid = false;
  });
  return valid;
}

// A name is appended to its parent's path, so one holding a slash or a dot would produce a path
// that reads as another prim or as a property.
bool isPrimName(std::string_view name) {
  return !name.empty() && name.find_first_of("/.{}[]") == std::string_view::npos;
}

// Whether `path` is `prefix` or lies below it (a child prim or a property of it).
bool isWithin(std::string_view path, std::string_view prefix) {
  // The character after the prefix decides: "/A/B" and "/A.x" lie within "/A", but "/AB" does not.
  // "/" does not work as a prefix here; the root arc is handled apart for that reason.
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/' || path[prefix.size()] == '.';
}

// Descends one level per piece and gives null as soon as a piece has no match. `path` must start
// with a slash, which is cut off unchecked. The result points into the layer.
const Prim* primAt(const Layer& layer, std::string_view path) {
  const std::vector<Prim>* level = &layer.rootPrims;
  const Prim* found = nullptr;
  bool missing = false;
  forEachPiece(path.substr(1), [&](std::string_view piece) {
    if (missing) return;
    const auto match = std::find_if(level->begin(), level->end(),
                                    [&](const Prim& prim) { return prim.name == piece; });
    if (match == level->end()) {
      missing = true;
      return;
    }
    found = &*match;
    level = &match->children;
  });
  return missing ? nullptr : found;
}

void logArc(std::string_view reason, std::string_view message) {
  logOnce(LogLevel::warning, std::string("usd.stage.") + std::string(reason), message);
}

}  // namespace

// Joins the path to the folder of the layer that wrote it: "./tex/a.png" in "sets/room.usda" gives
// "sets/tex/a.png". Any ".." is refused, even one that would stay inside the folder, so the result
// cannot climb.
std::optional<std::string> resolveAssetPath(std::string_view fromLayer,
                                            std::string_view assetPath) {
  if (assetPath.empty() || assetPath.front() == '/') return std::nullopt;
  for (const char c : assetPath) {
    if (isASCIIControl(static_cast<unsigned char>(c)) || c == '\\' || c == '[' || c == ']')
      return std::nullopt;
  }
  std::string resolved;
  if (const std::size_t slash = fromLayer.rfind('/'); slash != std::string_view::npos) {
    resolved = fromLayer.substr(0, slash);
  }
  bool refused = false;
  bool first = true;
  bool any = false;
  forEachPiece(assetPath, [&](std::string_view piece) {
    // A colon counts only in the first piece, where it marks a scheme or a drive, as in "http:" or
    // "C:". "tex/a:b.png" passes.
    if (first && piece.find(':') != std::string_view::npos) refused = true;
    first = false;
    if (piece == "..") refused = true;
    if (refused || piece.empty() || piece == ".") return;
    if (!resolved.empty()) resolved.push_back('/');
    resolved.append(piece);
    any = true;
  });
  // Without `any`, a path such as "./" would resolve to the bare folder.
  if (refused || !any) return std::nullopt;
  return resolved;
}

// The extension picks the reader, except for "usd", which can be either form and is told apart by
// its bytes. Bytes under a "usda" name go to the text reader whatever they hold.
Layer parseLayer(std::string_view name, std::span<const std::uint8_t> bytes,
                 const LayerLimits& limits) {
  const std::string extension = lowerExtension(std::filesystem::path(name));
  if (extension == "usdc" || (extension == "usd" && isCrate(bytes))) return readUSDC(bytes, limits);
  if (extension == "usda" || extension == "usd") {
    return readUSDA(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    limits);
  }
  throw MalformedLayer("not a layer file extension");
}

// A single number or flag becomes a list of one. Null, text and other kinds give an empty list, so
// callers cannot tell a missing value from an empty one.
std::vector<double> numberList(const Value* value) {
  if (value == nullptr) return {};
  if (const auto* list = std::get_if<std::vector<double>>(value)) return *list;
  if (const auto* integers = std::get_if<std::vector<std::int64_t>>(value)) {
    return std::vector<double>(integers->begin(), integers->end());
  }
  if (const std::optional<double> number = scalarNumber(value)) return {*number};
  return {};
}

// Lists count only with exactly one element: [3] gives 3, while [3, 4] gives none. Flags give 1 or
// 0.
std::optional<double> scalarNumber(const Value* value) noexcept {
  if (value == nullptr) return std::nullopt;
  if (const auto* number = std::get_if<double>(value)) return *number;
  if (const auto* integer = std::get_if<std::int64_t>(value)) {
    return static_cast<double>(*integer);
  }
  if (const auto* flag = std::get_if<bool>(value)) return *flag ? 1.0 : 0.0;
  if (const auto* list = std::get_if<std::vector<double>>(value); list && list->size() == 1) {
    return list->front();
  }
  if (const auto* integers = std::get_if<std::vector<std::int64_t>>(value);
      integers && integers->size() == 1) {
    return static_cast<double>(integers->front());
  }
  return std::nullopt;
}

// Accepts tokens and strings alike. The pointer reaches into `value` and lasts no longer than it;
// other kinds give null.
const std::string* textOf(const Value* value) noexcept {
  if (value == nullptr) return nullptr;
  if (const auto* token = std::get_if<Token>(value)) return &token->text;
  return std::get_if<std::string>(value);
}

const StageAttribute* StagePrim::attribute(std::string_view attributeName) const noexcept {
  for (const StageAttribute& a : attributes) {
    if (a.name == attributeName) return &a;
  }
  return nullptr;
}

const StageRelationship* StagePrim::relationship(std::string_view relationshipName) const noexcept {
  for (const StageRelationship& r : relationships) {
    if (r.name == relationshipName) return &r;
  }
  return nullptr;
}

// Takes the full stage path, such as "/A/B". The root above the top prims is not indexed, so "/"
// gives null, as do prims dropped during composition.
const StagePrim* Stage::prim(std::string_view path) const {
  const auto found = primsByPath_.find(path);
  return found == primsByPath_.end() ? nullptr : found->second;
}

// In the order the layers were first read, root layer first. Names that could not be read are not
// among them.
std::vector<std::string> Stage::layerNames() const {
  std::vector<std::string> names;
  for (const auto& [name, layer] : *layers_) names.push_back(name);
  return names;
}

// Builds one stage. Opinions are gathered strongest first: for a prim, its records in the
// layer stack that holds it, then the selected variants of those records, then, for each
// reference or payload of those records in order, the same again for the referenced prim.
class StageComposer {
 public:
  StageComposer(StageFiles& files, const StageLimits& limits, Stage& stage)
      : files_(files), limits_(limits), stage_(stage) {}

  void compose() {
    // A malformed root throws from loadLayer() itself; a missing one comes back as none and throws
    // on the next line. Other layers are skipped in both cases.
    const std::optional<std::size_t> root = loadLayer(files_.rootLayer(), true);
    if (!root) throw MalformedLayer("no root layer");
    const Layer& rootLayer = layer(*root);
    // Both settings come from the root layer alone; sublayers have no say in them.
    stage_.upAxis_ = rootLayer.upAxis;
    stage_.metersPerUnit_ = rootLayer.metersPerUnit;
    // Lives on this stack frame while the opinions point to it. That is enough because composed
    // prims keep translated paths, not arcs.
    const Arc rootArc{*root, "/", "/", nullptr, 0, true};
    std::vector<Opinion> pseudoRoot;
    for (const std::size_t index : layerStack(*root)) {
      pseudoRoot.push_back(
          Opinion{nullptr, nullptr, nullptr, &layer(index).rootPrims, index, &rootArc});
    }
    // The empty parent path makes the top prims "/A" rather than "//A".
    stage_.rootPrims_ = composeChildren("", pseudoRoot, 1);
    // Must come after the assignment: the index stores addresses of prims, and prims move between
    // vectors while the tree is being built.
    indexPrims();
  }

 private:
  // How the opinions of one layer stack reach the stage: the prim at `source` in the stack of
  // `stackRoot` lands at the stage path `target`.
  struct Arc {
    std::size_t stackRoot = 0;
    std::string source;
    std::string target;
    // Leads back to the root arc; the cycle check walks it.
    const Arc* parent = nullptr;
    std::int64_t depth = 0;
    // The root layer stack, whose paths are stage paths.
    bool root = false;
  };

  // One record's opinions about a prim; a variant's contents have no prim record of their own.
  struct Opinion {
    // Null marks an opinion without specifier, type, selections or references of its own; every
    // pass that needs those skips it.
    const Prim* prim = nullptr;
    const std::vector<Attribute>* attributes = nullptr;
    const std::vector<Relationship>* relationships = nullptr;
    const std::vector<Prim>* children = nullptr;
    // The layer that wrote the record, against which its relative asset paths are resolved.
    std::size_t layer = 0;
    const Arc* arc = nullptr;
  };

  // The arcs of one prim's opinions, at fixed places.
  using Arcs = std::vector<std::unique_ptr<Arc>>;

  // The chosen variant of each variant set, by set name.
  using Selections = std::vector<std::pair<std::string_view, std::string_view>>;

  const Layer& layer(std::size_t index) const { return (*stage_.layers_)[index].second; }
  const std::string& layerName(std::size_t index) const { return (*stage_.layers_)[index].first; }

  // The layer's index, reading it on first use; none when it is missing or malformed. Every
  // distinct name tried counts against the layer budget.
  std::optional<std::size_t> loadLayer(const std::string& name, bool isRoot = false) {
    // Failed names are remembered too, as none, so a missing layer referenced a thousand times is
    // tried once.
    if (const auto found = byName_.find(name); found != byName_.end()) return found->second;
    // Checked before reading. With a limit of 2 the root and one more name pass, and a third
    // distinct name throws even if its file is missing.
    if (static_cast<std::int64_t>(byName_.size()) >= limits_.maxLayers) overBudget();
    std::optional<Layer> read;
    try {
      read = files_.readLayer(name, limits_.layer);
    } catch (const MalformedLayer&) {
      if (isRoot) throw;
      logArc("malformedLayer", "USD: a malformed sublayer or referenced layer was ignored");
    }
    std::optional<std::size_t> index;
    if (read) {
      index = stage_.layers_->size();
      stage_.layers_->emplace_back(name, std::move(*read));
    } else if (!isRoot) {
      logArc("missingLayer", "USD: a missing sublayer or referenced layer was ignored");
    }
    byName_.emplace(name, index);
    return index;
  }

  // The layer and its sublayers, strongest first (each sublayer followed by its own).
  const std::vector<std::size_t>& layerStack(std::size_t root) {
    // Cached by the index of the top layer. References into an unordered_map survive later
    // insertions, so the returned stack stays valid while other stacks are added.
    if (const auto found = stacks_.find(root); found != stacks_.end()) return found->second;
    std::vector<std::size_t> stack;
    std::vector<std::size_t> chain;
    appendStack(root, stack, chain);
    return stacks_.emplace(root, std::move(stack)).first->second;
  }

  // Recursion bounded by the layer budget: the chain holds distinct layers only.
  void appendStack(std::size_t index, std::vector<std::size_t>& stack,
                   std::vector<std::size_t>& chain) {
    // `chain` holds the layers now being expanded, `stack` all those placed so far. Each layer in
    // the chain is in the stack as well, so this test has to come first for a cycle to be logged.
    // A layer merely listed twice keeps its stronger place silently.
    if (std::find(chain.begin(), chain.end(), index) != chain.end()) {
      logArc("sublayerCycle", "USD: a sublayer cycle was ignored");
      return;
    }
    if (std::find(stack.begin(), stack.end(), index) != stack.end()) return;
    // Placed before its sublayers, as it is stronger. A root listing a and b, where a lists c,
    // gives root, a, c, b.
    stack.push_back(index);
    chain.push_back(index);
    for (const std::string& subLayer : layer(index).subLayers) {
      const std::optional<std::string> name = resolveAssetPath(layerName(index), subLayer);
      if (!name) {
        logArc("refusedAsset", "USD: an asset path leaving the model's folder was not followed");
        continue;
      }
      if (const std::optional<std::size_t> loaded = loadLayer(*name)) {
        appendStack(*loaded, stack, chain);
      }
    }
    chain.pop_back();
  }

  // Charges the stage's composition work budget.
  void spend(std::int64_t cost) {
    // One counter for the whole stage, never reset, so many cheap prims can exhaust it as well as
    // one costly prim.
    work_ += cost;
    if (work_ > limits_.maxCompositionWork) overBudget();
  }

  // Appends an opinion, charging the prim's and the stage's budgets.
  void add(const Opinion& opinion, std::vector<Opinion>& opinions) {
    if (static_cast<std::int64_t>(opinions.size()) >= limits_.maxPrimOpinions) overBudget();
    // The cost follows the size of the record: 3 attributes, 1 relationship and 2 children cost 1
    // + 3 + 1 + 2 = 7. Records brought in repeatedly by references are charged each time.
    std::int64_t cost = 1;
    if (opinion.attributes) cost += static_cast<std::int64_t>(opinion.attributes->size());
    if (opinion.relationships) cost += static_cast<std::int64_t>(opinion.relationships->size());
    if (opinion.children) cost += static_cast<std::int64_t>(opinion.children->size());
    spend(cost);
    opinions.push_back(opinion);
  }

  // The path in the arc's layer stack of the prim composed at `stagePath`.
  static std::string sourcePath(const Arc& arc, std::string_view stagePath) {
    // `stagePath` must be the arc's target or lie below it, as the cut is made by length. With
    // source "/Chair" and target "/Room/C", "/Room/C/Leg" becomes "/Chair/Leg".
    if (arc.root) return std::string(stagePath);
    return arc.source + std::string(stagePath.substr(arc.target.size()));
  }

  // A path of the arc's layer stack as a stage path; none when it lies outside what the arc
  // brings into the stage.
  static std::optional<std::string> mapped(const Arc& arc, std::string_view path) {
    // The reverse of sourcePath(). With source "/Chair" and target "/Room/C",
    // "/Chair/Mat.outputs:surface" becomes "/Room/C/Mat.outputs:surface", while "/Table" was not
    // brought along and gives none.
    if (arc.root) return std::string(path);
    if (!isWithin(path, arc.source)) return std::nullopt;
    return arc.target + std::string(path.substr(arc.source.size()));
  }

  static std::vector<std::string> mappedPaths(const Arc& arc,
                                              const std::vector<std::string>& paths) {
    // Paths outside the arc are left out and the rest keep their order, so the result can be
    // shorter than the input or empty.
    std::vector<std::string> result;
    for (const std::string& path : paths) {
      if (std::optional<std::string> stagePath = mapped(arc, path)) {
        result.push_back(std::move(*stagePath));
      }
    }
    return result;
  }

  // The opinions of the prim a reference or payload names, under a new arc; none when the arc
  // is refused.
  std::vector<Opinion> referenced(const Reference& reference, const Opinion& from,
                                  std::string_view stagePath, Arcs& arcs) {
    // Without an asset path the reference stays in the same layer stack: the target is looked up
    // in all its layers, not just in the one that wrote the reference.
    std::size_t stackRoot = from.arc->stackRoot;
    if (!reference.assetPath.empty()) {
      const std::optional<std::string> name =
          resolveAssetPath(layerName(from.layer), reference.assetPath);
      if (!name) {
        logArc("refusedAsset", "USD: an asset path leaving the model's folder was not followed");
        return {};
      }
      const std::optional<std::size_t> loaded = loadLayer(*name);
      if (!loaded) return {};
      stackRoot = *loaded;
    }
    std::string target = reference.primPath;
    if (target.empty()) {
      const std::string& defaultPrim = layer(stackRoot).defaultPrim;
      if (defaultPrim.empty()) {
        logArc("noDefaultPrim", "USD: a reference to a layer without a default prim was ignored");
        return {};
      }
      target = "/" + defaultPrim;
    }
    if (!isPrimPath(target)) {
      logArc("badTarget", "USD: a reference to a path that is no prim path was ignored");
      return {};
    }
    // Refuses a target that already contains the prim being composed. If /A/B references /A in its
    // own stack, B would get another B below it without end. Checking the parent arcs as well
    // catches loops that pass through other layers.
    for (const Arc* arc = from.arc; arc != nullptr; arc = arc->parent) {
      if (arc->stackRoot == stackRoot && isWithin(sourcePath(*arc, stagePath), target)) {
        logArc("cycle", "USD: a reference cycle was ignored");
        return {};
      }
    }
    if (from.arc->depth + 1 > limits_.maxReferenceDepth) overBudget();
    // Held by pointer, since opinions keep the arc's address while `arcs` grows. The target is the
    // final stage path even for nested arcs, so one translation is enough at any depth.
    const Arc& arc = *arcs.emplace_back(std::make_unique<Arc>(
        Arc{stackRoot, target, std::string(stagePath), from.arc, from.arc->depth + 1, false}));
    std::vector<Opinion> opinions;
    // Each layer of the stack that has the prim adds an opinion, so the referenced prim comes with
    // its own sublayers applied.
    for (const std::size_t index : layerStack(stackRoot)) {
      if (const Prim* prim = primAt(layer(index), target)) {
        opinions.push_back(
            Opinion{prim, &prim->attributes, &prim->relationships, &prim->children, index, &arc});
      }
    }
    if (opinions.empty()) {
      logArc("noTargetPrim", "USD: a reference to a prim that does not exist was ignored");
    }
    return opinions;
  }

  // Appends `local`, then (with `selections`) each selected variant of those records followed by
  // what the variant's arcs bring, then what the records' own arcs bring: the strength order of
  // local opinions, variants and references. Recursion bounded by the reference depth budget.
  void gather(const std::vector<Opinion>& local, std::string_view stagePath,
              const Selections* selections, std::vector<Opinion>& opinions, Arcs& arcs) {
    // Remembers where the local records lie by index, as the vector grows and may reallocate
    // below.
    const std::size_t first = opinions.size();
    for (const Opinion& opinion : local) add(opinion, opinions);
    const std::size_t last = opinions.size();
    // Goes depth first: all that the first reference brings, including its nested references,
    // comes before the second reference.
    const auto follow = [&](const std::vector<Reference>& references, const Opinion& from) {
      // Every arc tried costs work, the refused and empty ones too.
      spend(static_cast<std::int64_t>(references.size()));
      for (const Reference& reference : references) {
        const std::vector<Opinion> target = referenced(reference, from, stagePath, arcs);
        if (!target.empty()) gather(target, stagePath, selections, opinions, arcs);
      }
    };
    if (selections != nullptr) {
      for (std::size_t i = first; i < last; ++i) {
        // A copy, because add() can reallocate the vector this element is in.
        const Opinion owner = opinions[i];
        if (owner.prim == nullptr) continue;
        for (const Prim::Variant& variant : owner.prim->variants) {
          const bool selected =
              std::any_of(selections->begin(), selections->end(), [&](const auto& chosen) {
                return chosen.first == variant.set && chosen.second == variant.name;
              });
          if (!selected) continue;
          // The null prim keeps variant contents out of the choice of type, specifier and
          // selections. Layer and arc are the owner's, so paths written in the variant translate
          // like the record's own.
          const Opinion contents{nullptr,           &variant.attributes, &variant.relationships,
                                 &variant.children, owner.layer,         owner.arc};
          add(contents, opinions);
          follow(variant.references, contents);
        }
      }
    }
    // Runs after all variants. With records R1 and R2, where R1 has a selected variant V, the
    // order is R1, R2, V, what V references, then what R1 and R2 reference.
    for (std::size_t i = first; i < last; ++i) {
      const Opinion from = opinions[i];
      if (from.prim != nullptr) follow(from.prim->references, from);
    }
  }

  // Every opinion about the prim, strongest first, the selected variants in place; the arcs they
  // came through are kept in `arcs`. The selections are the strongest of the opinions outside
  // variants.
  std::vector<Opinion> allOpinions(const std::vector<Opinion>& local, std::string_view stagePath,
                                   Arcs& arcs) {
    // Two passes, since a selection may be written on a referenced prim and is known only once the
    // references have been followed. The second pass starts afresh, because variants belong in the
    // middle of the order and not at its end.
    std::vector<Opinion> opinions;
    gather(local, stagePath, nullptr, opinions, arcs);
    Selections selections;
    for (const Opinion& opinion : opinions) {
      if (opinion.prim == nullptr) continue;
      for (const auto& [set, name] : opinion.prim->variantSelections) {
        // The opinions come strongest first, so the first choice for a set stands and weaker ones
        // are ignored.
        const bool known = std::any_of(selections.begin(), selections.end(),
                                       [&](const auto& chosen) { return chosen.first == set; });
        if (!known) selections.emplace_back(set, name);
      }
    }
    // With nothing selected a second pass would give the same list and be charged to the work
    // budget again.
    if (selections.empty()) return opinions;
    std::vector<Opinion> withVariants;
    gather(local, stagePath, &selections, withVariants, arcs);
    return withVariants;
  }

  // Settles each field of an attribute separately: if the strongest opinion has only a connection,
  // the value still comes from a weaker one. Relies on `opinions` being strongest first.
  void mergeProperties(const std::vector<Opinion>& opinions, StagePrim& prim) const {
    struct Resolved {
      bool value = false;
      bool connections = false;
      bool interpolation = false;
      bool elementSize = false;
    };
    // Attributes found by name: a linear search while they are few, a map beyond.
    constexpr std::size_t fewAttributes = 16;
    std::unordered_map<std::string_view, std::size_t> attributeIndex;
    // Gives the attribute's position, adding it when new. A position stays right while the vector
    // grows; a pointer would not.
    const auto indexOf = [&](std::string_view name) {
      if (prim.attributes.size() <= fewAttributes) {
        for (std::size_t i = 0; i < prim.attributes.size(); ++i) {
          if (prim.attributes[i].name == name) return i;
        }
      } else if (const auto found = attributeIndex.find(name); found != attributeIndex.end()) {
        return found->second;
      }
      const std::size_t added = prim.attributes.size();
      prim.attributes.emplace_back();
      prim.attributes.back().name = name;
      // The 17th attribute switches the search over: all 17 positions go into the map at once, and
      // from then on each new one is added as it comes.
      if (added == fewAttributes) {
        for (std::size_t i = 0; i <= added; ++i) attributeIndex.emplace(prim.attributes[i].name, i);
      } else if (added > fewAttributes) {
        attributeIndex.emplace(name, added);
      }
      return added;
    };
    std::vector<Resolved> resolved;
    std::unordered_set<std::string_view> relationshipNames;
    for (const Opinion& opinion : opinions) {
      if (opinion.attributes != nullptr) {
        for (const Attribute& attribute : *opinion.attributes) {
          const std::size_t at = indexOf(attribute.name);
          // True exactly when indexOf() has just added the attribute, which keeps `resolved` in
          // step with prim.attributes. The record kept is thus the strongest one.
          if (at == resolved.size()) {
            prim.attributes[at].record = &attribute;
            resolved.emplace_back();
          }
          StageAttribute& merged = prim.attributes[at];
          Resolved& done = resolved[at];
          if (!done.value && attribute.value) {
            // Set before looking at the kind: a strongest value holding std::monostate leaves the
            // merged value null and also hides weaker values.
            done.value = true;
            if (!std::holds_alternative<std::monostate>(*attribute.value)) {
              merged.value = &*attribute.value;
              merged.valueLayer = layerName(opinion.layer);
            }
          }
          if (!done.connections && !attribute.connections.empty()) {
            // Settled even if no path can be mapped to the stage, so weaker connections do not
            // step in. An empty authored list counts as no opinion.
            done.connections = true;
            merged.connections = mappedPaths(*opinion.arc, attribute.connections);
          }
          if (!done.interpolation && !attribute.interpolation.empty()) {
            done.interpolation = true;
            merged.interpolation = attribute.interpolation;
          }
          // An element size of 1 counts as not given, so a weaker opinion of 3 shows through it.
          if (!done.elementSize && attribute.elementSize != 1) {
            done.elementSize = true;
            merged.elementSize = attribute.elementSize;
          }
        }
      }
      if (opinion.relationships != nullptr) {
        for (const Relationship& relationship : *opinion.relationships) {
          // The strongest relationship of a name is taken whole, even with no targets; lists are
          // not joined. A single opinion is taken as it stands, without the set.
          const bool known =
              opinions.size() > 1 && !relationshipNames.insert(relationship.name).second;
          if (known) continue;
          prim.relationships.push_back(StageRelationship{
              relationship.name, mappedPaths(*opinion.arc, relationship.targets)});
        }
      }
    }
  }

  // The composed prim, or none when it is not defined, inactive or a class.
  std::optional<StagePrim> composePrim(std::string path, std::string_view name,
                                       const std::vector<Opinion>& local, std::int64_t depth) {
    checkCancellation();
    // Counts prims that are dropped below as well, so undefined and inactive ones also use up the
    // budget.
    if (++prims_ > limits_.maxPrims) overBudget();
    // The arcs of this prim's opinions, which its children's opinions point to as well.
    Arcs arcs;
    const std::vector<Opinion> opinions = allOpinions(local, path, arcs);
    const Prim* defining = nullptr;
    std::optional<bool> active;
    StagePrim prim;
    for (const Opinion& opinion : opinions) {
      if (opinion.prim == nullptr) continue;
      // An "over" only adds to a prim and does not define it. An over in the root layer with a def
      // in a referenced layer gives a defined prim; overs alone give none.
      if (defining == nullptr && opinion.prim->specifier != Specifier::over) {
        defining = opinion.prim;
      }
      // Stays open until an opinion states it, so the strongest statement wins. If none does, the
      // prim counts as active.
      if (!active) active = opinion.prim->active;
      if (prim.typeName.empty()) prim.typeName = opinion.prim->typeName;
    }
    // Returning before the children are composed drops the whole subtree, not just this prim.
    if (defining == nullptr || defining->specifier == Specifier::classSpec) return std::nullopt;
    if (active == false) return std::nullopt;
    prim.name = name;
    // Moved only now: gathering worked on a view of `path`, and the arcs hold their own copies.
    prim.path = std::move(path);
    mergeProperties(opinions, prim);
    prim.children = composeChildren(prim.path, opinions, depth + 1);
    return prim;
  }

  // The children of a prim at `depth` - 1, in the order their names first appear from the
  // weakest opinion up.
  std::vector<StagePrim> composeChildren(const std::string& parentPath,
                                         const std::vector<Opinion>& opinions, std::int64_t depth) {
    // Order and strength run in opposite directions, hence two loops. With strong children C, A
    // and weak children A, B the order is A, B, C, while the opinions on A still start with the
    // strong one.
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, std::vector<Opinion>> byName;
    for (auto opinion = opinions.rbegin(); opinion != opinions.rend(); ++opinion) {
      if (opinion->children == nullptr) continue;
      for (const Prim& child : *opinion->children) {
        if (!isPrimName(child.name)) continue;
        if (byName.try_emplace(child.name).second) order.push_back(child.name);
      }
    }
    // Returns before the depth check, so a prim at the deepest allowed level may exist as long as
    // it has no children.
    if (order.empty()) return {};
    if (depth > limits_.maxPrimDepth) overBudget();
    for (const Opinion& opinion : opinions) {
      if (opinion.children == nullptr) continue;
      for (const Prim& child : *opinion.children) {
        if (!isPrimName(child.name)) continue;
        // The child inherits the arc of the parent's opinion, since its paths translate by the
        // same prefix. That arc must therefore outlive this call.
        byName[child.name].push_back(Opinion{&child, &child.attributes, &child.relationships,
                                             &child.children, opinion.layer, opinion.arc});
      }
    }
    std::vector<StagePrim> children;
    for (const std::string_view name : order) {
      std::string path = parentPath;
      path.push_back('/');
      path.append(name);
      if (std::optional<StagePrim> child =
              composePrim(std::move(path), name, byName[name], depth)) {
        // Moving prims into a growing vector changes their addresses, which is why no pointer to
        // one is taken until indexPrims().
        children.push_back(std::move(*child));
      }
    }
    return children;
  }

  // Uses a list of pending prims instead of recursion; the order of visits does not matter, as
  // names are unique below a parent and so are paths. The reserved size is an upper bound, because
  // prims_ includes dropped prims.
  void indexPrims() {
    stage_.primsByPath_.reserve(static_cast<std::size_t>(prims_));
    std::vector<const StagePrim*> pending;
    for (const StagePrim& prim : stage_.rootPrims_) pending.push_back(&prim);
    while (!pending.empty()) {
      const StagePrim* prim = pending.back();
      pending.pop_back();
      stage_.primsByPath_.emplace(prim->path, prim);
      for (const StagePrim& child : prim->children) pending.push_back(&child);
    }
  }

  StageFiles& files_;
  const StageLimits& limits_;
  Stage& stage_;
  // None marks a name that was tried and could not be loaded.
  std::unordered_map<std::string, std::optional<std::size_t>> byName_;
  std::unordered_map<std::size_t, std::vector<std::size_t>> stacks_;
  std::int64_t prims_ = 0;
  std::int64_t work_ = 0;
};

// The index points at prims in vectors owned by the stage. Those survive a move of the stage, as a
// moved vector hands over its buffer. The composer and its arcs are gone on return.
Stage composeStage(StageFiles& files, const StageLimits& limits) {
  Stage stage;
  StageComposer(files, limits, stage).compose();
  return stage;
}

}  // namespace Tessaria::USD
