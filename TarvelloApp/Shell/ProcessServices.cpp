/*
 * Connects the command-line modes to the login item, a read-only index and the demo, making each
 * only when its method is called.
 */
#include "Shell/ProcessServices.h"

#include "Shell/DemoMode.h"
#include "Shell/LoginItem.h"
#include "Shell/ReadOnlyModeIndex.h"

#include <QApplication>

namespace tarvello {

bool ProcessServices::setLoginItem(bool enable) { return LoginItem::forThisUser().set(enable); }

std::string ProcessServices::loginItemNote() { return LoginItem::approvalNote(); }

std::unique_ptr<commandline::ModeIndex> ProcessServices::openIndex() {
    return ReadOnlyModeIndex::openForThisUser();
}

int ProcessServices::runDemo(const std::string& path, std::ostream& out) {
    // The picture needs no display: the demo always draws off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform while this is constructed, so the variable must be set before it.
    QApplication application(argc_, argv_);
    return demo::run(path, out);
}

} // namespace tarvello
