// The run's services as the window tests make them: a copy of the catalog template and the
// pictures of its blocks, living as long as the fixture that holds them.
#pragma once

#include "app/app_services.hpp"
#include "catalog/block_catalog_store.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "convert/convert_services.hpp"
#include "support/test_runner.hpp"

namespace tessaria::testing_support {

struct WindowServices {
  // `defaults` and `runner` must outlive the services.
  explicit WindowServices(UserDefaults& defaults, TaskRunner& runner = testTaskRunner())
      : services{.defaults = defaults,
                 .catalog = catalog,
                 .thumbnails = thumbnails,
                 .uiThread = convert::uiExecutor(),
                 .runner = runner} {}

  BlockCatalogStore catalog;
  ui::BlockThumbnailCache thumbnails{catalog};
  AppServices services;
};

}  // namespace tessaria::testing_support
