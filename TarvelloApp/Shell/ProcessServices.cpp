#include "Shell/ProcessServices.h"

#include "Shell/AutostartLoginItem.h"
#include "Shell/DataFolderIndex.h"
#include "Shell/DemoMode.h"

#include <QApplication>

namespace tarvello {

bool ProcessServices::setLoginItem(bool enable) { return AutostartLoginItem::forThisUser().set(enable); }

std::string ProcessServices::loginItemNote() { return AutostartLoginItem::note(); }

std::unique_ptr<commandline::ModeIndex> ProcessServices::openIndex() { return DataFolderIndex::openForThisUser(); }

int ProcessServices::runDemo(const std::string& path, std::ostream& out) {
    // The picture needs no display: the demo always draws off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc_, argv_);
    return demo::run(path, out);
}

} // namespace tarvello
