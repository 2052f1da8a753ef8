// Sculk sensors, calibrated sensors, catalysts and shriekers: whether the Java block is at rest,
// whether a Bedrock compound is the block's idle default, and the preview marker of one that is
// not.
#pragma once

#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria {

bool isSculkBlock(std::string_view name) noexcept;
// The sculk sensor and the calibrated sculk sensor.
bool isSculkSensorBlock(std::string_view name) noexcept;

// Whether a Java sculk state is at rest: no bloom, no shriek, an inactive unpowered sensor.
bool isRestingSculkState(std::string_view javaState);

// Whether a Bedrock compound is the idle default of the sculk block its state names: the kind's
// id, int coordinates, and at most an empty "cursors" (catalyst) or a "VibrationListener" holding
// nothing but an empty "selector" (the others).
bool isDefaultSculkSensorCompound(const JavaNBTCompound& compound, std::string_view bedrockState);

// The id with "preview_bedrock_sensor_unknown" set when not reproducible, removed when it is.
std::string previewSensorBlock(std::string_view state, bool reproducible);

}  // namespace Tessaria
