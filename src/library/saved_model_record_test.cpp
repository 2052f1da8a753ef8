/*
 * Pins the JSON form of a record: which keys are written, which inputs are refused, and what
 * counts as equal. Most tests start from a sample record, change one thing and check the outcome,
 * so a failure points at a single rule. Raw texts are spelled out here, which makes an accidental
 * change to the stored format fail.
 */
#include "library/saved_model_record.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "library/library_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::sampleRecord;

TEST(SavedModelRecord, RoundTripsWithOnlyPresentOptionalKeys) {
  SavedModelRecord bare = sampleRecord(1, "/lib/Downloads");
  bare.blockArchivePath.reset();
  const json plain = recordToJSON(bare);
  // The 18 keys are the required ones, artifactFormat included. A new required field has to raise
  // this number.
  EXPECT_EQ(plain.size(), 18u);
  EXPECT_EQ(plain.at("artifactFormat"), "blockArchive");
  EXPECT_EQ(recordFromJSON(plain), bare);

  SavedModelRecord full = bare;
  full.blockArchivePath = "/lib/Downloads/x.blockarchive";
  full.estimatedBlockCount = 12;
  full.inputKind = ModelInputKind::threeDS;
  // An empty id is present, not absent, and must survive the round trip as such.
  full.remoteModelID = "";
  full.uploadStatus = SavedUploadStatus::underReview;
  full.statsSignature = "sig";
  full.source = SavedModelSource::downloadAI;
  const json text = json::parse(encodeRecord(full));
  EXPECT_EQ(text.at("source"), "download_ai");
  // The raw texts are compared literally, since a round trip alone would also pass with two table
  // entries swapped.
  EXPECT_EQ(text.at("inputKind"), "3ds");
  EXPECT_EQ(text.at("id"), full.id.text());
  EXPECT_EQ(decodeRecord(encodeRecord(full)), full);
}

TEST(SavedModelRecord, DecodesStrictly) {
  const json good = recordToJSON(sampleRecord(2, "/lib/Downloads"));
  struct Case {
    const char* name;
    const char* key;
    json value;  // null erases the key
    bool decodes;
  };
  // Each row changes one key of a valid object. The number 18446744073709551615 is 2^64 - 1, above
  // the signed 64-bit maximum, and must be refused instead of wrapping to -1.
  const Case cases[] = {
      {"optional null is absent", "inputKind", json(nullptr), true},
      {"extra key ignored", "somethingNew", json(3), true},
      {"lower-case id", "id", json("00000000-0000-4000-0000-0000000000ab"), true},
      {"raw AI download", "source", json("download_ai"), true},
      {"case name is no raw value", "source", json("downloadAI"), false},
      {"input kind in capitals", "inputKind", json("STL"), false},
      {"structure kinds", "inputKind", json("mcstructure"), true},
      {"unknown upload status", "uploadStatus", json("pending"), false},
      {"other artefact format", "artifactFormat", json("zip"), false},
      {"favourite as number", "isFavorite", json(1), false},
      {"fractional count", "totalBlocks", json(1.5), false},
      {"count beyond 64 bits", "totalBlocks", json(18446744073709551615ull), false},
      {"date with fraction", "createdAt", json("2025-06-01T12:00:00.5Z"), false},
      {"id not a UUID", "id", json("1234"), false},
      {"tag not a text", "tags", json::array({1}), false},
  };
  for (const Case& c : cases) {
    json object = good;
    // Replaces an existing member or adds a new one; a null value is stored as an explicit null.
    object[c.key] = c.value;
    // An explicit null reads as absent and is then left out when the record is written again.
    if (std::string(c.key) == "inputKind" && c.value.is_null()) {
      const SavedModelRecord record = recordFromJSON(object);
      EXPECT_FALSE(record.inputKind) << c.name;
      EXPECT_FALSE(recordToJSON(record).contains("inputKind")) << c.name;
      continue;
    }
    if (c.decodes) {
      const SavedModelRecord record = recordFromJSON(object);
      // Holds for every decoding row, but matters for the one with the extra key: it is tolerated
      // on reading and not written back.
      EXPECT_FALSE(recordToJSON(record).contains("somethingNew")) << c.name;
    } else {
      EXPECT_THROW(recordFromJSON(object), JSONDecodingError) << c.name;
    }
  }
  // Required keys must fail both when missing and when null, unlike the optional ones above.
  for (const char* key : {"isFavorite", "usedSetblockCommands", "title", "previewImagePath"}) {
    json object = good;
    object.erase(key);
    EXPECT_THROW(recordFromJSON(object), JSONDecodingError) << key;
    object[key] = nullptr;
    EXPECT_THROW(recordFromJSON(object), JSONDecodingError) << key;
  }
}

TEST(SavedModelRecord, OneBadElementFailsTheIndexAndHostileTextIsRefused) {
  json array = json::array();
  array.push_back(recordToJSON(sampleRecord(1, "/d")));
  array.push_back(recordToJSON(sampleRecord(2, "/d")));
  EXPECT_EQ(decodeIndex(array.dump()).size(), 2u);
  json bad = recordToJSON(sampleRecord(3, "/d"));
  // One unknown status among three records must make the whole call throw, not return the two good
  // ones.
  bad["uploadStatus"] = "gone";
  array.push_back(bad);
  EXPECT_THROW(decodeIndex(array.dump()), JSONDecodingError);

  const std::string good = encodeIndex({sampleRecord(1, "/d")});
  // Half of a valid index stands for a file cut short.
  EXPECT_THROW(decodeIndex(good.substr(0, good.size() / 2)), JSONDecodingError);
  // Well-formed JSON, but 10000 levels deep where 8 are allowed.
  EXPECT_THROW(decodeIndex(std::string(10000, '[') + std::string(10000, ']')), JSONDecodingError);
  EXPECT_THROW(decodeIndex("{}"), JSONDecodingError);
  EXPECT_TRUE(decodeIndex(" [ ] ").empty());
}

TEST(SavedModelRecord, EqualityAndLabels) {
  const SavedModelRecord a = sampleRecord(1, "/d");
  SavedModelRecord b = a;
  b.isFavorite = true;
  EXPECT_NE(a, b);
  b = a;
  b.tags = {"x", "y"};
  SavedModelRecord c = a;
  c.tags = {"y", "x"};
  // The same tags in another order make a different record.
  EXPECT_NE(b, c);
  b = a;
  b.statsSignature = "s";
  EXPECT_NE(a, b);
  EXPECT_EQ(sourceLabelKey(SavedModelSource::shared), "source.marketplace");
  EXPECT_EQ(sourceLabelKey(SavedModelSource::aiSandbox), "source.ai");
  EXPECT_FALSE(RecordID::parse("00000000-0000-0000-0000-00000000000G"));
  // The length is right at 36, but position 8 holds a digit where a hyphen belongs.
  EXPECT_FALSE(RecordID::parse("00000000000000000000000000000000----"));
  const RecordID id = RecordID::random();
  EXPECT_EQ(RecordID::parse(id.text()), id);
}

TEST(SavedModelRecord, UploadCandidates) {
  SavedModelRecord r = sampleRecord(1, "/d");
  EXPECT_TRUE(r.isUploadCandidate());
  // Setting even an empty remote id ends the candidacy; the reset below restores it, so that the
  // last check depends on the source alone.
  r.remoteModelID = "";
  EXPECT_FALSE(r.isUploadCandidate());
  r.remoteModelID.reset();
  r.source = SavedModelSource::marketplace;
  EXPECT_FALSE(r.isUploadCandidate());
}

}  // namespace
}  // namespace Tessaria
