// Shows the launcher panel with sample rows for the query "report" on the X server of the
// session (run it under xvfb-run), over a plain desktop backdrop, and saves a picture of the
// screen around the panel as PNG. With --toast it shows and pictures a success toast instead.
//
//   tarvello_panel_screenshot OUT.png [--toast] [--select N] [--explain]

#include "Localization/Localization.h"
#include "Panel/ActionToast.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Platform/QtMainExecutor.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <fstream>

using namespace tarvello;

namespace {

// A desktop to show the panel against.
class Backdrop final : public QWidget {
  public:
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x3a, 0x6f, 0x9e));
        gradient.setColorAt(1, QColor(0x6c, 0x4a, 0x8c));
        painter.fillRect(rect(), gradient);
    }
};

FileRecord file(const std::string& path, FileKind kind) {
    FileRecord record;
    record.path = path;
    record.name = path.substr(path.rfind('/') + 1);
    record.ext =
        record.name.find('.') == std::string::npos ? "" : record.name.substr(record.name.rfind('.') + 1);
    record.kind = kind;
    return record;
}

std::vector<Suggestion> sampleRows(const std::string& home, const std::string& desktopFile) {
    std::vector<Suggestion> rows;
    auto add = [&](std::string id, std::string title, std::string subtitle, Suggestion::Payload payload) {
        rows.push_back(Suggestion{std::move(id), std::move(title), std::move(subtitle), std::move(payload)});
    };
    add("f1", "Quarterly Report Q3.pdf",
        "~/Documents/Finance/2024/Quarterly Report Q3.pdf · 2.4 MB · Yesterday",
        Suggestion::File{file(home + "/Documents/Finance/2024/Quarterly Report Q3.pdf", FileKind::pdf)});
    add("f2", "Report Draft.docx", "~/Documents/Work/Reports/Report Draft.docx · 48 KB · 3 days ago",
        Suggestion::File{file(home + "/Documents/Work/Reports/Report Draft.docx", FileKind::document)});
    add("f3", "Reports", "~/Documents/Work/Reports",
        Suggestion::File{file(home + "/Documents/Work/Reports", FileKind::folder)});
    add("f5", "Bug Reporter", "Application", Suggestion::File{file(desktopFile, FileKind::app)});
    add("clip", "Weekly report is attached, see the figures on page 4", "Clipboard · 10 minutes ago",
        Suggestion::Clip{});
    add("calc", "= 1,250", "12.5 × 100 · " + l10n::tr("Press Return to copy"), Suggestion::Calculation{"1250"});
    add("web-g", l10n::trf("Search Google for %@", {std::string("report")}), "google.com",
        Suggestion::WebSearch{"https://www.google.com/"});
    add("lock", l10n::tr("Lock Screen"), "System", Suggestion::System{"lock"});
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    l10n::setLanguage(l10n::languageFromEnvironment());
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: tarvello_panel_screenshot OUT.png [--toast] [--select N] [--explain]\n");
        return 2;
    }
    const QString out = arguments.at(1);
    const bool withToast = arguments.contains(QStringLiteral("--toast"));
    const bool explain = arguments.contains(QStringLiteral("--explain"));
    int select = 0;
    if (const auto at = arguments.indexOf(QStringLiteral("--select")); at > 0 && at + 1 < arguments.size())
        select = arguments.at(at + 1).toInt();

    QTemporaryDir folder;
    const std::string desktopFile = folder.filePath(QStringLiteral("bug-reporter.desktop")).toStdString();
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Bug Reporter\nIcon=help-browser\n";

    QScreen* screen = QGuiApplication::primaryScreen();
    Backdrop backdrop;
    backdrop.setGeometry(screen->geometry());
    backdrop.show();

    PanelController controller(std::make_shared<QtMainExecutor>(), nullptr);
    const auto rows = sampleRows(QDir::homePath().toStdString(), desktopFile);
    controller.model().search = [rows](const std::string& query) {
        return query.empty() ? std::vector<Suggestion>() : rows;
    };
    controller.model().explainResult = [](const Suggestion&, const std::string&) {
        return std::string("Found because its name starts with “report”; opened 4 times this month, "
                           "so it ranks above other matches.");
    };
    ActionToast toast(nullptr);
    QRect area;
    if (withToast) {
        toast.show("“Backup Photos” finished", "Copied 214 photos to /media/backup/Photos", false);
        QTest::qWait(800);
        area = toast.window()->frameGeometry().adjusted(-60, -24, 60, 40);
    } else {
        controller.show(std::string("report"));
        for (int i = 0; i < select; ++i)
            controller.model().move(+1);
        if (explain) controller.model().explainSelected();
        QTest::qWait(800);
        area = controller.panel()->frameGeometry().adjusted(-40, -40, 40, 40);
    }
    area = area.intersected(screen->geometry());
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(out, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());
    return 0;
}
