// What the benchmarks of the screens share: one offscreen Qt application for the process, the
// queued call onto its thread, and a cover picture that decodes like a rendered one.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/run_detached.hpp"
#include "platform/image.hpp"

namespace Tessaria::Bench {

// Made on first use on the offscreen platform; lives for the process.
inline QApplication& offscreenApplication() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tessaria_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline DetachedExecutor qtExecutor() {
  return [](std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  };
}

// A 512 × 512 JPEG cover with a gradient and some noise, so that it decodes like a rendered one.
inline std::string coverBytes(int seed) {
  Image image = Image::transparent(512, 512);
  std::uint32_t noise = 2166136261u ^ static_cast<std::uint32_t>(seed);
  for (std::int32_t y = 0; y < 512; ++y) {
    for (std::int32_t x = 0; x < 512; ++x) {
      noise = noise * 16777619u + 1u;
      std::uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<std::uint8_t>((x + seed * 7) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y + (noise >> 28)) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x ^ y) + seed) & 0xFF);
      p[3] = 255;
    }
  }
  return encodeJPEG(image, 0.85);
}

}  // namespace Tessaria::Bench
