// The desktop's light or dark preference on Linux: the freedesktop appearance setting
// ("org.freedesktop.appearance" "color-scheme", read through the settings portal and followed
// through its change signal); without an answer, a GTK theme named "...:dark" counts as dark and
// anything else as light.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

#include "app/theme_store.hpp"

namespace Tessaria {

class SystemAppearance : public QObject {
  Q_OBJECT

 public:
  // `changed` runs on the UI thread whenever the portal reports a new value. Until the portal
  // has answered, the preference is the fallback.
  explicit SystemAppearance(std::function<void()> changed, QObject* parent = nullptr);

  // Connects to the session bus (which, without one announced, means trying to start one), then
  // asks the portal without blocking and follows its change signal. Once is enough.
  void watchPortal();
  // The same on the given connection.
  void watchPortal(QDBusConnection bus);

  ColorScheme colorScheme() const;

 private slots:
  void settingChanged(const QDBusMessage& message);

 private:
  void apply(unsigned preference);

  std::function<void()> changed_;
  // 0: no preference (fallback), 1: dark, 2: light.
  unsigned portalPreference_ = 0;
  bool watching_ = false;
};

}  // namespace Tessaria
