// Ten prompts through the planner, the compiler and the enclosure check; the same prompt gives
// the same plan and grid on one thread and on several at once, and under a Turkish locale; each
// result rendered offscreen as the preview draws a model (written as prompt_*.png when
// TESSARIA_WRITE_SNAPSHOTS names a folder).
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <locale.h>
#include <future>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "generator/creative_planner.hpp"
#include "generator/enclosure.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/building_plans.hpp"
#include "support/building_prompts.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

namespace P = CreativeStructurePlanner;
using TestingSupport::buildingPrompts;

// What one prompt yields. When the planner returns no plan, run hands back the defaults: an empty
// plan and checksum 0.
struct Outcome {
  BuildingPlan plan;
  std::uint64_t checksum = 0;
  std::size_t blocks = 0;
  bool closed = false;
};

// Takes one prompt through the whole chain with variation seed 0. The compile seed comes from the
// plan itself, so equal plans are compiled with equal seeds.
Outcome run(const char* prompt) {
  const auto result = P::plan(prompt, false, 0);
  if (!result) return {};
  const BuildingBuildResult built = BuildingCompiler::compile(
      result->plan, TestingSupport::catalogTagResolver(), P::compileSeed(result->plan));
  return {result->plan, TestingSupport::gridChecksum(built.grid), built.grid.blocks.size(),
          validateEnclosure(built).isClosed};
}

std::vector<Outcome> runAll() {
  std::vector<Outcome> outcomes;
  for (const auto& prompt : buildingPrompts()) outcomes.push_back(run(prompt.prompt));
  return outcomes;
}

void expectSame(const std::vector<Outcome>& a, const std::vector<Outcome>& b, const char* where) {
  // Ends this helper on a size mismatch, since the loop indexes both vectors with the same i.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].plan, b[i].plan) << where << " " << buildingPrompts()[i].name;
    EXPECT_EQ(a[i].checksum, b[i].checksum) << where << " " << buildingPrompts()[i].name;
  }
}

TEST(CreativeDeterminism, OneThreadManyThreadsAndATurkishLocale) {
  // The reference run, made before any thread starts and before a locale changes.
  const std::vector<Outcome> alone = runAll();

  std::vector<std::future<std::vector<Outcome>>> parallel;
  // std::launch::async forces a separate thread per run; with the default policy the work might be
  // deferred and run one after another inside get().
  for (int i = 0; i < 4; ++i) parallel.push_back(std::async(std::launch::async, runAll));
  for (auto& future : parallel) expectSame(alone, future.get(), "threads");

  // ICU's default locale and, where the system has it, the C library's.
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  // Null when the system lacks this locale, so the C library half is skipped then.
  const locale_t turkishC = newlocale(LC_ALL_MASK, "tr_TR.UTF-8", nullptr);
  // uselocale affects the calling thread alone, so the Turkish run has to happen on this thread
  // and not through std::async.
  if (turkishC) uselocale(turkishC);
  const std::vector<Outcome> turkish = runAll();
  if (turkishC) {
    // The thread must leave the locale before freelocale, because freeing one still in use is
    // undefined.
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(turkishC);
  }
  // ICU's default holds for the whole process, so it is put back before the comparison and before
  // other tests run.
  icu::Locale::setDefault(previous, status);
  expectSame(alone, turkish, "tr_TR");
  EXPECT_EQ(P::normalizePrompt("DIŞ KAPI İÇİN"), "dis kapi icin");
  if (!turkishC) std::printf("(no tr_TR.UTF-8 C locale here: only ICU's default was Turkish)\n");
}

Image render(const BlockGrid& grid) {
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(nullptr, grid);
  RenderScene scene = makeCoverScene(prepared, &catalog);
  return TestingSupport::offscreen().render(scene, scene.firstCameraNode(), 640, 640);
}

TEST(CreativeEndToEnd, TenPromptsPlannedCompiledCheckedAndRendered) {
  for (const auto& prompt : buildingPrompts()) {
    const auto result = P::plan(prompt.prompt, false, 0);
    // Stops the test at the first prompt without a plan, because the lines below dereference the
    // result.
    ASSERT_TRUE(result) << prompt.name;
    const BuildingBuildResult built = BuildingCompiler::compile(
        result->plan, TestingSupport::catalogTagResolver(), P::compileSeed(result->plan));
    const BuildingValidationResult validation = validateEnclosure(built);
    EXPECT_GT(built.grid.blocks.size(), 100U) << prompt.name;
    // Compiling must keep the floor count that was planned.
    EXPECT_EQ(built.plan.floors.count, result->plan.floors.count);
    std::printf("%-18s floors %lld, canvas %lld x %lld, roof %s, %zu volumes, %zu blocks, %s\n",
                prompt.name, static_cast<long long>(result->plan.floors.count),
                static_cast<long long>(result->sketch.canvasWidth),
                static_cast<long long>(result->sketch.canvasDepth),
                rawValue(result->sketch.roof.shape), result->sketch.volumes.size(),
                built.grid.blocks.size(), validation.isClosed ? "closed" : "open");
    for (const auto& line : result->summaryLines) std::printf("    %s\n", line.c_str());
    const Image image = render(built.grid);
    TestingSupport::writeSnapshotIfAsked(image, std::string("prompt_") + prompt.name);
    // Part of the picture is not background.
    const auto corner = TestingSupport::pixelAt(image, 0, 0);
    // Looks at every eighth pixel both ways: a 640 by 640 picture gives 6400 samples, of which
    // more than 100 must differ from the top left corner.
    std::size_t drawn = 0;
    for (std::int32_t y = 0; y < image.height; y += 8)
      for (std::int32_t x = 0; x < image.width; x += 8)
        if (TestingSupport::pixelAt(image, x, y) != corner) ++drawn;
    EXPECT_GT(drawn, 100U) << prompt.name;
  }
}

}  // namespace
}  // namespace Tessaria
