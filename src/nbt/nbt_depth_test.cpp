// The one depth rule seen from every side: a tree whose deepest value sits at depth 63 passes the
// binary writer, the binary reader, the SNBT printer and the SNBT parser; at depth 64 each of them
// refuses it. A mixed list's wrapper compounds count as the level they add; the elements of a
// typed array are no values of their own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "support/nbt_game_order.hpp"

namespace Tessaria {
namespace {

JavaNBT wrapper(JavaNBT value) {
  JavaNBTCompound compound;
  compound.set("", std::move(value));
  return JavaNBT::ofCompound(std::move(compound));
}

// `levels` lists inside each other under the root's key "a", around `innermost`.
JavaNBT listsAround(int levels, JavaNBT innermost) {
  JavaNBT value = std::move(innermost);
  for (int i = 0; i < levels; ++i) {
    const std::uint8_t tag = value.tagID();
    value = JavaNBT::ofList(tag, {std::move(value)});
  }
  return value;
}

JavaNBTCompound rootWith(JavaNBT value) {
  JavaNBTCompound root;
  root.set("a", std::move(value));
  return root;
}

std::string repeated(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// One shape of tree at a chosen depth of its deepest value, as a tree and as the SNBT text that
// describes it (written by hand, as the printer may refuse the tree).
struct Shape {
  const char* name;
  std::function<JavaNBTCompound(int)> tree;
  std::function<std::string(int)> text;
};

const Shape shapes[] = {
    {"nested compounds, the innermost empty",
     [](int depth) {
       JavaNBT value = JavaNBT::ofCompound({});
       for (int i = 1; i < depth; ++i) value = JavaNBT::ofCompound(rootWith(std::move(value)));
       return rootWith(std::move(value));
     },
     [](int depth) { return repeated(depth, "{a:") + "{}" + repeated(depth, "}"); }},
    {"nested lists, the innermost empty",
     [](int depth) { return rootWith(listsAround(depth - 1, JavaNBT::ofList(NBTTag::end, {}))); },
     [](int depth) { return "{a:" + repeated(depth, "[") + repeated(depth, "]") + "}"; }},
    {"a byte deep in compounds",
     [](int depth) {
       JavaNBT value = JavaNBT::ofByte(1);
       for (int i = 1; i < depth; ++i) value = JavaNBT::ofCompound(rootWith(std::move(value)));
       return rootWith(std::move(value));
     },
     [](int depth) { return repeated(depth, "{a:") + "1b" + repeated(depth, "}"); }},
    {"an int array at the bottom of nested lists",
     [](int depth) {
       return rootWith(listsAround(depth - 1, JavaNBT::ofIntArray({1, 2})));
     },
     [](int depth) {
       return "{a:" + repeated(depth - 1, "[") + "[I;1,2]" + repeated(depth - 1, "]") + "}";
     }},
    {"a mixed list whose wrappers reach the depth",
     [](int depth) {
       const JavaNBT mixed = JavaNBT::ofList(
           NBTTag::compound, {wrapper(JavaNBT::ofInt(1)), wrapper(JavaNBT::ofString("x"))});
       return rootWith(listsAround(depth - 3, mixed));
     },
     [](int depth) {
       return "{a:" + repeated(depth - 2, "[") + "1,\"x\"" + repeated(depth - 2, "]") + "}";
     }},
};

bool refusedAsMalformed(const std::function<void()>& step) {
  try {
    step();
    return false;
  } catch (const MinecraftNBTError& error) {
    return error.isMalformed();
  }
}

TEST(NBTDepthRuleTest, Depth63PassesEverySide) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const JavaNBTCompound tree = shape.tree(63);
    for (const bool littleEndian : {false, true}) {
      const std::string bytes = NBTWriter::encodeRoot(tree, littleEndian);
      const JavaNBTCompound read = NBTReader(bytes, littleEndian).readRootCompound();
      EXPECT_EQ(NBTWriter::encodeRoot(read, littleEndian), bytes);
    }
    const std::string printed = snbtText(tree);
    EXPECT_EQ(NBTWriter::encodeRoot(parseSNBT(printed), false), NBTWriter::encodeRoot(tree, false));
    EXPECT_EQ(NBTWriter::encodeRoot(parseSNBT(shape.text(63)), false),
              NBTWriter::encodeRoot(tree, false));
  }
}

TEST(NBTDepthRuleTest, Depth64IsRefusedByEverySide) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const JavaNBTCompound tree = shape.tree(64);
    for (const bool littleEndian : {false, true}) {
      EXPECT_TRUE(refusedAsMalformed([&] { NBTWriter::encodeRoot(tree, littleEndian); }));
      // Bytes of that depth, written without the writer's check.
      const std::string bytes = TestingSupport::encodeRootInGameOrder(tree, littleEndian);
      EXPECT_TRUE(refusedAsMalformed([&] { NBTReader(bytes, littleEndian).readRootCompound(); }));
    }
    EXPECT_TRUE(refusedAsMalformed([&] { snbtText(tree); }));
    EXPECT_TRUE(refusedAsMalformed([&] { parseSNBT(shape.text(64)); }));
  }
}

TEST(NBTDepthRuleTest, LowerLevelsCountFromTheirOwnValue) {
  // writePayload and readPayload start at depth 0 at the value they are given.
  const JavaNBT deep = JavaNBT::ofCompound(shapes[0].tree(63));
  std::string out;
  NBTWriter::writePayload(deep, out, false);
  NBTReader reader(out, false);
  EXPECT_NO_THROW(reader.readPayload(static_cast<std::uint8_t>(NBTTag::compound), 0));
  const JavaNBT deeper = JavaNBT::ofCompound(rootWith(deep));
  EXPECT_TRUE(refusedAsMalformed([&] {
    std::string bytes;
    NBTWriter::writePayload(deeper, bytes, false);
  }));
}

}  // namespace
}  // namespace Tessaria
