/*
 * Exercises the cover store with real image files in a scratch folder, a real task runner and a
 * queue that plays the UI thread. recordWithCover() writes a file and lists its record, and
 * loadNow() pumps the queue until the answer is there. The tests cover shared reads, cancelling,
 * the ways a request grows stale, and files that give no image.
 */
#include "library/cover_store.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;

// Only the first of a pixel's four bytes takes the shade; the others stay 255.
std::string jpegOf(std::int32_t width, std::int32_t height, std::uint8_t shade) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = shade;
  return encodeJPEG(image, 0.9);
}

class CoverStoreTest : public ::testing::Test {
 protected:
  // The store asks `listed` and `scratch` through `this` on each call, so a test can unlist a
  // record later by changing the set.
  CoverStoreTest()
      : store(TestingSupport::testTaskRunner(), queue.post(), [this](const RecordID& id, const std::string& path) {
          return listed.contains({id, path});
        }, [this] { return scratch.path(); }) {}

  // The tag goes into both the id and the file name, so different tags give separate records and
  // covers. Without the entry in `listed` each request for the record would be stale.
  SavedModelRecord recordWithCover(std::uint8_t tag, const std::string& bytes) {
    SavedModelRecord record;
    record.id.bytes[15] = tag;
    record.previewImagePath = scratch.write("cover-" + std::to_string(tag) + ".jpg", bytes).string();
    listed.insert({record.id, record.previewImagePath});
    return record;
  }
  // Stale and cached requests are answered inside load(), so the queue's condition already holds
  // for them.
  CoverLoad loadNow(const CoverRequest& request) {
    std::optional<CoverLoad> result;
    store.load(request, [&](CoverLoad load) { result = std::move(load); });
    EXPECT_TRUE(queue.runUntil([&] { return result.has_value(); }));
    return result.value_or(CoverLoad{});
  }

  // The store is declared last and destroyed first, while the queue and the set it uses still
  // exist.
  ScratchFolder scratch{"library-covers"};
  PostQueue queue;
  std::set<std::pair<RecordID, std::string>> listed;
  CoverStore store;
};

TEST_F(CoverStoreTest, LoadsOfOneRequestShareOneRead) {
  const SavedModelRecord record = recordWithCover(1, jpegOf(1024, 600, 10));
  const CoverRequest request = store.request(record);
  std::optional<CoverLoad> first;
  std::optional<CoverLoad> second;
  store.load(request, [&](CoverLoad load) { first = load; });
  store.load(request, [&](CoverLoad load) { second = load; });
  ASSERT_TRUE(queue.runUntil([&] { return first && second; }));
  ASSERT_TRUE(first->image);
  // Equal pointers, not just equal pixels: both waiters received the result of one decoding.
  EXPECT_EQ(first->image, second->image);
  EXPECT_EQ(first->image->width, 512);
  EXPECT_EQ(first->image->height, 300);
  // Now from the cache, the same image again.
  EXPECT_EQ(loadNow(request).image, first->image);
}

TEST_F(CoverStoreTest, CancelledWaitersGetNothingAndTheLastStopsTheRead) {
  const SavedModelRecord record = recordWithCover(1, jpegOf(64, 64, 10));
  const CoverRequest request = store.request(record);
  std::optional<CoverLoad> leaving;
  std::optional<CoverLoad> staying;
  const auto waiter = store.load(request, [&](CoverLoad load) { leaving = load; });
  store.load(request, [&](CoverLoad load) { staying = load; });
  store.cancel(request, waiter);
  // The cancelled waiter is answered within cancel() itself, before the queue is pumped.
  ASSERT_TRUE(leaving);
  EXPECT_FALSE(leaving->image);
  ASSERT_TRUE(queue.runUntil([&] { return staying.has_value(); }));
  EXPECT_TRUE(staying->image);

  const SavedModelRecord other = recordWithCover(2, jpegOf(64, 64, 20));
  const CoverRequest alone = store.request(other);
  std::optional<CoverLoad> gone;
  // load() is evaluated first, as an argument, and its return value is the number to cancel.
  store.cancel(alone, store.load(alone, [&](CoverLoad load) { gone = load; }));
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->image);
  // Gives the stopped read time to report back, when no entry waits for it any more.
  queue.runFor(std::chrono::milliseconds(100));
}

TEST_F(CoverStoreTest, RewrittenCoversRemovedRecordsAndSwitchedAccountsMakeRequestsStale) {
  const SavedModelRecord record = recordWithCover(1, jpegOf(64, 64, 10));
  const CoverRequest before = store.request(record);
  ASSERT_TRUE(loadNow(before).image);
  // The same path as the record's cover, now 32 pixels wide, so the width checked below tells the
  // new file from the cached 64-pixel image.
  scratch.write("cover-1.jpg", jpegOf(32, 32, 200));
  store.coverChanged(record.previewImagePath);
  EXPECT_FALSE(store.isCurrent(before));
  EXPECT_FALSE(loadNow(before).image);
  const CoverLoad after = loadNow(store.request(record));
  ASSERT_TRUE(after.image);
  EXPECT_EQ(after.image->width, 32);

  const CoverRequest current = store.request(record);
  store.reset();
  EXPECT_FALSE(store.isCurrent(current));
  EXPECT_FALSE(loadNow(current).image);

  listed.clear();
  // This request is freshly made and has the right epoch and version; only the missing listing
  // makes it stale.
  EXPECT_FALSE(store.isCurrent(store.request(record)));
}

TEST_F(CoverStoreTest, MissingAndDamagedCoversAreReported) {
  const std::string good = jpegOf(64, 64, 10);
  SavedModelRecord missing = recordWithCover(1, good);
  fs::remove(missing.previewImagePath);
  const SavedModelRecord truncated = recordWithCover(2, good.substr(0, good.size() / 3));
  // A PNG header that declares an enormous image.
  std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x06\0\0\0", 29);
  const SavedModelRecord oversized = recordWithCover(3, huge);
  const SavedModelRecord text = recordWithCover(4, "not an image");
  for (const SavedModelRecord& record : {missing, truncated, oversized, text}) {
    // A file that is gone, cut short, oversized or no image at all gives the same answer, since
    // readThumbnail() returns none for each.
    const CoverLoad load = loadNow(store.request(record));
    EXPECT_FALSE(load.image) << record.previewImagePath;
    EXPECT_TRUE(load.missing) << record.previewImagePath;
  }
  // Nothing was cached: a cover written afterwards is read.
  scratch.write("cover-4.jpg", good);
  store.coverChanged(text.previewImagePath);
  EXPECT_TRUE(loadNow(store.request(text)).image);
}

}  // namespace
}  // namespace Tessaria
