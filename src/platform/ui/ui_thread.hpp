// The one way work reaches the UI thread: queued on the application object, so it runs there in
// order, after the call that queued it has returned.
#pragma once

#include <functional>

namespace Tessaria::UI {

// Queues each call on the application object's thread; a call made while no application object
// exists (after it has gone) is dropped. Detached jobs take it as their `DetachedExecutor`.
std::function<void(std::function<void()>)> uiThreadExecutor();

}  // namespace Tessaria::UI
