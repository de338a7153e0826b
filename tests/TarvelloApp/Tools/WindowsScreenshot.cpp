// Shows the first-run setup window and the settings window with sample settings on the X
// server of the session (run it under xvfb-run) and saves pictures of them as PNG: the setup
// window at the top and at the bottom of its page, and the settings window scrolled to each
// of its sections in turn, then the import question and the summary of an import (a Replace
// with the program's own export, one folder of it missing here). The texts are in the
// language of the environment.
//
//   tarvello_windows_screenshot OUT_FOLDER

#include "Localization/Localization.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelController.h"
#include "Platform/QtMainExecutor.h"
#include "SettingsFile/SettingsFile.h"
#include "SettingsFile/SettingsFileSummary.h"
#include "SettingsFile/SettingsPathTest.h"
#include "Shell/SettingsFileCommands.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"
#include "Windows/SettingsView.h"
#include "Windows/SetupView.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tarvello;

namespace {

void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(50);
    }
}

bool save(QWidget& window, const QString& path) {
    settle();
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Scrolls every scroll area in `window` to `value` (or to its end for -1).
void scrollTo(QWidget& window, int value) {
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(value < 0 ? bar->maximum() : value);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The language of the environment, as the program takes it (LANGUAGE=de shows the German texts).
    l10n::setLanguage(l10n::languageFromEnvironment());
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir config;
    DefaultsStore defaults(config.filePath(QStringLiteral("defaults.json")).toStdString());
    SettingsStore store(defaults);
    store.update([](TarvelloSettings& s) {
        s.roots.push_back("~/Projects/website-redesign-2024/assets/screenshots");
        s.hiddenResults = {"/home/ann/Documents/old-invoice.pdf"};
        s.excludedPaths = {"/home/ann/Projects/scratch"};
        s.questionSearch = true;
        const Uuid id1 = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        const Uuid id2 = *Uuid::parse("0B5A1A44-1111-4C2B-8D3A-59E0F6A1C001");
        s.snippets = {{id1, "sig", "Signature", "Best regards,\nAnn Example"},
                      {id2, "addr", "Address", "12 Harbour Street, Portsmouth"}};
        s.aliases = {{id1, "docs", "https://example.org/docs"}, {id2, "plan", "~/Documents/plan.odt"}};
        s.disabledActions = {"emptytrash"};
        const std::string home = QDir::homePath().toStdString();
        s.scriptPaths = {home + "/bin/backup.sh",
                         home + "/Projects/website-redesign-2024/tools/deploy-preview.sh",
                         "/opt/team-scripts"};
    });

    WindowHost::Commands commands;
    commands.status = [] { return std::string("Indexed 12,480 items"); };
    commands.passageSummary = [] { return std::string(); };
    commands.checkIndex = [](std::function<void(IndexHealth)> completion) {
        completion(IndexHealth::from(true, 12480, 12480, 12480, true));
        return true;
    };
    commands.openAtLogin = [] { return false; };
    commands.setOpenAtLogin = [](bool) { return false; };
    commands.loginNote = [] { return std::string(); };
    // As in the program today, no manifest can be had: the model block shows the offer message.
    ModelController::Services modelServices;
    modelServices.main = std::make_shared<QtMainExecutor>();
    ModelController model(config.filePath(QStringLiteral("Models")).toStdString(),
                          "file://" + config.filePath(QStringLiteral("no-manifest.json")).toStdString(),
                          ModelCatalog::publicKey(), std::move(modelServices));
    commands.model = &model;
    WindowHost host(store, commands);

    bool ok = true;
    host.showSetup();
    QWidget& setup = *host.setupWindow();
    scrollTo(setup, 0);
    ok = save(setup, out + QStringLiteral("/setup-1.png")) && ok;
    scrollTo(setup, -1);
    ok = save(setup, out + QStringLiteral("/setup-2.png")) && ok;
    host.releaseSetup();

    host.showSettings();
    QWidget& settings = *host.settingsWindow();
    host.checkIndex();
    auto* scroll = settings.findChild<QScrollArea*>(QStringLiteral("SettingsScroll"));
    int index = 1;
    for (QGroupBox* section : host.settingsView()->sections()) {
        settle();
        scroll->verticalScrollBar()->setValue(section->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
        ok = save(settings, out + QStringLiteral("/settings-%1.png").arg(index++)) && ok;
    }

    const auto question = SettingsFileCommands::modeQuestion("Tarvello Settings.json");
    question->show();
    ok = save(*question, out + QStringLiteral("/import-question.png")) && ok;
    question->hide();
    TarvelloSettings exported = store.settings();
    exported.roots.push_back("/media/usb-stick/Photos");
    SystemRandomSource random;
    const SettingsFile::Result result =
        SettingsFile::read(SettingsFile::exportSettings(exported, std::nullopt, SystemClock().now()),
                           store.settings(), SettingsFile::Mode::replace, SettingsPathTest::system(), random);
    const SettingsFile::Summary summary = SettingsFile::summary(result, l10n::language(), 10);
    const auto alert = WindowHost::alertBox(summary.title, summary.body);
    alert->show();
    ok = save(*alert, out + QStringLiteral("/import-summary.png")) && ok;
    return ok ? 0 : 1;
}
