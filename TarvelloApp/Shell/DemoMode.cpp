/*
 * Renders the launcher panel with fixed sample rows into a PNG, to show it without an index or an
 * engine. The panel's search is replaced by one that returns the samples, the panel is shown with
 * a query, and a local event loop runs until a timer takes the picture. The exit status starts as
 * failure and turns to 0 only once the file is written.
 */
#include "Shell/DemoMode.h"

#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Platform/QtMainExecutor.h"
#include "Support/Clock.h"

#include <QEventLoop>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <memory>

namespace tarvello::demo {

namespace {

// The title is only what the row shows; the record is made from `path`, and `name` is passed where
// the record should carry a name other than the path suggests.
Suggestion fileRow(std::string id, std::string title, std::string subtitle, std::string path, Date now,
                   std::optional<std::string> name = std::nullopt) {
    return Suggestion{std::move(id), std::move(title), std::move(subtitle),
                      Suggestion::File{FileRecord::make(std::move(path), 0, now, false, std::move(name))}};
}

// The picture of the panel's content, written to `path`; the content's size, or nothing.
std::optional<QSize> picture(PanelController& panel, const std::string& path) {
    PanelWindow* window = panel.panel();
    QWidget* content = window ? static_cast<QWidget*>(window->view()) : nullptr;
    if (!content) {
        return std::nullopt;
    }
    QPixmap pixmap = content->grab();
    if (pixmap.isNull()) {
        return std::nullopt;
    }
    // A picture that was not written is a failed demo, not a success.
    if (!pixmap.save(QString::fromStdString(path), "PNG")) {
        return std::nullopt;
    }
    // This is the widget's size in logical pixels; on a display scaled by 2, a 700x400 panel is
    // reported as 700x400 though the picture holds 1400x800 pixels.
    return content->size();
}

} // namespace

std::vector<Suggestion> sampleRows(Date now) {
    return {
        Suggestion{"calc", "3,408.75", "Press Return to copy", Suggestion::Calculation{"3,408.75"}},
        fileRow("f1", "Quarterly report.pdf", "~/Documents/Work/Reports", "/Applications/Safari.app", now,
                "Quarterly report.pdf"),
        fileRow("f2", "Safari.app", "/Applications", "/Applications/Safari.app", now),
        fileRow("f3", "report-notes.md", "~/Desktop", "/System/Applications/Notes.app", now),
        Suggestion{"w", "Search Google", "quarterly report", Suggestion::Hint{}},
    };
}

int run(const std::string& path, std::ostream& out, std::chrono::milliseconds pause) {
    Date now = SystemClock().now();
    PanelController panel(std::make_shared<QtMainExecutor>(), nullptr);
    panel.model().prepare = nullptr;
    // Set before the panel is shown, so that the first query already finds the samples. The
    // captured `now` gives repeated searches identical rows.
    panel.model().search = [now](const std::string&) { return sampleRows(now); };
    panel.show(std::string("report"));

    int status = 1;
    QEventLoop loop;
    // Capturing by reference works because the loop below keeps this function's locals alive until
    // the callback has quit it.
    QTimer::singleShot(pause, &loop, [&] {
        if (auto size = picture(panel, path)) {
            out << "wrote " << path << " " << size->width() << "x" << size->height() << "\n";
            status = 0;
        } else {
            out << "demo failed\n";
        }
        loop.quit();
    });
    loop.exec();
    out.flush();
    return status;
}

} // namespace tarvello::demo
