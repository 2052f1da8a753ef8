// The journal's overlay in force for each form on disk, and the two-phase write.
#include "worlds/bedrock/packs/pack_journal.hpp"

#include <gtest/gtest.h>

#include "preview/material_fingerprint.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/common/property_list.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;
using Overlay = BedrockPackJournal::Overlay;

// Both overlays set "tessaria:a", to different values, so choosing the wrong one cannot go
// unnoticed.
const Overlay older{{{"tessaria:a", "old"}}, {}};
const Overlay newer{{{"tessaria:a", "new"}}, {"tessaria:b"}};

// Reads the bytes without translating line ends. A file that cannot be opened gives an empty
// string.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BedrockPackJournal, TheRegistrationOnDiskDecidesTheOverlayInForce) {
  // The journal only hashes the registration and never parses it, so any text would do here.
  const std::string registration = "[{\"pack_id\":\"x\"}]";
  struct Case {
    const char* name;
    // An empty optional, here and in the next field, means that the file is not created.
    std::optional<BedrockPackJournal> journal;
    std::optional<std::string> registration;
    Overlay expected;
  };
  // Just one case expects `newer`: the one whose registration hashes to the stored digest. The
  // staged cases that lack the registration, lack the digest or fail to match it fall back to
  // `older`.
  const std::vector<Case> cases = {
      {"no journal", std::nullopt, registration, {}},
      {"plain journal", BedrockPackJournal{older, std::nullopt, std::nullopt}, std::nullopt, older},
      {"staged, no registration", BedrockPackJournal{older, newer, sha256Hex(registration)},
       std::nullopt, older},
      {"staged, registration in place (last write failed)",
       BedrockPackJournal{older, newer, sha256Hex(registration)}, registration, newer},
      {"staged, registration replaced by a user",
       BedrockPackJournal{older, newer, sha256Hex(registration)}, "[]", older},
      {"staged without digest", BedrockPackJournal{older, newer, std::nullopt}, registration, older},
      {"digest in upper case", BedrockPackJournal{older, newer, [&] {
         std::string digest = sha256Hex(registration);
         // std::toupper is undefined for negative values, hence the step through unsigned char.
         for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return digest;
       }()},
       registration, older},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder world("bedrock-journal");
    if (c.journal) LDB::Testing::writeFile(world.path() / ".tessaria-journal.plist", c.journal->encode());
    if (c.registration) LDB::Testing::writeFile(world.path() / "world_behavior_packs.json", *c.registration);
    EXPECT_EQ(BedrockPackJournal::read(world.path()), c.expected);
  }
}

// A staged journal holds the records both overlays keep once; written without a tree, its bytes
// are the ones a tree of the same values gives.
TEST(BedrockPackJournal, EncodesSharedValuesOnce) {
  // The length 2 is given because a literal alone would end at its zero byte. The value is not
  // valid text either, which shows that values travel as bytes.
  const Overlay staged{{{"tessaria:a", "old"}, {"tessaria:c", std::string("\0\xFF", 2)}}, {"tessaria:b"}};
  // "d" is no digest, but encoding and decoding carry the string without checking it.
  const BedrockPackJournal journal{older, staged, "d"};
  const std::string bytes = journal.encode();
  const BedrockPackJournal decoded = BedrockPackJournal::decode(bytes);
  EXPECT_EQ(decoded.previous, older);
  EXPECT_EQ(decoded.next, staged);
  EXPECT_EQ(decoded.activationDigest, "d");
  // First and last occurrence are the same place, so "old" is stored once although both overlays
  // hold it.
  EXPECT_EQ(bytes.find("old"), bytes.rfind("old"));
  // Decoding into a tree and encoding that again must give the same bytes, so the direct writer
  // and the tree writer have to agree on order and on sharing.
  EXPECT_EQ(PropertyList::encodeBinary(PropertyList::decode(bytes).get()), bytes);

  // Records of undo size are looked up by a sample of their bytes: two of one size that differ
  // only between the samples stay two, equal ones in both overlays are stored once.
  std::string record(200000, 'r');
  std::string twin = record;
  // One byte in the middle is the only difference; taking the two records for equal would give
  // "tessaria:t" the wrong value after decoding.
  twin[50000] = 't';
  // Together with `after`, five keys use two distinct records.
  const Overlay before{{{"tessaria:r", record}, {"tessaria:t", twin}}, {}};
  const Overlay after{{{"tessaria:r", record}, {"tessaria:s", twin}, {"tessaria:u", record}},
                      {"tessaria:t"}};
  const std::string large = BedrockPackJournal{before, after, "d"}.encode();
  const BedrockPackJournal read = BedrockPackJournal::decode(large);
  EXPECT_EQ(read.previous, before);
  EXPECT_EQ(read.next, after);
  // Two records take 400,000 bytes, which leaves 1,000 for everything else. A third stored copy
  // would already make 600,000.
  EXPECT_LT(large.size(), 2 * record.size() + 1000);
  EXPECT_EQ(PropertyList::encodeBinary(PropertyList::decode(large).get()), large);
}

TEST(BedrockPackJournal, WritesKeysAndRegistrationTogether) {
  ScratchFolder world("bedrock-journal-write");
  const auto journalPath = world.path() / ".tessaria-journal.plist";
  const auto registrationPath = world.path() / "world_behavior_packs.json";
  // A new registration: staged and then plain; removal before setting.
  BedrockPackJournal::write(world.path(), std::nullopt, "[1]",
                            {{"tessaria:head", "e1"}, {"tessaria:both", "set"}},
                            {"tessaria:both", "tessaria:gone", "DynamicProperties"});
  EXPECT_EQ(readText(registrationPath), "[1]");
  const BedrockPackJournal plain = BedrockPackJournal::decode(readText(journalPath));
  // Neither staged field is left, so the third step of the write, back to a plain journal, has
  // taken place.
  EXPECT_FALSE(plain.next);
  EXPECT_FALSE(plain.activationDigest);
  // "tessaria:both" was removed and set in one call and ends up set. "tessaria:gone" is noted as
  // removed though it was never stored, and "DynamicProperties" is dropped for its lack of the
  // prefix.
  EXPECT_EQ(plain.previous, (Overlay{{{"tessaria:both", "set"}, {"tessaria:head", "e1"}},
                                     {"tessaria:gone"}}));
  EXPECT_EQ(readText(journalPath), plain.encode());

  // The same registration: only the journal changes.
  const auto registrationTime = std::filesystem::last_write_time(registrationPath);
  BedrockPackJournal::write(world.path(), "[1]", "[1]", {{"tessaria:gone", "back"}}, {});
  EXPECT_EQ(std::filesystem::last_write_time(registrationPath), registrationTime);
  EXPECT_EQ(BedrockPackJournal::read(world.path()).values.at("tessaria:gone"), "back");
  // Setting a key that an earlier write removed must also take it off the removed list.
  EXPECT_FALSE(BedrockPackJournal::read(world.path()).removed.contains("tessaria:gone"));

  // Refusals write nothing.
  const std::string before = readText(journalPath);
  // The disk holds "[1]" but the caller expects "[0]".
  EXPECT_EQ(errorText([&] {
              BedrockPackJournal::write(world.path(), "[0]", "[2]", {{"tessaria:x", "1"}}, {});
            }),
            faultText(WorldFault::packRegistrationChanged));  // the registration changed since it was read
  // The expected registration is right this time, so the refusal comes from the key, after the old
  // overlay was read and before the first file is written.
  EXPECT_EQ(errorText([&] {
              BedrockPackJournal::write(world.path(), "[1]", "[2]", {{"plain", "1"}}, {});
            }),
            faultText(WorldFault::journalKey));  // not a virtual key
  EXPECT_EQ(readText(journalPath), before);
  EXPECT_EQ(readText(registrationPath), "[1]");
}

TEST(BedrockPackJournal, RefusesLinksAndIncompleteFiles) {
  ScratchFolder world("bedrock-journal-bad");
  const auto journalPath = world.path() / ".tessaria-journal.plist";
  // The link's target does not exist. It is refused all the same, where following it would look
  // like a world without a journal.
  std::filesystem::create_symlink(world.path() / "elsewhere", journalPath);
  EXPECT_EQ(errorText([&] { BedrockPackJournal::read(world.path()); }), faultText(WorldFault::symbolicLink));
  EXPECT_EQ(errorText([&] { BedrockPackJournal::write(world.path(), std::nullopt, "[]", {}, {}); }),
            faultText(WorldFault::symbolicLink));
  // The write was allowed to create the registration, since none was expected; its absence shows
  // that the link was noticed first.
  EXPECT_FALSE(std::filesystem::exists(world.path() / "world_behavior_packs.json"));
  std::filesystem::remove(journalPath);

  // Builds an overlay without entries, on request without its "removed" key.
  const auto overlay = [](bool withRemoved) {
    PropertyList::Owned o = PropertyList::dictionary();
    PropertyList::set(o.get(), "values", PropertyList::dictionary());
    if (withRemoved) PropertyList::set(o.get(), "removed", PropertyList::array());
    return o;
  };
  PropertyList::Owned withoutRemoved = PropertyList::dictionary();
  PropertyList::set(withoutRemoved.get(), "previous", overlay(false));
  PropertyList::Owned withoutPrevious = PropertyList::dictionary();
  // The "next" overlay is complete, so only the lack of "previous" can be the reason for the
  // refusal.
  PropertyList::set(withoutPrevious.get(), "next", overlay(true));
  // Deeply nested arrays: refused by the depth budget, not by the stack.
  std::string nested = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < 5000; ++i) nested += "<array>";
  // As many closing tags as opening ones keep the text well formed, so that its depth is all that
  // stands out.
  for (int i = 0; i < 5000; ++i) nested += "</array>";
  nested += "</plist>";
  // The inputs range from single absent keys over a bare header and plain text to a real journal
  // cut after 40 bytes. All must end in the same fault, not in an empty overlay.
  for (const std::string& bytes :
       {PropertyList::encodeBinary(withoutRemoved.get()), PropertyList::encodeBinary(withoutPrevious.get()),
        std::string("bplist00"), std::string("not a property list"), nested,
        BedrockPackJournal{older, newer, "d"}.encode().substr(0, 40)}) {
    LDB::Testing::writeFile(journalPath, bytes);
    EXPECT_EQ(errorText([&] { BedrockPackJournal::read(world.path()); }), faultText(WorldFault::propertyList));
  }
  // The least a journal needs is "previous" with its two keys. The key "unknown" must not disturb
  // the decoding.
  PropertyList::Owned minimal = PropertyList::dictionary();
  PropertyList::set(minimal.get(), "previous", overlay(true));
  PropertyList::set(minimal.get(), "unknown", PropertyList::string("ignored"));
  LDB::Testing::writeFile(journalPath, PropertyList::encodeBinary(minimal.get()));
  EXPECT_EQ(BedrockPackJournal::read(world.path()), Overlay{});
}

}  // namespace
}  // namespace Tessaria
