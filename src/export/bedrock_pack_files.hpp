// The files of a Bedrock behaviour pack that rebuilds a model: the function bodies written by the
// build loop (bedrock_build.hpp), the anchor entity that runs long exports one part per tick, the
// tick registration and the one-block structures; the error of the Bedrock exporter and the rule
// for the characters of Bedrock names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria::BedrockFunctionExporter {

// The length of the structure namespace ("ts_" and 32 hexadecimal digits) and of the placeholder
// written for it into a body.
inline constexpr std::size_t structureNamespaceLength = 35;

// The text of one function file under construction: command lines, each ending with "\n", and
// the offsets at which a 35-byte placeholder waits for the structure namespace.
struct FunctionBody {
  std::string bytes;
  std::vector<std::size_t> namespaceOffsets;
  bool operator==(const FunctionBody&) const = default;

  // This body followed by `other`, whose offsets move by this body's length before the append.
  void append(const FunctionBody& other);
};

// One structure of an export: a name without extension, unique in the export, and the complete
// little-endian .mcstructure file.
struct StructureEntry {
  std::string name;
  std::string data;
  bool operator==(const StructureEntry&) const = default;
};

// One file of the pack: a path relative to the pack root, with "/".
struct PackFile {
  std::string path;
  std::string data;
  bool operator==(const PackFile&) const = default;
};

// The exporter's error: "worldError.export.failed" with what failed (a state or a function name)
// and the reason, worded when shown ("Bedrock export failed for %@. %@").
class UnsupportedBlock : public Error {
 public:
  UnsupportedBlock(std::string raw, LocalizedArgument reason);
  // The reason given by a key of the localisation tables and its arguments.
  static UnsupportedBlock withKey(std::string raw, std::string reasonKey,
                                  std::vector<FormatArgument> arguments = {});

  const std::string& raw() const noexcept { return raw_; }
  const LocalizedArgument& reason() const noexcept { return reason_; }

 private:
  std::string raw_;
  LocalizedArgument reason_;
};

// The reason key of an UnsupportedBlock, or the key of any other error: what tests and reports
// group failures by.
std::string failureKey(const Error& error);

// The character of a namespace for one Unicode scalar: itself for "a"-"z", "0"-"9", "_" and "-",
// otherwise "_" (upper-case letters included; callers lower-case first).
std::string namespaceCharacter(char32_t scalar);

// True when a byte of the name lies outside "a"-"z", "0"-"9", "_" and "-"; false for "".
bool containsInvalidNameCharacter(std::string_view name) noexcept;

// "functions/" + name + ".mcfunction" holding the lines joined by "\n" with a final "\n".
PackFile functionFileData(std::string_view name, const std::vector<std::string>& lines);

// The body's bytes with `namespaceBytes` written over the placeholder at every offset. Offsets
// whose placeholder would not fit in the bytes are left alone.
std::string substituteNamespace(std::string_view namespaceBytes, const FunctionBody& body);

// True when every structure name begins with "water_" or "empty_" (true for none).
bool onlyWaterOrEmptyStructures(const std::vector<StructureEntry>& structures);

// A JSON text as the game's pack files are written: keys ascending, no white space, and "/"
// inside strings written as "\/". `json` is the compact dump of an object whose keys are already
// sorted (nlohmann's objects are); the step only escapes the slashes, which outside strings
// cannot occur in JSON.
std::string escapeJSONSlashes(std::string_view json);

// The namespaces of one pack (fresh for every call of writeBehaviorPack).
struct PackNamespaces {
  std::string structures;  // "ts_" + 32 hexadecimal digits
  std::string functions;   // "ts_" + 12 hexadecimal digits
};

// "ts_" and the 32 lower-case hexadecimal digits of a new random version-4 UUID.
std::string newStructureNamespace();
// "ts_" and the first 12 digits of another.
std::string newFunctionNamespace();

// The pack files of an export: function files (one file for a single body; else the entry,
// start, run, finish, part and tick functions, "functions/tick.json" and the anchor entity), then
// the structures under "structures/<namespace>/". The entry function is named `entryName` when
// given, else `defaultName`.
std::vector<PackFile> writeBehaviorPack(const std::optional<std::string>& entryName,
                                        std::string_view defaultName,
                                        const std::vector<FunctionBody>& bodies,
                                        const std::vector<StructureEntry>& structures);
// The same with the namespaces given (tests).
std::vector<PackFile> writeBehaviorPack(const std::optional<std::string>& entryName,
                                        std::string_view defaultName,
                                        const std::vector<FunctionBody>& bodies,
                                        const std::vector<StructureEntry>& structures,
                                        const PackNamespaces& namespaces);

}  // namespace Tessaria::BedrockFunctionExporter
