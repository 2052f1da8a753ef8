// What the writers and jobs of a library work with besides its records: the runner of their
// detached work, the UI thread their results come back on, the language of the texts they write
// into new records, and the staging folders of the saves and deletions under way, which the
// library's index reads leave alone. The library makes one and hands it out read-only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/run_detached.hpp"
#include "library/active_staging.hpp"

namespace Tessaria {

class LibraryContext {
 public:
  // `uiThread` empty (tests and tools): continuations run where their work finished. `language`
  // empty: English.
  LibraryContext(TaskRunner& runner, DetachedExecutor uiThread,
                 std::function<std::string()> language)
      : runner_(runner), uiThread_(std::move(uiThread)), language_(std::move(language)) {}

  TaskRunner& runner() const { return runner_; }
  const DetachedExecutor& uiThread() const { return uiThread_; }
  // The language the texts written into new records are in ("en" or "de").
  std::string languageCode() const { return language_ ? language_() : std::string("en"); }
  const std::shared_ptr<ActiveStaging>& staging() const { return staging_; }

 private:
  TaskRunner& runner_;
  DetachedExecutor uiThread_;
  std::function<std::string()> language_;
  std::shared_ptr<ActiveStaging> staging_ = std::make_shared<ActiveStaging>();
};

}  // namespace Tessaria
