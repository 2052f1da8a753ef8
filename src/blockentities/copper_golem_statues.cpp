/*
 * Moves a statue's pose between the Java block state and the Bedrock compound, and recognises
 * input that holds more than a pose. Java input that does not qualify ends in an exception, while
 * the Bedrock readers answer with none or false. The order of the enumeration ties both sides
 * together, since it indexes the name table and is the number stored in "Pose". What
 * statueBlockEntityCompound writes must stay acceptable to isDefaultStatueCompound, so the two
 * have to change together.
 */
#include "blockentities/copper_golem_statues.hpp"

#include "blockentities/compound_rules.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

// Indexed by the number of the pose, so the order must match BedrockStatuePose: 2 is "running".
constexpr std::array<std::string_view, 4> statuePoseNames{"standing", "sitting", "running", "star"};

// Shared by the builder and the check. With another value, compounds written earlier would no
// longer count as default.
constexpr std::string_view actorIdentifier = "minecraft:copper_golem<>";

// Since this never returns, code after a failed test may rely on the condition, as the dereference
// of `pose` does.
[[noreturn]] void refuseStatue() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.statueData");
}

}  // namespace

std::string_view rawValue(BedrockStatuePose pose) noexcept {
  return statuePoseNames[static_cast<std::size_t>(pose)];
}

std::optional<BedrockStatuePose> bedrockStatuePoseFromRawValue(std::string_view text) noexcept {
  return caseWithRawValue(allBedrockStatuePoses, text);
}

const BlockTableSet& copperGolemStatueNames() {
  static const BlockTableSet names{"minecraft:copper_golem_statue",
                                   "minecraft:exposed_copper_golem_statue",
                                   "minecraft:weathered_copper_golem_statue",
                                   "minecraft:oxidized_copper_golem_statue",
                                   "minecraft:waxed_copper_golem_statue",
                                   "minecraft:waxed_exposed_copper_golem_statue",
                                   "minecraft:waxed_weathered_copper_golem_statue",
                                   "minecraft:waxed_oxidized_copper_golem_statue"};
  return names;
}

BedrockStatuePose bedrockStatuePoseFromJava(std::string_view javaState,
                                            const std::optional<MinecraftBlockEntityData>& entity) {
  if (!copperGolemStatueNames().contains(canonicalBlockName(javaState))) refuseStatue();
  const BlockStateProperties properties = parseBlockStateProperties(javaState);
  // The presence of a marker is enough, whatever its value. previewStatueBlock sets the first one
  // when the golem data is not known, so such a preview cannot pass as a plain statue.
  if (properties.contains("preview_bedrock_statue_actor_unknown") ||
      properties.contains("preview_bedrock_water")) {
    refuseStatue();
  }
  const auto poseText = properties.find("copper_golem_pose");
  // Only a missing property falls back to standing. A name that is present but unknown, such as
  // "Star", gives no pose and is refused.
  const std::optional<BedrockStatuePose> pose = bedrockStatuePoseFromRawValue(
      poseText == properties.end() ? std::string_view("standing") : poseText->second);
  if (!pose) refuseStatue();
  if (!entity) return *pose;

  // Reading comes before the statue checks, so a damaged record raises its own error and not the
  // statue refusal.
  const JavaNBTCompound compound = blockEntityRootCompound(*entity);
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // Without a current registry the data version cannot be confirmed, so the entity is refused as
  // well.
  if (registry == nullptr || registry->dataVersion != entity->dataVersion) refuseStatue();
  if (compound.stringValue("id") != "minecraft:copper_golem_statue") refuseStatue();
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "components"})) refuseStatue();
  if (compound.contains("components") && !isEmptyCompoundEntry(compound, "components")) {
    refuseStatue();
  }
  for (const std::string_view axis : {"x", "y", "z"}) {
    // A coordinate may be missing here, but one that is present must be an int.
    if (compound.contains(axis) && !compound.intValue(axis)) refuseStatue();
  }
  return *pose;
}

JavaNBTCompound statueBlockEntityCompound(BedrockStatuePose pose, const V3i& position) {
  JavaNBTCompound c;
  setBlockEntityPosition(c, position);
  c.set("id", JavaNBT::ofString("CopperGolemStatue"));
  c.set("isMovable", JavaNBT::ofByte(1));
  // The type matters as well as the number, because bedrockStatuePoseFromCompound does not accept
  // a byte.
  c.set("Pose", JavaNBT::ofInt(static_cast<std::int32_t>(pose)));
  JavaNBTCompound actor;
  actor.set("ActorIdentifier", JavaNBT::ofString(actorIdentifier));
  // The empty record is written explicitly, since isDefaultStatueCompound refuses an actor without
  // it.
  actor.set("SaveData", JavaNBT());
  c.set("Actor", JavaNBT::ofCompound(std::move(actor)));
  return c;
}

std::optional<BedrockStatuePose> bedrockStatuePoseFromCompound(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "CopperGolemStatue") return std::nullopt;
  const std::optional<std::int32_t> index = compound.intValue("Pose");
  // The range is checked before the number is used as an index: 3 is the last pose, while 4 or -1
  // gives none.
  if (!index || *index < 0 || *index >= static_cast<std::int32_t>(allBedrockStatuePoses.size())) {
    return std::nullopt;
  }
  return allBedrockStatuePoses[static_cast<std::size_t>(*index)];
}

bool isDefaultStatueCompound(const JavaNBTCompound& compound) {
  if (!bedrockStatuePoseFromCompound(compound)) return false;
  if (!hasOnlyKeys(compound,
                   {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "Pose", "Actor"})) {
    return false;
  }
  if (!hasIntPosition(compound)) return false;
  const JavaNBT* actorValue = compound.find("Actor");
  const JavaNBTCompound* actor = actorValue != nullptr ? actorValue->compoundValue() : nullptr;
  // Exactly two entries, both checked by name below, leave no room for a third key with golem
  // data.
  if (actor == nullptr || actor->size() != 2) return false;
  if (actor->stringValue("ActorIdentifier") != actorIdentifier) return false;
  if (!isEmptyCompoundEntry(*actor, "SaveData")) return false;
  return isAbsentOrByte(compound, "isMovable", 1) &&
         isAbsentOrInt(compound, "BlockEntityVersion", 0);
}

std::string previewStatueBlock(std::string_view state, bool actorKnown, BedrockStatuePose pose) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // Replaces a pose that the state already names and leaves properties such as facing alone.
  properties.insert_or_assign("copper_golem_pose", std::string(rawValue(pose)));
  setUnknownMarker(properties, "preview_bedrock_statue_actor_unknown", actorKnown);
  return formatPreviewState(canonicalBlockName(state), properties);
}

}  // namespace Tessaria
