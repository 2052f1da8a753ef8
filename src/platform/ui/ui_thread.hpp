// The one way work reaches the UI thread: queued on the application object, so it runs there in
// order, after the call that queued it has returned.
#pragma once

#include "core/run_detached.hpp"

namespace tessaria::ui {

// Queues each call on the application object's thread; a call made while no application object
// exists (after it has gone) is dropped.
DetachedExecutor uiThreadExecutor();

}  // namespace tessaria::ui
