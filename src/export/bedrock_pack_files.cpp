/*
 * Assembles the files of a behavior pack from function bodies and structures. A single body
 * becomes one function under the entry name. Any other number is spread over game ticks: the entry
 * function summons an invisible anchor entity, a tick function runs one part per turn by the
 * anchor's score, and after the last part the anchor removes itself. Bodies hold gaps for the
 * structure namespace, which is written in at the recorded offsets and also names the folder of
 * the structure files, so both must come from the same PackNamespaces.
 */
#include "export/bedrock_pack_files.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/random_uuid.hpp"

namespace Tessaria::BedrockFunctionExporter {
namespace {

// Upper-case letters, dots, slashes and bytes from 0x80 up are all refused.
bool isNameByte(unsigned char byte) noexcept {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' ||
         byte == '-';
}

std::string jsonText(const nlohmann::json& value) { return escapeJSONSlashes(value.dump()); }

// The identifiers made here are used by the functions of the pack: the finish function fires the
// ":finish" event, which adds the ":done" group, whose instant_despawn removes the anchor.
nlohmann::json anchorEntity(const std::string& functions, const std::string& identifier) {
  using nlohmann::json;
  json entity;
  entity["format_version"] = "1.21.0";
  json& body = entity["minecraft:entity"];
  body["description"] = {{"identifier", identifier},
                         {"runtime_identifier", "minecraft:armor_stand"},
                         {"is_spawnable", false},
                         {"is_summonable", true}};
  // Brace lists of key and value pairs turn into objects, so the list of triggers has to be
  // spelled json::array.
  body["components"] = {
      {"minecraft:physics", {{"has_gravity", false}, {"has_collision", false}}},
      {"minecraft:collision_box", {{"width", 0}, {"height", 0}}},
      {"minecraft:pushable", {{"is_pushable", false}, {"is_pushable_by_piston", false}}},
      {"minecraft:damage_sensor",
       {{"triggers", json::array({{{"cause", "all"}, {"deals_damage", "no"}}})}}}};
  body["component_groups"] = {{functions + ":done", {{"minecraft:instant_despawn", json::object()}}}};
  body["events"] = {
      {functions + ":finish", {{"add", {{"component_groups", json::array({functions + ":done"})}}}}}};
  return entity;
}

}  // namespace

void FunctionBody::append(const FunctionBody& other) {
  // Taken before the bytes grow, because the appended offsets count from the start of the other
  // body: with 10 bytes here, its offset 4 becomes 14.
  const std::size_t base = bytes.size();
  bytes += other.bytes;
  namespaceOffsets.reserve(namespaceOffsets.size() + other.namespaceOffsets.size());
  for (const std::size_t offset : other.namespaceOffsets) namespaceOffsets.push_back(base + offset);
}

UnsupportedBlock::UnsupportedBlock(std::string raw, LocalizedArgument reason)
    : Error("worldError.export.failed", {raw, reason}),
      raw_(std::move(raw)),
      reason_(std::move(reason)) {}

UnsupportedBlock UnsupportedBlock::withKey(std::string raw, std::string reasonKey,
                                           std::vector<FormatArgument> arguments) {
  return UnsupportedBlock(std::move(raw), LocalizedArgument{std::move(reasonKey),
                                                            std::move(arguments)});
}

// An UnsupportedBlock reports the key of its specific reason instead of the general export key it
// passes to Error.
std::string failureKey(const Error& error) {
  if (const auto* unsupported = dynamic_cast<const UnsupportedBlock*>(&error)) {
    return unsupported->reason().key;
  }
  return error.key();
}

std::string namespaceCharacter(char32_t scalar) {
  // The range test must come before the cast, which keeps only the low byte: U+0161 would
  // otherwise turn into 0x61 and pass as the letter a.
  if (scalar < 0x80 && isNameByte(static_cast<unsigned char>(scalar))) {
    return std::string(1, static_cast<char>(scalar));
  }
  return "_";
}

// An empty name has no invalid character and gives false, so callers must test for emptiness
// themselves.
bool containsInvalidNameCharacter(std::string_view name) noexcept {
  for (const char byte : name) {
    if (!isNameByte(static_cast<unsigned char>(byte))) return true;
  }
  return false;
}

PackFile functionFileData(std::string_view name, const std::vector<std::string>& lines) {
  PackFile file{"functions/" + std::string(name) + ".mcfunction", {}};
  for (const std::string& line : lines) {
    file.data += line;
    // The last line gets its newline too; without any lines the file is empty.
    file.data += '\n';
  }
  return file;
}

// Overwrites as many bytes as the namespace has, so the length never changes and later offsets
// stay right. Each offset must therefore mark a gap of exactly the namespace's length.
std::string substituteNamespace(std::string_view namespaceBytes, const FunctionBody& body) {
  std::string bytes = body.bytes;
  for (const std::size_t offset : body.namespaceOffsets) {
    // The first test keeps the unsigned subtraction from wrapping. A namespace that would run past
    // the end is skipped: with 10 bytes, offset 8 and 5 characters, only 2 are left.
    if (offset > bytes.size() || bytes.size() - offset < namespaceBytes.size()) continue;
    bytes.replace(offset, namespaceBytes.size(), namespaceBytes);
  }
  return bytes;
}

// An empty list gives true.
bool onlyWaterOrEmptyStructures(const std::vector<StructureEntry>& structures) {
  for (const StructureEntry& structure : structures) {
    const std::string_view name = structure.name;
    if (!name.starts_with("water_") && !name.starts_with("empty_")) return false;
  }
  return true;
}

// Turns "a/b" into "a\/b", which JSON reads as the same string. The input must not contain escaped
// slashes yet, as their backslash would be kept and another one added.
std::string escapeJSONSlashes(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 8);
  for (const char character : json) {
    if (character == '/') out += '\\';
    out += character;
  }
  return out;
}

std::string newStructureNamespace() { return "ts_" + randomUUIDHex(); }

std::string newFunctionNamespace() { return "ts_" + randomUUIDHex().substr(0, 12); }

std::vector<PackFile> writeBehaviorPack(const std::optional<std::string>& entryName,
                                        std::string_view defaultName,
                                        const std::vector<FunctionBody>& bodies,
                                        const std::vector<StructureEntry>& structures) {
  // Fresh namespaces on each call keep two packs apart; the overload below gives repeatable output
  // when the caller fixes them.
  return writeBehaviorPack(entryName, defaultName, bodies, structures,
                           PackNamespaces{newStructureNamespace(), newFunctionNamespace()});
}

std::vector<PackFile> writeBehaviorPack(const std::optional<std::string>& entryName,
                                        std::string_view defaultName,
                                        const std::vector<FunctionBody>& bodies,
                                        const std::vector<StructureEntry>& structures,
                                        const PackNamespaces& namespaces) {
  const std::string name = entryName ? *entryName : std::string(defaultName);
  const std::string& S = namespaces.structures;
  std::vector<PackFile> files;
  // The 8 covers the seven extra files of the branch with several parts: entry, start, run,
  // finish, tick, tick.json and the entity.
  files.reserve(bodies.size() + structures.size() + 8);
  // An empty list of bodies takes the other branch as well.
  if (bodies.size() == 1) {
    files.push_back({"functions/" + name + ".mcfunction", substituteNamespace(S, bodies.front())});
  } else {
    const std::string& F = namespaces.functions;
    const std::string identifier = F + ":anchor";
    // Drops the first three characters, so "ts_0123456789ab" gives the objective "ts0123456789ab".
    // The min keeps substr from throwing when the namespace is shorter than three.
    const std::string objective = "ts" + F.substr(std::min<std::size_t>(3, F.size()));
    const std::string anchor = "@e[type=" + identifier + "]";
    const std::string count = std::to_string(bodies.size());
    // While an anchor is found the start is skipped, so calling the entry function again does not
    // begin a second run.
    files.push_back(functionFileData(
        name, {"execute unless entity " + anchor + " run function " + F + "/start"}));
    // The order matters: the objective and the anchor must both exist before the last line sets
    // the anchor's score to 0.
    files.push_back(functionFileData(
        F + "/start", {"scoreboard objectives add " + objective + " dummy",
                       "summon " + identifier + " " + F + " ~ ~ ~",
                       "effect " + anchor + " invisibility 999999 0 true",
                       "scoreboard players set " + anchor + " " + objective + " 0"}));
    std::vector<std::string> run;
    run.reserve(bodies.size() + 2);
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      const std::string part = std::to_string(k);
      run.push_back("execute if score @s " + objective + " matches " + part + " run function " +
                    F + "/part_" + part);
    }
    // The score is raised after the part lines, or part 0 would be skipped and two parts could run
    // in one turn. With three bodies the scores 0, 1 and 2 each run their part; the third turn
    // then raises the score to 3, which matches "3.." and finishes at once.
    run.push_back("scoreboard players add @s " + objective + " 1");
    run.push_back("execute if score @s " + objective + " matches " + count + ".. run function " +
                  F + "/finish");
    files.push_back(functionFileData(F + "/run", run));
    files.push_back(functionFileData(F + "/finish", {"event entity @s " + F + ":finish"}));
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      files.push_back({"functions/" + F + "/part_" + std::to_string(k) + ".mcfunction",
                       substituteNamespace(S, bodies[k])});
    }
    std::vector<std::string> tick;
    // The pack does not record where the anchor was summoned, so each dimension gets its own line.
    // c=1 limits a line to one anchor.
    for (const std::string_view dimension : {"overworld", "nether", "the_end"}) {
      tick.push_back("execute in " + std::string(dimension) + " as @e[type=" + identifier +
                     ",c=1] at @s run function " + F + "/run");
    }
    files.push_back(functionFileData(F + "/tick", tick));
    // The game runs the functions listed in this file on every tick, which is what drives the
    // parts forward.
    files.push_back({"functions/tick.json",
                     jsonText(nlohmann::json{{"values", nlohmann::json::array({F + "/tick"})}})});
    files.push_back({"entities/" + F + "_anchor.json", jsonText(anchorEntity(F, identifier))});
  }
  for (const StructureEntry& structure : structures) {
    files.push_back({"structures/" + S + "/" + structure.name + ".mcstructure", structure.data});
  }
  return files;
}

}  // namespace Tessaria::BedrockFunctionExporter
