// What the world screens' tests share: the one offscreen application with its own task runner, a
// queue onto its thread, waiting on its event loop, a small Java world on disk, and snapshots
// for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "support/java_world_writer.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/snapshots.hpp"
#include "worlds/views/views_test_application.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria::TestingSupport {



// A section as worlds of data version 5023 write it: the palette entries as {"": state}.
inline JavaNBT stringPaletteSection(std::int64_t y, const std::vector<std::string>& palette,
                                    const std::vector<int>& indices) {
  std::vector<JavaNBT> entries;
  for (const std::string& state : palette) entries.push_back(JavaNBT::ofCompound(compoundOf({{"", nbtString(state)}})));
  JavaNBTCompound states = compoundOf({{"palette", listOf(NBTTag::compound, std::move(entries))},
                                       {"data", JavaNBT::ofLongArray(packIndices(indices, indexBits(palette.size()), false))}});
  return JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(static_cast<std::int8_t>(y))},
                                         {"block_states", JavaNBT::ofCompound(std::move(states))}}));
}

// A Java world of 4 × 4 generated chunks around the origin (x and z from -32 to 31): stone,
// dirt, grass at y 63 and a low hill to the north-east, the player at 8.5 64 8.5.
// `plain`: stone only, for a store whose state tables know little more. `dataVersion`: of the
// level and every chunk.
inline MinecraftWorldDescriptor makeJavaWorld(const std::filesystem::path& folder, const std::string& name,
                                              bool plain = false, std::int32_t dataVersion = 5023) {
  writeBytes(folder / "level.dat",
             gzipNBT(levelData(name, {{"DataVersion", JavaNBT::ofInt(dataVersion)},
                                      {"Player", JavaNBT::ofCompound(playerCompound(8.5, 64, 8.5,
                                                                                    "minecraft:overworld"))}})));
  writeBytes(folder / "session.lock", "");
  const std::vector<std::string> palette =
      plain ? std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:stone", "minecraft:stone",
                                       "minecraft:stone"}
            : std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:dirt",
                                       "minecraft:grass_block[snowy=false]", "minecraft:oak_log[axis=y]"};
  RegionWriter negative;
  RegionWriter positive;
  RegionWriter mixedA;
  RegionWriter mixedB;
  for (std::int64_t cx = -2; cx <= 1; ++cx) {
    for (std::int64_t cz = -2; cz <= 1; ++cz) {
      std::vector<int> low(4096, 0);
      std::vector<int> high(4096, 0);
      for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
          for (int x = 0; x < 16; ++x) {
            const std::int64_t wx = cx * 16 + x;
            const std::int64_t wz = cz * 16 + z;
            // The hill rises toward x 20, z -20.
            const std::int64_t dx = wx - 20;
            const std::int64_t dz = wz + 20;
            const std::int64_t hill = std::max<std::int64_t>(0, 6 - (dx * dx + dz * dz) / 40);
            const std::int64_t top = 63 + hill;
            const int index = y * 256 + z * 16 + x;
            for (const auto& [section, base] : {std::pair{&low, 48}, std::pair{&high, 64}}) {
              const std::int64_t wy = base + y;
              int block = 0;
              if (wy < top - 3) {
                block = 1;
              } else if (wy < top) {
                block = 2;
              } else if (wy == top) {
                block = 3;
              }
              (*section)[static_cast<std::size_t>(index)] = block;
            }
          }
        }
      }
      // A tree trunk by the player.
      if (cx == 0 && cz == 0) {
        for (int y = 0; y < 5; ++y) high[static_cast<std::size_t>(y * 256 + 3 * 16 + 13)] = 4;
      }
      JavaNBTCompound chunk =
          modernChunk(cx, cz, {stringPaletteSection(3, palette, low), stringPaletteSection(4, palette, high)},
                      dataVersion);
      chunk.set("Status", nbtString("minecraft:full"));
      RegionWriter& region = cx < 0 ? (cz < 0 ? negative : mixedA) : (cz < 0 ? mixedB : positive);
      region.addChunk(cx, cz, chunk);
    }
  }
  writeBytes(folder / "region" / "r.-1.-1.mca", negative.bytes());
  writeBytes(folder / "region" / "r.-1.0.mca", mixedA.bytes());
  writeBytes(folder / "region" / "r.0.-1.mca", mixedB.bytes());
  writeBytes(folder / "region" / "r.0.0.mca", positive.bytes());
  MinecraftWorldDescriptor world;
  world.id = folder.string();
  world.displayName = name;
  world.folderURL = folder;
  world.levelDataURL = folder / "level.dat";
  return world;
}

}  // namespace Tessaria::TestingSupport
