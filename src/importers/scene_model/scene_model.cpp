/*
 * Builds file URLs from paths and answers queries on a scene: the sources of one meaning, the
 * first material, and a walk over the nodes. The queries hand out pointers and references into the
 * model, which must stay unchanged while they are in use. The walk keeps its own stack and
 * multiplies transforms on the way down from the root.
 */
#include "importers/scene_model/scene_model.hpp"

#include <utility>

namespace Tessaria::PlatformScene {

URL fileURL(const std::filesystem::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = "file://";
  const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
  for (const char c : absolute.native()) {
    // Without the cast, bytes from 0x80 up could be negative and the shift below would index
    // outside the table.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      text.push_back(c);
    } else {
      text.push_back('%');
      // A space, byte 0x20, becomes "%20".
      text.push_back(hex[byte >> 4]);
      text.push_back(hex[byte & 15]);
    }
  }
  return {std::move(text)};
}

std::vector<const GeometrySource*> Geometry::sourcesForSemantic(Semantic semantic) const {
  std::vector<const GeometrySource*> found;
  for (const GeometrySource& source : sources) {
    if (source.semantic == semantic) found.push_back(&source);
  }
  return found;
}

const Material* Geometry::firstMaterial() const noexcept {
  return materials.empty() ? nullptr : materials.front().get();
}

void Scene::enumerateChildNodes(
    const std::function<void(const Node&, const Matrix4f& worldTransform)>& visit) const {
  // Each entry: a node still to visit and its parent's world transform. Children are pushed in
  // reverse so that they come off the stack in order.
  std::vector<std::pair<const Node*, Matrix4f>> pending;
  for (auto child = rootNode.children.rbegin(); child != rootNode.children.rend(); ++child) {
    pending.emplace_back(&*child, rootNode.transform);
  }
  while (!pending.empty()) {
    // Copied, not bound by reference, because pop_back destroys the entry while both values are
    // still needed.
    const auto [node, parentWorld] = pending.back();
    pending.pop_back();
    const Matrix4f world = multiply(parentWorld, node->transform);
    visit(*node, world);
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      pending.emplace_back(&*child, world);
    }
  }
}

}  // namespace Tessaria::PlatformScene
