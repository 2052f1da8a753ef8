/*
 * Builds and edits the flat node array of a scene and answers questions about where its nodes and
 * their geometry stand. Every insertion and removal keeps parents before children, and the
 * transform, bounds and removal passes depend on it: one forward sweep finds each parent already
 * settled. Inserting or removing moves later nodes, so an index kept across an edit can go stale,
 * while an id stays with its node and can be looked up again. The matrix helpers at the end store
 * columns one after another and feed the projection of a world point to a pixel.
 */
#include "preview/render/render_scene.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Tessaria {

// Copies the list and hands the copy to the moving overload, so the caller's vector stays as it
// was.
RenderElement RenderElement::fromIndices(const std::vector<std::uint32_t>& indices) {
  return fromIndices(std::vector<std::uint32_t>(indices));
}

namespace {

// The element of the indices, 16-bit when they fit; `keepWide` stores them when they do not.
template <class KeepWide>
RenderElement elementOf(const std::vector<std::uint32_t>& indices, KeepWide&& keepWide) {
  RenderElement element;
  const std::uint32_t largest =
      indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
  // An empty list counts as wide, and skips the search above because max_element would return
  // end(), which must not be dereferenced. A largest index of 65,535 still fits 16 bits; 65,536
  // makes the whole element wide.
  element.wide = indices.empty() || largest > 0xFFFF;
  if (element.wide) {
    // The callback may move the list away, so it runs after the search for the largest index, and
    // nothing reads the list afterwards.
    keepWide(element);
  } else {
    element.indices16.reserve(indices.size());
    for (const std::uint32_t index : indices) {
      element.indices16.push_back(static_cast<std::uint16_t>(index));
    }
  }
  return element;
}

}  // namespace

RenderElement RenderElement::fromIndices(std::vector<std::uint32_t>&& indices) {
  return elementOf(indices, [&indices](RenderElement& element) {
    element.indices32 = std::move(indices);
  });
}

RenderElement RenderElement::fromIndices(
    std::shared_ptr<const std::vector<std::uint32_t>> indices) {
  // Stands in for a null pointer. Being a named object of the same const type, it lets the
  // conditional below yield a reference rather than copy the shared list.
  static const std::vector<std::uint32_t> none;
  return elementOf(indices ? *indices : none, [&indices](RenderElement& element) {
    // A null or empty list leaves the shared pointer unset, so wideIndices falls back to the
    // element's own empty vector.
    if (indices && !indices->empty()) element.sharedIndices32 = std::move(indices);
  });
}

void RenderBox::include(const Vec3f& point) noexcept {
  // The first point replaces both corners. Merging it with the starting corners instead would keep
  // them in the box: (5, 5, 5) would leave min at (1, 1, 1).
  if (empty()) {
    min = max = point;
    return;
  }
  min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
  max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
}

namespace {

RenderNodeID nextNodeID() noexcept {
  // Counting starts at 1 because 0 means no node. Relaxed order is enough, since callers need
  // distinct numbers and no ordering of other memory.
  static std::atomic<RenderNodeID> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

RenderScene::RenderScene() {
  nodes_.emplace_back();
  nodes_.back().id = nextNodeID();
}

std::int32_t RenderScene::addNode(RenderNode node, std::int32_t parent) {
  if (parent < 0 || parent >= nodeCount()) throw std::out_of_range("render node parent");
  // Whatever parent and id the passed node carries are overwritten, which is how a copied node
  // gets an identity of its own.
  node.parent = parent;
  node.id = nextNodeID();
  // A child stands after its parent's last descendant, so parents stay before their children and
  // siblings keep the order they were added in.
  std::int32_t at = parent + 1;
  // Climbs from each following node until the ancestor is at or below `parent`; equality means a
  // descendant. With A at 1, its child at 2 and B at 3 under the root, adding to A passes 2, stops
  // at 3 and inserts there, moving B to 4.
  while (at < nodeCount()) {
    std::int32_t ancestor = nodes_[static_cast<std::size_t>(at)].parent;
    while (ancestor > parent) ancestor = nodes_[static_cast<std::size_t>(ancestor)].parent;
    if (ancestor != parent) break;
    ++at;
  }
  if (at == nodeCount()) {
    nodes_.push_back(std::move(node));
    return at;
  }
  // Parent indices at or past the gap must follow their nodes up by one. The new node's own parent
  // lies before the gap and needs no change.
  for (RenderNode& later : nodes_) {
    if (later.parent >= at) ++later.parent;
  }
  nodes_.insert(nodes_.begin() + at, std::move(node));
  return at;
}

std::int32_t RenderScene::addSubtree(const RenderScene& from, std::int32_t source,
                                     std::int32_t parent) {
  // Copied first, so cloning a node under itself (or under one of its descendants) reads the
  // subtree as it was.
  std::vector<std::pair<std::int32_t, RenderNode>> subtree;
  // Each pair holds the position of the parent within the copied list, not in either scene, and
  // then the node. The first has -1 because its parent is given by the caller. A source out of
  // range throws here.
  subtree.emplace_back(-1, from.node(source));
  std::vector<std::int32_t> copyOf(static_cast<std::size_t>(from.nodeCount()), -1);
  copyOf[static_cast<std::size_t>(source)] = 0;
  for (std::int32_t i = source + 1; i < from.nodeCount(); ++i) {
    const std::int32_t p = from.nodes_[static_cast<std::size_t>(i)].parent;
    // A parent that was not copied puts the node outside the subtree. Parents come first, so the
    // entry for `p` is already final.
    if (p < source || copyOf[static_cast<std::size_t>(p)] < 0) continue;
    copyOf[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(subtree.size());
    subtree.emplace_back(copyOf[static_cast<std::size_t>(p)], from.nodes_[static_cast<std::size_t>(i)]);
  }
  std::vector<std::int32_t> placed(subtree.size());
  // A bad `parent` throws on this first insertion, before the scene has changed.
  placed[0] = addNode(std::move(subtree[0].second), parent);
  for (std::size_t i = 1; i < subtree.size(); ++i) {
    placed[i] = addNode(std::move(subtree[i].second),
                        placed[static_cast<std::size_t>(subtree[i].first)]);
    // Inserting into the subtree's own range shifts nothing before it.
  }
  return placed[0];
}

std::int32_t RenderScene::cloneNode(std::int32_t source, std::int32_t parent) {
  return addSubtree(*this, source, parent);
}

void RenderScene::removeNode(std::int32_t index) {
  // The root and indices out of range are ignored without an error.
  if (index <= root || index >= nodeCount()) return;
  std::vector<bool> removed(nodes_.size(), false);
  removed[static_cast<std::size_t>(index)] = true;
  // One forward pass marks whole branches, since a parent's flag is set before its children read
  // it.
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < nodes_.size(); ++i) {
    removed[i] = removed[static_cast<std::size_t>(nodes_[i].parent)];
  }
  std::vector<std::int32_t> newIndex(nodes_.size(), -1);
  std::int32_t next = 0;
  // Numbers the survivors in order. Removing node 1 and its child 2 from four nodes gives 0, -1,
  // -1, 1, so old node 3 becomes node 1.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (!removed[i]) newIndex[i] = next++;
  }
  std::vector<RenderNode> kept;
  kept.reserve(static_cast<std::size_t>(next));
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (removed[i]) continue;
    RenderNode& n = nodes_[i];
    // A kept node's parent is kept too, so the lookup never yields -1; the root's own -1 is left
    // alone.
    if (n.parent >= 0) n.parent = newIndex[static_cast<std::size_t>(n.parent)];
    kept.push_back(std::move(n));
  }
  nodes_ = std::move(kept);
}

std::int32_t RenderScene::indexOf(RenderNodeID id) const noexcept {
  if (id == 0) return -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].id == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::vector<std::int32_t> RenderScene::children(std::int32_t parent) const {
  std::vector<std::int32_t> result;
  // Children stand after their parent, so the scan can start there, but it runs to the end because
  // grandchildren may lie between them.
  for (std::int32_t i = parent + 1; i < nodeCount(); ++i) {
    if (nodes_[static_cast<std::size_t>(i)].parent == parent) result.push_back(i);
  }
  return result;
}

std::int32_t RenderScene::find(std::string_view name) const noexcept {
  for (std::int32_t i = 0; i < nodeCount(); ++i) {
    if (nodes_[static_cast<std::size_t>(i)].name == name) return i;
  }
  return -1;
}

std::int32_t RenderScene::firstCameraNode() const noexcept {
  // Cameras deeper in the tree are passed over, even when they come earlier in the array.
  for (std::int32_t i = 1; i < nodeCount(); ++i) {
    const RenderNode& n = nodes_[static_cast<std::size_t>(i)];
    if (n.parent == root && n.camera) return i;
  }
  return -1;
}

Matrix4f RenderScene::worldTransform(std::int32_t index) const {
  Matrix4f result = node(index).transform;
  for (std::int32_t p = node(index).parent; p >= 0; p = nodes_[static_cast<std::size_t>(p)].parent) {
    // The parent's matrix goes on the left, so a point passes through the node's own transform
    // first and the root's last.
    result = multiply(nodes_[static_cast<std::size_t>(p)].transform, result);
  }
  return result;
}

void RenderScene::worldTransforms(std::vector<Matrix4f>& out) const {
  out.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const RenderNode& n = nodes_[i];
    out[i] = n.parent < 0 ? n.transform
                          : multiply(out[static_cast<std::size_t>(n.parent)], n.transform);
  }
}

RenderBox RenderScene::worldBounds(std::int32_t index) const { return subtreeBounds(index, false); }

RenderBox RenderScene::localBounds(std::int32_t index) const { return subtreeBounds(index, true); }

RenderBox RenderScene::subtreeBounds(std::int32_t index, bool local) const {
  std::vector<Matrix4f> world;
  worldTransforms(world);
  if (local) {
    // Multiplying by the inverse of the node's world transform cancels everything from the node
    // upward, leaving descendants relative to it.
    const Matrix4f base = inverted(world.at(static_cast<std::size_t>(index)));
    for (std::size_t i = static_cast<std::size_t>(index); i < world.size(); ++i) {
      world[i] = multiply(base, world[i]);
    }
  }
  std::vector<bool> inside(nodes_.size(), false);
  RenderBox box;
  for (std::size_t i = static_cast<std::size_t>(index); i < nodes_.size(); ++i) {
    const RenderNode& n = nodes_[i];
    // A node belongs if it is the start or its parent belongs. Testing the parent against `index`
    // first keeps the root's -1 from being used as a subscript. Hidden nodes are counted as well.
    inside[i] = static_cast<std::int32_t>(i) == index ||
                (n.parent >= index && inside[static_cast<std::size_t>(n.parent)]);
    if (!inside[i] || !n.geometry || !n.geometry->sources) continue;
    RenderBox local;
    for (const Vec3f& p : n.geometry->sources->vertexPositions()) local.include(p);
    // Without positions the box still has its starting corners, and transforming those would add
    // space that no geometry fills.
    if (local.empty()) continue;
    // Bits 4, 2 and 1 choose max over min for x, y and z; corner 5 is max x, min y, max z.
    // Transforming corners instead of vertices can give a looser box: a disc of radius 1 turned 45
    // degrees in its plane reaches about 1.41.
    for (int corner = 0; corner < 8; ++corner) {
      box.include(transformPoint(world[i], {(corner & 4) ? local.max.x : local.min.x,
                                            (corner & 2) ? local.max.y : local.min.y,
                                            (corner & 1) ? local.max.z : local.min.z}));
    }
  }
  return box;
}

Matrix4f translationMatrix(const Vec3f& offset) noexcept {
  return translationMatrix(offset.x, offset.y, offset.z);
}

Matrix4f rotationYMatrix(float radians) noexcept {
  Matrix4f m = identityMatrix4f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  m[0] = c;
  // With columns stored in turn, a quarter turn takes (1, 0, 0) to (0, 0, -1).
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  return m;
}

Matrix4f scaleMatrix(const Vec3f& factors) noexcept {
  return scalingMatrix(factors.x, factors.y, factors.z);
}

namespace {

Vec3f minus(const Vec3f& a, const Vec3f& b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f cross(const Vec3f& a, const Vec3f& b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f normalised(const Vec3f& v) noexcept {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negation so that NaN, like zero, returns the vector undivided.
  if (!(length > 0)) return v;
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Matrix4f lookAtTransform(const Vec3f& eye, const Vec3f& target, const Vec3f& up) noexcept {
  // Points from target to eye, because the view runs along -z.
  const Vec3f back = normalised(minus(eye, target));
  Vec3f right = cross(up, back);
  // A nearly zero cross product means `up` is parallel to the view. The sign of the substitute
  // keeps right at +x both ways: looking straight down, up becomes -z; looking straight up, it
  // becomes +z.
  if (!(right.x * right.x + right.y * right.y + right.z * right.z > 1e-12f)) {
    right = cross(Vec3f{0, 0, back.y > 0 ? -1.0f : 1.0f}, back);
  }
  right = normalised(right);
  const Vec3f trueUp = cross(back, right);
  return {right.x, right.y, right.z, 0, trueUp.x, trueUp.y, trueUp.z, 0,
          back.x,  back.y,  back.z,  0, eye.x,    eye.y,    eye.z,    1};
}

Matrix4f perspectiveMatrix(double fieldOfViewDegrees, double aspect, double zNear,
                           double zFar) noexcept {
  // Dividing by 360 halves the angle while converting it to radians; 90 degrees gives f = 1.
  const double f = 1.0 / std::tan(fieldOfViewDegrees * std::numbers::pi / 360.0);
  Matrix4d m{};
  m[0] = f / aspect;
  m[5] = f;
  // With m[14], sends the near plane to -1 and the far plane to 1 after division by w. For planes
  // 1 and 100 the terms are about -1.02 and -2.02, so z = -1 gives -1 / 1 and z = -100 gives 100 /
  // 100.
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1;
  m[14] = 2 * zFar * zNear / (zNear - zFar);
  return narrowed(m);
}

Matrix4f inverted(const Matrix4f& m) noexcept {
  // Inverts in double precision and narrows only the result, to limit rounding error.
  Matrix4d wide{};
  for (std::size_t i = 0; i < 16; ++i) wide[i] = m[i];
  const std::optional<Matrix4d> result = inverse(wide);
  return result ? narrowed(*result) : identityMatrix4f;
}

std::optional<Vec3f> projectPoint(const RenderScene& scene, std::int32_t cameraNode,
                                  std::int32_t width, std::int32_t height, const Vec3f& point) {
  const RenderNode& node = scene.node(cameraNode);
  if (!node.camera || width <= 0 || height <= 0) return std::nullopt;
  const Matrix4f view = inverted(scene.worldTransform(cameraNode));
  const Matrix4f projection =
      perspectiveMatrix(node.camera->fieldOfViewDegrees, double(width) / double(height),
                        node.camera->zNear, node.camera->zFar);
  const Matrix4f m = multiply(projection, view);
  const float x = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
  const float y = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
  const float z = m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14];
  const float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
  // Here w is the distance in front of the camera, so this also prevents division by zero. Points
  // outside the picture are still returned, with coordinates beyond the viewport.
  if (!(w > 0)) return std::nullopt;
  // Maps -1 to 1 onto pixels, flipping y because rows count downward. A point on the view axis
  // lands at (400, 300) in an 800 × 600 viewport.
  return Vec3f{(x / w + 1) * 0.5f * float(width), (1 - y / w) * 0.5f * float(height),
               (z / w + 1) * 0.5f};
}

}  // namespace Tessaria
