// Where the placed model stands: its offset from where the load first put it, its quarter turns
// about the vertical axis, and the move directions held down that step it. A plain value of the
// placement view model; the view model shows, checks and supports the model wherever it stands.
#pragma once

#include <cstdint>
#include <set>

#include "core/geometry.hpp"
#include "worlds/placement/placement_rules.hpp"

namespace Tessaria {

class PlacementPose {
 public:
  const V3i& offset() const noexcept { return offset_; }
  std::int64_t quarterTurns() const noexcept { return quarterTurns_; }
  void move(const V3i& delta) { offset_ = {offset_.x + delta.x, offset_.y + delta.y, offset_.z + delta.z}; }
  void turn() { quarterTurns_ = (quarterTurns_ + 1) % 4; }
  // Back where the load puts the model, unturned.
  void resetPlace() {
    offset_ = {};
    quarterTurns_ = 0;
  }

  const std::set<PlacementMoveDirection>& held() const noexcept { return held_; }
  // A direction goes down; false when it was down already (a held key repeats its key-down).
  bool press(PlacementMoveDirection direction) { return held_.insert(direction).second; }
  // A direction goes up; whether none is held any more.
  bool release(PlacementMoveDirection direction) {
    held_.erase(direction);
    return held_.empty();
  }
  void releaseAll() { held_.clear(); }
  // One step of the held directions together.
  V3i step() const { return placementMoveSum(held_); }

 private:
  V3i offset_;
  std::int64_t quarterTurns_ = 0;
  std::set<PlacementMoveDirection> held_;
};

}  // namespace Tessaria
