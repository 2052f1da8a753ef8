// The screen that the replies of a screen's requests in flight reach: the one that sent them, or
// the successor a new build of its page (another language or scheme) made of it once it takes the
// record over. Replies that come while no screen holds it wait for the successor; those of a
// screen that went for good wait with the record until the last reply lets it go.
#pragma once

#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace Tessaria::UI {

template <typename Screen>
struct ScreenOfTheMoment {
  QPointer<Screen> screen;
  std::vector<std::function<void(Screen&)>> waiting;

  void deliver(std::function<void(Screen&)> reply) {
    if (screen) {
      reply(*screen);
    } else {
      waiting.push_back(std::move(reply));
    }
  }
  // `successor` holds the record from now on and hears what came meanwhile.
  void takenOverBy(Screen& successor) {
    screen = &successor;
    for (auto& reply : std::exchange(waiting, {})) deliver(std::move(reply));
  }
  // The screen is going: nothing reaches it any more.
  void leftBy(const Screen& gone) {
    if (screen == &gone) screen = nullptr;
  }
};

}  // namespace Tessaria::UI
