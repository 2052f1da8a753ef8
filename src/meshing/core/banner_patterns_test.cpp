/*
 * Checks the banner tables, the reading of pattern layers, the 64 × 64 image test and the eviction
 * rules of the texture cache. Layer reading is table-driven: NBT compounds are built in memory and
 * each is paired with the key it should give, or nullopt. The cache tests mostly use small local
 * caches with invented costs; one of them also fills the process-wide cache, and its entries stay
 * there for the rest of the process.
 */
#include "meshing/core/banner_patterns.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace Tessaria {
namespace {

// Takes the pairs by value so that the values can be moved into the compound.
JavaNBT compoundOf(std::vector<std::pair<std::string, JavaNBT>> entries) {
  JavaNBTCompound compound;
  for (auto& [key, value] : entries) compound.set(key, std::move(value));
  return JavaNBT::ofCompound(std::move(compound));
}

TEST(BannerPatterns, TablesHoldTheGamesVocabulary) {
  EXPECT_EQ(dyeColorNames().size(), 16U);
  EXPECT_EQ(dyeColorNames().front(), "white");
  EXPECT_EQ(dyeColorNames()[14], "red");
  EXPECT_EQ(dyeColorNames().back(), "black");
  EXPECT_EQ(bannerPatternNames().size(), 43U);
  EXPECT_EQ(bannerPatternCodesWithBase().size(), 43U);
  EXPECT_EQ(bannerPatternCodesWithBase().at("b"), "base");
  EXPECT_EQ(bannerPatternCodesWithBase().at("bl"), "square_bottom_left");
  EXPECT_EQ(bannerEmblemMasks().size(), 7U);
  // A mask filed under a name missing from the pattern list would never match a layer key, hence
  // the membership check beside the row width.
  for (const auto& [pattern, rows] : bannerEmblemMasks()) {
    EXPECT_TRUE(bannerPatternNames().contains(pattern)) << pattern;
    for (const auto& row : rows) EXPECT_EQ(row.size(), 11U) << pattern;
  }
}

TEST(BannerPatterns, LayersReadIntoPatternAndColour) {
  const auto asset = [](const char* id) {
    return compoundOf({{"asset_id", JavaNBT::ofString(id)}});
  };
  // An empty key means that the layer must be rejected.
  struct Case {
    JavaNBT layer;
    bool modern;
    std::optional<std::string> key;
  };
  std::vector<Case> cases;
  cases.push_back({compoundOf({{"pattern", JavaNBT::ofString("minecraft:stripe_top")},
                               {"color", JavaNBT::ofString("red")}}),
                   true, "stripe_top.red"});
  // Without a namespace the id must give the same key as the qualified one above.
  cases.push_back({compoundOf({{"pattern", JavaNBT::ofString("stripe_top")},
                               {"color", JavaNBT::ofString("red")}}),
                   true, "stripe_top.red"});
  cases.push_back(
      {compoundOf({{"pattern", asset("minecraft:globe")}, {"color", JavaNBT::ofString("lime")}}),
       true, "globe.lime"});
  cases.push_back({compoundOf({{"pattern", JavaNBT::ofString("othermod:stripe_top")},
                               {"color", JavaNBT::ofString("red")}}),
                   true, std::nullopt});
  // The pattern is valid here, so only the unknown dye can cause the rejection.
  cases.push_back({compoundOf({{"pattern", JavaNBT::ofString("stripe_top")},
                               {"color", JavaNBT::ofString("crimson")}}),
                   true, std::nullopt});
  cases.push_back({compoundOf({{"pattern", JavaNBT::ofString("minecraft:wave")},
                               {"color", JavaNBT::ofString("red")}}),
                   true, std::nullopt});
  cases.push_back(
      {compoundOf({{"Pattern", JavaNBT::ofString("bl")}, {"Color", JavaNBT::ofInt(14)}}), false,
       "square_bottom_left.red"});
  // Byte, int and long colours must read alike, which this case and its two neighbours cover.
  cases.push_back({compoundOf({{"Pattern", JavaNBT::ofString("b")}, {"Color", JavaNBT::ofByte(0)}}),
                   false, "base.white"});
  cases.push_back(
      {compoundOf({{"Pattern", JavaNBT::ofString("bl")}, {"Color", JavaNBT::ofLong(15)}}), false,
       "square_bottom_left.black"});
  // 16 and -1 lie just outside the range. The string and the float hold numbers that would be in
  // range, so they fail on their tag type alone.
  for (JavaNBT colour :
       {JavaNBT::ofInt(16), JavaNBT::ofInt(-1), JavaNBT::ofString("14"), JavaNBT::ofFloat(3)}) {
    cases.push_back(
        {compoundOf({{"Pattern", JavaNBT::ofString("bl")}, {"Color", std::move(colour)}}), false,
         std::nullopt});
  }
  cases.push_back({compoundOf({{"Pattern", JavaNBT::ofString("zz")}, {"Color", JavaNBT::ofInt(1)}}),
                   false, std::nullopt});
  // A legacy layer read as a modern one, and values that are no compound.
  cases.push_back(
      {compoundOf({{"Pattern", JavaNBT::ofString("bl")}, {"Color", JavaNBT::ofInt(14)}}), true,
       std::nullopt});
  cases.push_back({JavaNBT::ofString("stripe_top.red"), true, std::nullopt});
  cases.push_back({JavaNBT::ofInt(3), false, std::nullopt});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The index in the message identifies the failing row, as the cases have no names.
    EXPECT_EQ(bannerPatternLayers(cases[i].layer, cases[i].modern), cases[i].key) << "case " << i;
  }
}

TEST(BannerPatterns, TheCompositionHelperTakesOnly64By64Images) {
  // Opaque red has unequal channels, so a changed byte order would show in the comparison below.
  Image red = Image::transparent(64, 64);
  for (std::size_t i = 0; i < red.pixels.size(); i += 4) {
    red.pixels[i] = 255;
    red.pixels[i + 3] = 255;
  }
  const auto bytes = bannerCompositionHelper(red);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 16'384U);
  for (std::size_t i = 0; i < bytes->size(); i += 4) {
    ASSERT_EQ((*bytes)[i], 255);
    ASSERT_EQ((*bytes)[i + 1], 0);
    ASSERT_EQ((*bytes)[i + 2], 0);
    ASSERT_EQ((*bytes)[i + 3], 255);
  }
  EXPECT_FALSE(bannerCompositionHelper(Image::transparent(32, 32)));
  EXPECT_FALSE(bannerCompositionHelper(Image{}));
}

// The image is tiny because the cache goes by the cost passed to insert, not by the size of the
// pixels.
std::shared_ptr<const Meshing::PreviewBannerTextureValue> texture() {
  auto value = std::make_shared<Meshing::PreviewBannerTextureValue>();
  value->image = Image::transparent(2, 2);
  return value;
}

TEST(BannerTextureCache, EvictsTheLeastRecentlyUsedPastEitherLimit) {
  Meshing::BannerTextureCache cache(3, 100);
  // The three entries cost 90 of 100 and fill all three places, so the next insert breaks both
  // limits.
  cache.insert("a", texture(), 30);
  cache.insert("b", texture(), 30);
  cache.insert("c", texture(), 30);
  ASSERT_NE(cache.find("a"), nullptr);  // a is now the most recent
  cache.insert("d", texture(), 30);     // four entries: b goes
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(cache.size(), 3U);
  cache.insert("e", texture(), 50);  // cost 140 > 100: the least recent, c and then a, go
  EXPECT_EQ(cache.find("c"), nullptr);
  EXPECT_EQ(cache.find("a"), nullptr);
  // This lookup also makes d the most recent entry, ahead of e.
  EXPECT_NE(cache.find("d"), nullptr);
  EXPECT_EQ(cache.totalCost(), 80U);
  // The old cost is taken off before the new one counts: 80 - 30 + 10 = 60.
  cache.insert("d", texture(), 10);  // replacing keeps one entry per key
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.totalCost(), 60U);
  cache.insert("huge", texture(), 101);  // costlier than the whole limit: not kept
  EXPECT_EQ(cache.find("huge"), nullptr);
  // The shared cache holds 128 textures of the composition's cost.
  auto& shared = Meshing::bannerTextureCache();
  // 200 inserts against 128 places push out the first 72, banner0 to banner71, whatever the cache
  // held before.
  for (int i = 0; i < 200; ++i) {
    shared.insert("banner" + std::to_string(i), texture(), Meshing::bannerTextureCost);
  }
  EXPECT_EQ(shared.size(), 128U);
  EXPECT_NE(shared.find("banner199"), nullptr);
  EXPECT_EQ(shared.find("banner0"), nullptr);
}

TEST(BannerTextureCache, IsSafeToUseFromSeveralThreads) {
  Meshing::BannerTextureCache cache(16, 1 << 20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 500; ++i) {
        // 7 and 40 share no factor, so each thread runs through all 40 keys. With 16 places, the
        // threads keep evicting one another's entries.
        const std::string key = std::to_string((i * 7 + t) % 40);
        // Lookup and insert are two separate steps, so two threads may both miss a key and both
        // insert it; the second insert must replace the first.
        if (!cache.find(key)) cache.insert(key, texture(), 64);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(cache.size(), 16U);
  // Fails if a replacement or an eviction under contention leaves its cost behind.
  EXPECT_EQ(cache.totalCost(), cache.size() * 64);
}

}  // namespace
}  // namespace Tessaria
