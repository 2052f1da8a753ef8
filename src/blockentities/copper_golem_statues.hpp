// Copper golem statues: the pose that Java keeps in the block state and Bedrock in the
// "CopperGolemStatue" block entity, read from either side, the Bedrock compound of a pose, the
// check that a compound holds no golem data, and the preview block of a statue read from Bedrock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The index of a pose is what the Bedrock compound stores in "Pose"; the system's own records
// keep the raw value (the case name).
enum class BedrockStatuePose : std::uint8_t { standing, sitting, running, star };

inline constexpr std::array<BedrockStatuePose, 4> allBedrockStatuePoses{
    BedrockStatuePose::standing, BedrockStatuePose::sitting, BedrockStatuePose::running,
    BedrockStatuePose::star};

std::string_view rawValue(BedrockStatuePose pose) noexcept;
// The pose named exactly so ("Star" is none).
std::optional<BedrockStatuePose> bedrockStatuePoseFromRawValue(std::string_view text) noexcept;

// The eight statue names: four oxidation stages, plain and waxed.
const BlockTableSet& copperGolemStatueNames();

// The pose of a Java statue ("copper_golem_pose", "standing" when absent). Refuses, with
// MinecraftNBTError::unsupported carrying "worldError.bedrock.statueData", a block that is no
// statue, carries a statue or water preview marker or names an unknown pose, and entity data
// other than "id" "minecraft:copper_golem_statue" with int coordinates and empty "components", or
// of a data version other than the 26.3 registry's. Errors reading the record pass on.
BedrockStatuePose bedrockStatuePoseFromJava(std::string_view javaState,
                                            const std::optional<MinecraftBlockEntityData>& entity);

// {"id" "CopperGolemStatue", position, "isMovable" 1, "Pose", "Actor" with the golem identifier
// and empty "SaveData"}. Throws MinecraftNBTError::malformed for a coordinate outside int32.
JavaNBTCompound statueBlockEntityCompound(BedrockStatuePose pose, const V3i& position);

// The pose of a Bedrock statue compound: "id" "CopperGolemStatue" and "Pose" an int 0 to 3.
std::optional<BedrockStatuePose> bedrockStatuePoseFromCompound(const JavaNBTCompound& compound);

// Whether a Bedrock statue compound holds nothing beyond what statueBlockEntityCompound writes
// ("isMovable" and "BlockEntityVersion" may be absent).
bool isDefaultStatueCompound(const JavaNBTCompound& compound);

// The preview of a Bedrock statue: the state with "copper_golem_pose" set and
// "preview_bedrock_statue_actor_unknown" set when the golem data is not known (removed when it
// is), keys ascending.
std::string previewStatueBlock(std::string_view state, bool actorKnown, BedrockStatuePose pose);

}  // namespace Tessaria
