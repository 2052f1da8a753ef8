/*
 * Keeps one number, the portal's last reported preference, and turns it into a colour scheme on
 * request. It arrives by two roads, the reply to a single Read call and the change signal; both
 * pass through the same unwrapping and end in apply(), which stores it and runs the callback if it
 * differs. While the number is 0, each request reads the environment instead.
 */
#include "app/system_appearance.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <cstdlib>
#include <string_view>

namespace Tessaria {

namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";
constexpr auto kNamespace = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";

// The portal wraps the value in one or two variants, depending on its version.
unsigned preferenceFromVariant(QVariant value) {
  // The exact type check stops the loop at the first plain value, and the depth limit ends it
  // after three layers. A 1 inside two variants takes two passes and comes out as 1.
  for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                      value.userType() == qMetaTypeId<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const unsigned preference = value.toUInt(&ok);
  // A value that is no number, or one above 2 such as 3, counts as no preference.
  return ok && preference <= 2 ? preference : 0;
}

ColorScheme fallbackColorScheme() {
  const char* gtkTheme = std::getenv("GTK_THEME");
  return gtkTheme != nullptr && std::string_view(gtkTheme).ends_with(":dark") ? ColorScheme::dark
                                                                              : ColorScheme::light;
}

}  // namespace

SystemAppearance::SystemAppearance(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {}

void SystemAppearance::watchPortal() {
  if (watching_) return;
  watchPortal(QDBusConnection::sessionBus());
}

void SystemAppearance::watchPortal(QDBusConnection bus) {
  // Set before the connection check, so the overload without arguments tries the session bus only
  // once, even if that fails.
  watching_ = true;
  if (!bus.isConnected()) return;
  // The slot takes the whole message: Qt 6.4 refuses a slot with a QDBusVariant parameter until
  // its D-Bus types are registered, which nothing here has done yet at the start.
  bus.connect(kService, kPath, kInterface, "SettingChanged", this, SLOT(settingChanged(QDBusMessage)));
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
  read << QString(kNamespace) << QString(kKey);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QVariant> reply = *call;
    if (!reply.isError()) apply(preferenceFromVariant(reply.value()));
    call->deleteLater();
  });
}

ColorScheme SystemAppearance::colorScheme() const {
  if (portalPreference_ == 1) return ColorScheme::dark;
  if (portalPreference_ == 2) return ColorScheme::light;
  return fallbackColorScheme();
}

void SystemAppearance::settingChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() != 3 || arguments[0].toString() != kNamespace || arguments[1].toString() != kKey) {
    return;
  }
  apply(preferenceFromVariant(arguments[2]));
}

void SystemAppearance::apply(unsigned preference) {
  if (preference == portalPreference_) return;
  // Stored before the callback runs, so that colorScheme() called from inside it already gives the
  // new answer.
  portalPreference_ = preference;
  if (changed_) changed_();
}

}  // namespace Tessaria
