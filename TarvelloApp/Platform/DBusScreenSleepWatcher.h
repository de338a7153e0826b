#pragma once
// Screen sleep on a Linux desktop: the session's screen saver turning active (the
// "ActiveChanged" signal of org.freedesktop.ScreenSaver, or of GNOME's, Cinnamon's and MATE's
// own screen savers; the screens are blanked and usually powered down then) and the system
// going to sleep (logind's "PrepareForSleep"). The screens count as asleep while either holds.
// Without a bus nothing is ever reported, so polling simply never rests.

#include "Platform/ScreenSleepWatcher.h"

#include <QObject>

namespace tarvello {

class DBusScreenSleepWatcher final : public QObject, public ScreenSleepWatcher {
    Q_OBJECT
  public:
    DBusScreenSleepWatcher();
    ~DBusScreenSleepWatcher() override;

    void start(std::function<void()> onSleep, std::function<void()> onWake) override;
    void stop() override;

  private slots:
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool sleeping);

  private:
    void update();

    std::function<void()> onSleep_;
    std::function<void()> onWake_;
    bool connected_ = false;
    bool screenSaverActive_ = false;
    bool systemSleeping_ = false;
    bool asleep_ = false;
};

} // namespace tarvello
