// The desktop's light or dark preference followed through the settings portal's change signal,
// on a bus of the test's own with a stand-in of the portal on a second connection.
#include "app/system_appearance.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <unistd.h>

namespace Tessaria {
namespace {

class SystemAppearanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "system_appearance_test";
      static char* argv[] = {name, nullptr};
      application = new QCoreApplication(argc, argv);
    }
    bus = TestingSupport::PrivateBus::start();
    address = QString::fromStdString(bus.address);
  }
  static void TearDownTestSuite() {
    bus.stop();
  }
  void SetUp() override {
    if (bus.pid <= 0) GTEST_SKIP() << "no dbus-daemon to test with";
  }

  // The portal's change signal, its value wrapped in two variants as newer portals send it.
  static void announce(const QDBusConnection& portal, unsigned preference) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    signal << QString("org.freedesktop.appearance") << QString("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(preference))));
    portal.send(signal);
  }

  static inline QCoreApplication* application = nullptr;
  static inline TestingSupport::PrivateBus bus;
  static inline QString address;
};

TEST_F(SystemAppearanceTest, FollowsThePortalsChangeSignal) {
  QDBusConnection portal = QDBusConnection::connectToBus(address, "portal");
  ASSERT_TRUE(portal.isConnected());
  ASSERT_TRUE(portal.registerService("org.freedesktop.portal.Desktop"));
  QDBusConnection client = QDBusConnection::connectToBus(address, "client");
  ASSERT_TRUE(client.isConnected());

  int changes = 0;
  SystemAppearance appearance([&changes] { ++changes; });
  appearance.watchPortal(client);
  // The subscription reaches the bus on its own time: the portal says it again until heard.
  QElapsedTimer clock;
  clock.start();
  while (changes == 0 && clock.elapsed() < 10'000) {
    announce(portal, 1);
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      ::usleep(10'000);
    }
  }
  EXPECT_EQ(changes, 1) << "the change signal was heard";
  EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

  // Only the appearance's own key counts.
  QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.Settings", "SettingChanged");
  other << QString("org.gnome.desktop.interface") << QString("color-scheme")
        << QVariant::fromValue(QDBusVariant(2u));
  portal.send(other);
  announce(portal, 2);
  clock.restart();
  while (appearance.colorScheme() != ColorScheme::light && clock.elapsed() < 10'000) {
    QCoreApplication::processEvents();
    ::usleep(10'000);
  }
  EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
  EXPECT_EQ(changes, 2);
  QDBusConnection::disconnectFromBus("client");
  QDBusConnection::disconnectFromBus("portal");
}

}  // namespace
}  // namespace Tessaria
