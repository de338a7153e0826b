// Shows the launcher panel with sample rows for a query ("report") on the X server of the
// session (run it under xvfb-run), over a plain desktop backdrop, and saves a picture of the
// screen around the panel as PNG. With --toast it shows and pictures a success toast instead;
// --answer shows the rows of a question answered from a document, --corrected those of a
// misspelt search, --confirm the question asked before emptying the Trash, --failed N the
// failed toast of a system action: 1 an application that outlived Force Quit, 2 a Trash that
// stayed full, 3 a tool's own error text, 4 a program that ran on after its window went on
// Force Quit. Texts follow the language of the environment
// (LANGUAGE, LC_ALL, LANG).
//
//   tarvello_panel_screenshot OUT.png [--toast | --answer | --corrected | --confirm | --failed N]
//                             [--select N] [--explain]

#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "Panel/ActionToast.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Platform/QtConfirmationAlert.h"
#include "Platform/QtMainExecutor.h"
#include "Shell/SystemActionRunner.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>

using namespace tarvello;

namespace {

// A desktop to show the panel against.
class Backdrop final : public QWidget {
  public:
    // Frameless, so that it can cover the screen without a title bar, and kept at the bottom, so
    // that the panel, toast or alert shown later stands above it.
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

// Fills a record from the path text alone: nothing is read from disk, and the fields not set here
// keep their defaults. "/home/u/Reports/Report Draft.docx" gives the name "Report Draft.docx" and
// the extension "docx".
FileRecord file(const std::string& path, FileKind kind) {
    FileRecord record;
    record.path = path;
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    record.name = path.substr(path.rfind('/') + 1);
    // The text after the last dot, without the dot: "a.tar.gz" gives "gz". The test for a dot
    // keeps a folder such as "Reports" from getting its whole name as extension, by the same wrap
    // to 0.
    record.ext =
        record.name.find('.') == std::string::npos ? "" : record.name.substr(record.name.rfind('.') + 1);
    record.kind = kind;
    return record;
}

// The rows mix payload kinds (files, a folder, an application, a clip, a calculation, a web
// search, a system action), so one picture covers them. Only desktopFile is written by main; the
// paths under home are just composed, and their sizes and dates are fixed text.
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
    // The title shows the grouped number, while the payload carries the bare digits: 12.5 × 100 is
    // "1,250" to read and "1250" as the value.
    add("calc", "= 1,250", "12.5 × 100 · " + l10n::tr("Press Return to copy"), Suggestion::Calculation{"1250"});
    add("web-g", l10n::trf("Search Google for %@", {std::string("report")}), "google.com",
        Suggestion::WebSearch{"https://www.google.com/"});
    add("lock", l10n::tr("Lock Screen"), "System", Suggestion::System{"lock"});
    return rows;
}

// A question answered from a document without certainty: the note, the answer, then other
// file matches.
std::vector<Suggestion> answerRows(const std::string& home) {
    // Each path serves both as the row's file and as part of its id; the prefixes "passage-" and
    // "file-" tell the kinds of row apart.
    const std::string notes = home + "/Documents/Team/calendar notes.txt";
    const std::string plan = home + "/Documents/Finance/Budget 2024.xlsx";
    return {
        Suggestion{"passage-none", l10n::tr("No clear answer in your files"),
                   l10n::tr("Showing file matches instead"), Suggestion::Hint{}},
        Suggestion{
            "passage-" + notes, "calendar notes.txt",
            "Spring planning: Team calendar notes for the group this spring. The quarterly budget review "
            "is scheduled for Thursday, 14 March 2024 at 10:00 in room 4.12. Send your figures by "
            "Monday, 11 March. The annual offsite follows in May.",
            Suggestion::File{file(notes, FileKind::text)}},
        Suggestion{"file-" + plan, "Budget 2024.xlsx", "~/Documents/Finance/Budget 2024.xlsx",
                   Suggestion::File{file(plan, FileKind::spreadsheet)}},
    };
}

// A misspelt search: the note of the correction, then the files found.
std::vector<Suggestion> correctedRows(const std::string& home) {
    // The note names the corrected word "grocery", while main shows the panel with the misspelt
    // "grocrey"; change the two together.
    const std::string list = home + "/Documents/grocery list.txt";
    const std::string receipts = home + "/Documents/Receipts/grocery receipts 2024.pdf";
    return {
        Suggestion{"hint-note", l10n::tr("Showing results for “") + "grocery" + "”", "", Suggestion::Hint{}},
        Suggestion{"file-" + list, "grocery list.txt", "~/Documents/grocery list.txt",
                   Suggestion::File{file(list, FileKind::text)}},
        Suggestion{"file-" + receipts, "grocery receipts 2024.pdf",
                   "~/Documents/Receipts/grocery receipts 2024.pdf",
                   Suggestion::File{file(receipts, FileKind::pdf)}},
        Suggestion{"calc", "= 1,250", "12.5 × 100", Suggestion::Calculation{"1250"}},
    };
}

} // namespace

// Takes one of four ways, the first that applies: --confirm, --failed, --toast, else the panel.
// The alert is pictured inside its own branch, which returns by itself; the other three only set
// the area and share the capture at the end. A missing output path gives exit code 2.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Set before any rows are built, because they call l10n::tr as they are made and keep the
    // resulting text.
    l10n::setLanguage(l10n::languageFromEnvironment());
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: tarvello_panel_screenshot OUT.png [--toast] [--select N] [--explain] "
                             "[--answer|--corrected|--confirm]\n");
        return 2;
    }
    const QString out = arguments.at(1);
    const bool withToast = arguments.contains(QStringLiteral("--toast"));
    const bool explain = arguments.contains(QStringLiteral("--explain"));
    const bool withAnswer = arguments.contains(QStringLiteral("--answer"));
    const bool corrected = arguments.contains(QStringLiteral("--corrected"));
    const bool confirm = arguments.contains(QStringLiteral("--confirm"));
    int failed = 0;
    // Needs a value after the option: in "OUT.png --failed 2" the option is at index 2 of 4
    // arguments, so index 3 is read. Text that is no number becomes 0, which leaves this mode off.
    if (const auto at = arguments.indexOf(QStringLiteral("--failed")); at > 0 && at + 1 < arguments.size())
        failed = arguments.at(at + 1).toInt();
    int select = 0;
    if (const auto at = arguments.indexOf(QStringLiteral("--select")); at > 0 && at + 1 < arguments.size())
        select = arguments.at(at + 1).toInt();

    // Deleted with its contents when main returns, so the desktop file of the application row
    // exists for as long as the panel is shown.
    QTemporaryDir folder;
    const std::string desktopFile = folder.filePath(QStringLiteral("bug-reporter.desktop")).toStdString();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything can read it.
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Bug Reporter\nIcon=help-browser\n";

    QScreen* screen = QGuiApplication::primaryScreen();
    Backdrop backdrop;
    backdrop.setGeometry(screen->geometry());
    backdrop.show();

    PanelController controller(std::make_shared<QtMainExecutor>(), nullptr);
    const std::string home = QDir::homePath().toStdString();
    // --answer wins over --corrected; the query given to show() below is chosen in the same order,
    // so that query and rows belong together.
    const auto rows = withAnswer  ? answerRows(home)
                      : corrected ? correctedRows(home)
                                  : sampleRows(home, desktopFile);
    // Holds its own copy of the rows and looks only at whether the query is empty, so even the
    // misspelt query gets its prepared result.
    controller.model().search = [rows](const std::string& query) {
        return query.empty() ? std::vector<Suggestion>() : rows;
    };
    // The same text for whichever row is selected; its wording fits the "report" sample.
    controller.model().explainResult = [](const Suggestion&, const std::string&) {
        return std::string("Found because its name starts with “report”; opened 4 times this month, "
                           "so it ranks above other matches.");
    };
    ActionToast toast(nullptr);
    // Stays null until something has been found to picture; the alert branch takes its exit code
    // from that.
    QRect area;
    if (confirm) {
        // The alert is modal: it is pictured, then cancelled, from inside its own event loop.
        QTimer::singleShot(800, [&] {
            // Runs while ask() below is still blocking, so the locals captured by reference are
            // alive. With no modal widget the area stays null and the exit code is 1.
            if (QWidget* box = QApplication::activeModalWidget()) {
                area = box->frameGeometry().adjusted(-40, -40, 40, 40);
                // Cuts off what the margin of 40 adds beyond the screen: a left edge at 10 becomes
                // -30, then 0.
                const QRect shown = area.intersected(screen->geometry());
                screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).save(out, "PNG");
                // Only after the grab, as closing takes the alert off the screen; it also lets
                // ask() return.
                box->close();
            }
        });
        // The answer is dropped: only the question is wanted, and nothing here empties the Trash.
        QtConfirmationAlert().ask(*SystemCommands::confirmation("emptytrash"));
        std::printf("wrote %s\n", qPrintable(out));
        return area.isNull() ? 1 : 0;
    }
    // Numbers above 0 other than 1, 2 and 4 end in the last case, so 5 shows the same as 3. That
    // case leaves out the Detail argument, since its text is a tool's raw output and not a
    // sentence.
    if (failed > 0) {
        // As the system action runner shows them.
        if (failed == 1)
            toast.show(SystemActionRunner::stillRunningTitle("Image Viewer"),
                       SystemActionRunner::stillRunningDetail(), true, ActionToast::Detail::sentence);
        else if (failed == 4)
            toast.show(SystemActionRunner::stillRunningTitle("Mousepad"),
                       SystemActionRunner::processLeftDetail("mousepad", 48213), true,
                       ActionToast::Detail::sentence);
        else if (failed == 2)
            toast.show(SystemActionRunner::failureTitle(),
                       l10n::tr("The items are still in the Trash; the desktop may have no Trash service."),
                       true, ActionToast::Detail::sentence);
        else
            toast.show(SystemActionRunner::failureTitle(), "gio: trash:///: Operation not supported", true);
        // Runs the event loop while it waits, so the toast can appear and paint; a plain sleep
        // would handle no events.
        QTest::qWait(800);
        // Adds backdrop around the toast, more at the sides than above: a frame of 300 by 50
        // becomes 420 by 114.
        area = toast.window()->frameGeometry().adjusted(-60, -24, 60, 40);
    } else if (withToast) {
        toast.show("“Backup Photos” finished", "Copied 214 photos to /media/backup/Photos", false);
        QTest::qWait(800);
        area = toast.window()->frameGeometry().adjusted(-60, -24, 60, 40);
    } else {
        controller.show(std::string(withAnswer  ? "When is the quarterly budget review?"
                                    : corrected ? "grocrey"
                                                : "report"));
        // Steps down from the row that show() left selected, so --select 2 moves twice, and 0 or a
        // negative number not at all.
        for (int i = 0; i < select; ++i)
            controller.model().move(+1);
        // After the moves, because it explains the row selected at that moment.
        if (explain) controller.model().explainSelected();
        QTest::qWait(800);
        // Read after the wait, so it is the frame the panel has when pictured, with the
        // explanation if one was asked for.
        area = controller.panel()->frameGeometry().adjusted(-40, -40, 40, 40);
    }
    area = area.intersected(screen->geometry());
    // Window 0 stands for the whole screen, so the backdrop around the window is in the picture
    // too, which grabbing the widget alone would leave out.
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // A failed grab gives a null pixmap and a failed write makes save() return false; both end in
    // exit code 1.
    if (shot.isNull() || !shot.save(out, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());
    return 0;
}
