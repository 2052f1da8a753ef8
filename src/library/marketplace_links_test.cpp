/*
 * Runs the link hooks against a real library in a scratch folder and checks both the list and the
 * edits store, because a change has to reach the two alike. Tests save records, link them to
 * made-up model ids and then play the marketplace's part with titles, states and covers. Results
 * the library posts to its UI thread wait in a queue that a test has to run itself.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.hpp"
#include "library/marketplace_links.hpp"
#include "library/record_edits.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::errorKey;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;

// The grey value tells covers apart; the size of 30 by 30 differs from the saved 512, so a
// normalised cover can be recognised.
std::string pngCover(std::uint8_t grey) {
  Image image = Image::transparent(30, 30);
  std::fill(image.pixels.begin(), image.pixels.end(), grey);
  return encodePNG(image);
}

// The queue is declared before the library that posts to it, so it is created earlier and outlives
// it; the links come last, as they must not outlive the library.
class MarketplaceLinkTest : public ::testing::Test {
 protected:
  std::map<RecordID, SavedModelRecord> editRows() {
    // Before the first edit there may be no store at all; that reads as an empty map.
    auto store = RecordEdits::openIfPresent(library.location().editsStore());
    return store ? RecordEdits::readEdits(*store) : std::map<RecordID, SavedModelRecord>{};
  }
  // The record must be listed, as the pointer is not checked. The reference leads into the
  // library's list, so tests read from it at once or copy it.
  const SavedModelRecord& listed(const RecordID& id) { return *library.record(id); }

  ScratchFolder scratch{"library-links"};
  TestingSupport::PostQueue ui;
  SavedModelLibrary library{"42", TestingSupport::postedOptions(scratch.path(), ui.post())};
  RecordWriter writer{library};
  MarketplaceLinks links{library};
};

TEST_F(MarketplaceLinkTest, HooksChangeTheFirstLinkedRecordOnly) {
  // The titles come from the file names: "a" for the older record and "b" for the newer.
  const RecordID older = writer.writeNewRecordNow(sampleContent("a.stl")).id;
  const RecordID newer = writer.writeNewRecordNow(sampleContent("b.stl")).id;
  // An unknown id is ignored and leaves no edit row.
  links.linkRemoteModel(RecordID::random(), "m1", SavedUploadStatus::underReview);
  EXPECT_TRUE(editRows().empty());
  // Both records are linked to the same model, so each hook below has two candidates and must pick
  // one.
  links.linkRemoteModel(older, "m1", SavedUploadStatus::underReview);
  links.linkRemoteModel(newer, "m1", SavedUploadStatus::underReview);
  EXPECT_EQ(editRows().at(older).remoteModelID, "m1");

  // The newer record comes first in the list.
  const std::pair<const char*, std::string> titles[] = {
      {"", "b"}, {"  \n", "b"}, {" b ", "b"}, {"  Tower\n", "Tower"}};
  for (const auto& [title, stored] : titles) {
    links.updateLinkedRecordMetadata("m1", title);
    EXPECT_EQ(listed(newer).title, stored) << title;
    EXPECT_EQ(listed(older).title, "a");
  }

  MarketplaceModelState model{"m1", "42", MarketplaceModerationStatus::listed};
  // A model of user 7, or one without an owner, must not publish the record of user 42.
  for (const std::optional<std::string>& owner : {std::optional<std::string>("7"),
                                                 std::optional<std::string>()}) {
    model.ownerUserID = owner;
    links.applyMarketplaceModel(model);
    EXPECT_EQ(listed(newer).uploadStatus, SavedUploadStatus::underReview);
  }
  model.ownerUserID = "42";
  links.applyMarketplaceModel(model);
  EXPECT_EQ(listed(newer).uploadStatus, SavedUploadStatus::published);
  EXPECT_EQ(listed(older).uploadStatus, SavedUploadStatus::underReview);

  // The newer record loses its link and can be uploaded again; the older one keeps its own and is
  // the first match from here on.
  links.unlinkRemoteModel("m1");
  EXPECT_FALSE(listed(newer).remoteModelID);
  EXPECT_FALSE(listed(newer).uploadStatus);
  EXPECT_EQ(listed(older).remoteModelID, "m1");
  EXPECT_TRUE(listed(newer).isUploadCandidate());

  // A downloaded model of the same id is no link of the user's.
  MarketplaceDownload download;
  // The download carries the same model id and stands ahead of the older record in the list, but
  // its source is the marketplace. The rename must pass over it and reach the older record.
  download.modelID = "m1";
  download.title = "Theirs";
  const RecordID theirs = writer.saveMarketplaceDownload(TestingSupport::archiveBytes(2),
                                                          download, SavedModelSource::marketplace)
                              .id;
  links.updateLinkedRecordMetadata("m1", "Renamed");
  EXPECT_EQ(listed(theirs).title, "Theirs");
  EXPECT_EQ(listed(older).title, "Renamed");
}

TEST_F(MarketplaceLinkTest, StatusSyncAppliesWhatNobodyChangedMeanwhileInOneTransaction) {
  std::vector<RecordID> ids;
  // The records r0 to r3 are saved in this order, so r3 is the newest and heads the list.
  for (int i = 0; i < 4; ++i) {
    ids.push_back(writer.writeNewRecordNow(sampleContent("m" + std::to_string(i) + ".stl")).id);
    links.linkRemoteModel(ids.back(), "r" + std::to_string(i), SavedUploadStatus::underReview);
  }
  std::map<RecordID, SavedModelRecord> snapshot;
  // Stands for the moment the server is asked: copies of the records, all under review.
  for (const RecordID& id : ids) snapshot[id] = listed(id);
  // r1 changed locally after the request; r2 is already what the server says.
  links.linkRemoteModel(ids[1], "r1", SavedUploadStatus::removed);
  // Two records should change: r0 and r3. r1 is held back by its local change, and r2 has this
  // status already.
  const std::map<std::string, SavedUploadStatus> statuses = {
      {"r0", SavedUploadStatus::published},
      {"r1", SavedUploadStatus::published},
      {"r2", SavedUploadStatus::underReview},
      {"r3", SavedUploadStatus::unavailable}};

  // One refused row leaves the table and the list as they were.
  {
    // The batch follows the list, so the row of r3 is accepted before that of r0 is refused. This
    // proves that the accepted row is undone too; with r0 first there would be nothing to undo.
    SQLiteDatabase db(library.location().editsStore(), SQLiteDatabase::Mode::existing);
    // Refuses the row of the one record that becomes published: the oldest, so the last row of
    // the batch, after the row of the newest.
    db.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON edits WHEN CAST(NEW.record AS TEXT) LIKE "
        "'%\"published\"%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  const auto rowsBefore = editRows();
  const std::vector<SavedModelRecord> listBefore = library.downloads();
  EXPECT_ANY_THROW(links.applyUploadStatuses(statuses, snapshot));
  // Neither the store nor the list may show a part of the batch.
  EXPECT_EQ(editRows(), rowsBefore);
  EXPECT_EQ(library.downloads(), listBefore);
  SQLiteDatabase(library.location().editsStore(), SQLiteDatabase::Mode::existing)
      .execute("DROP TRIGGER refuse");

  // The same call succeeds once the trigger is gone, so the failure left nothing behind that
  // blocks a retry.
  links.applyUploadStatuses(statuses, snapshot);
  EXPECT_EQ(listed(ids[0]).uploadStatus, SavedUploadStatus::published);
  EXPECT_EQ(listed(ids[1]).uploadStatus, SavedUploadStatus::removed);
  EXPECT_EQ(listed(ids[2]).uploadStatus, SavedUploadStatus::underReview);
  EXPECT_EQ(listed(ids[3]).uploadStatus, SavedUploadStatus::unavailable);
  EXPECT_EQ(editRows().at(ids[3]).uploadStatus, SavedUploadStatus::unavailable);

  // Records that are not linked, or missing from the snapshot, stay.
  links.unlinkRemoteModel("r0");
  // The snapshot still shows r0 as linked, but its record no longer is.
  links.applyUploadStatuses({{"r0", SavedUploadStatus::removed}}, snapshot);
  EXPECT_FALSE(listed(ids[0]).uploadStatus);
  // Without a snapshot entry there is no proof that the record is unchanged, so the reported
  // status is not applied.
  links.applyUploadStatuses({{"r3", SavedUploadStatus::removed}}, {});
  EXPECT_EQ(listed(ids[3]).uploadStatus, SavedUploadStatus::unavailable);
}

TEST_F(MarketplaceLinkTest, CoversAreRewrittenInPlaceUnlessAnotherRecordHoldsTheFile) {
  const SavedModelRecord mine = writer.writeNewRecordNow(sampleContent("a.stl"));
  const std::string before = readFileBytes(mine.previewImagePath, 1 << 20);
  // Both inputs give the same error key, and the comparison after the loop shows that the old
  // cover kept its bytes.
  for (const std::string& bad : {std::string(), std::string("no image")}) {
    try {
      links.replaceCover(mine.id, bad);
      FAIL() << "replaced the cover with " << bad;
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "saved.previewFailed");
    }
  }
  EXPECT_EQ(readFileBytes(mine.previewImagePath, 1 << 20), before);
  // An id that is not listed is passed over without an error.
  links.replaceCover(RecordID::random(), pngCover(90));

  // The path will not change, so a request made before the rewrite is the means to see that the
  // cover counts as new.
  const CoverRequest old = library.covers().request(mine);
  links.replaceCover(mine.id, pngCover(90));
  EXPECT_EQ(decodeImage(readFileBytes(mine.previewImagePath, 1 << 20)).width, 512);
  EXPECT_FALSE(library.covers().isCurrent(old));
  EXPECT_EQ(listed(mine.id).previewImagePath, mine.previewImagePath);

  SavedModelRecord other = writer.writeNewRecordNow(sampleContent("b.stl"));
  // Points the second record at the first one's cover, which makes that file shared.
  other.previewImagePath = mine.previewImagePath;
  library.storeEdits({other});
  const std::string shared = readFileBytes(mine.previewImagePath, 1 << 20);
  // The change is asked for the second record: it gets a new file in the Downloads folder, while
  // the first record's cover keeps its bytes.
  links.replaceCover(other.id, pngCover(10));
  const std::string moved = listed(other.id).previewImagePath;
  EXPECT_NE(moved, mine.previewImagePath);
  EXPECT_EQ(fs::path(moved).parent_path(), library.location().downloadsFolder);
  EXPECT_EQ(readFileBytes(mine.previewImagePath, 1 << 20), shared);
  EXPECT_TRUE(fs::exists(moved));
}

TEST_F(MarketplaceLinkTest, WaitingForAnOwnersLibrary) {
  std::optional<std::variant<std::uint64_t, std::exception_ptr>> outcome;
  links.whenLoadedForOwner("7", {}, [&](auto r) { outcome = r; });
  // The queue has not been run here: the refusal for a user who is not active arrives within the
  // call itself.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "error.cancelled");
  outcome.reset();
  links.whenLoadedForOwner("42", {}, [&](auto r) { outcome = r; });
  // For the active user the answer comes through the queue, so it has to be run until the callback
  // has fired.
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(std::get<std::uint64_t>(*outcome), library.ownerGeneration());
}

}  // namespace
}  // namespace Tessaria
