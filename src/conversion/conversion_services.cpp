#include "conversion/conversion_services.hpp"

#include <new>

#include "core/task_runner.hpp"

namespace Tessaria::ModelExportService {

void ConversionServices::prepareMemory() {
  // The runner's jobs end before the services go.
  runner.submit([this] {
    if (runner.stopToken().stop_requested()) return;
    try {
      memory.prepare();
    } catch (const std::bad_alloc&) {
      // The conversions map their blocks as they need them.
    }
  });
}

}  // namespace Tessaria::ModelExportService
