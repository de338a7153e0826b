// Shows the model status block in each of its states on the X server of the session (run it
// under xvfb-run) and saves a picture of each as PNG: checking, the offer, the offer message
// (no manifest to be had, as in the program today), a failed download, a download at 42 per
// cent, and the installed model. The manifest comes from a loopback server, signed with a key
// made for this run. With LANGUAGE=de (or ja, zh-Hans) and a matching LC_ALL it shows that
// translation.
//
//   tarvello_model_status_screenshot OUT_FOLDER

#include "Localization/Localization.h"
#include "Model/ModelController.h"
#include "Model/ModelStatusView.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Model/ModelTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace tarvello;
using namespace tarvello::testing;

namespace {

void settle() {
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        QTest::qWait(40);
    }
}

// One controller and its block in a window of the settings window's width.
struct Scene {
    Scene(ModelWorld& world, SettingsStore& store) {
        ModelController::Services services;
        services.main = main;
        services.fetches = jobs.runner();
        services.installs = jobs.runner();
        controller = std::make_unique<ModelController>(world.downloader, world.manifestAddress(), services);
        window.setWindowTitle(QStringLiteral("Model status"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->addWidget(new ModelStatusView(*controller, store, &window));
        layout->addStretch(1);
        window.resize(560, 170);
        window.show();
    }
    void run() {
        jobs.runAll();
        main->runAll();
    }
    bool save(const QString& path) {
        settle();
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        return saved;
    }

    std::shared_ptr<HeldMainExecutor> main = std::make_shared<HeldMainExecutor>();
    HeldJobs jobs;
    std::unique_ptr<ModelController> controller;
    QWidget window;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    l10n::setLanguage(l10n::languageFromEnvironment());
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir config;
    DefaultsStore defaults(config.filePath(QStringLiteral("defaults.json")).toStdString());
    SettingsStore store(defaults);
    bool ok = true;

    ModelWorld world;
    const ModelManifest manifest = world.publishModel(
        {{"config.json", "{}"}, {"model.safetensors", std::string(2'000'000, '\x05'), false}});
    {
        Scene scene(world, store);
        ok = scene.save(out + QStringLiteral("/model-1-checking.png")) && ok;
        world.serve(manifest);
        scene.run();
        ok = scene.save(out + QStringLiteral("/model-2-offer.png")) && ok;
    }
    {
        world.serveText(404, "not here");
        Scene scene(world, store);
        scene.run();
        ok = scene.save(out + QStringLiteral("/model-3-unavailable.png")) && ok;
    }
    {
        ModelManifest spoiled = manifest;
        spoiled.sha256 = std::string(64, 'a');
        world.serve(world.key.signedManifest(spoiled));
        Scene scene(world, store);
        scene.run();
        scene.controller->download(false);
        scene.run();
        ok = scene.save(out + QStringLiteral("/model-4-failed.png")) && ok;
    }
    {
        world.serve(manifest);
        Scene scene(world, store);
        scene.run();
        scene.controller->download(false);
        scene.jobs.runAll();
        // The progress reports one at a time, up to 42 per cent.
        while (scene.main->runOne()) {
            auto* downloading = std::get_if<ModelController::Downloading>(&scene.controller->state());
            if (!downloading || downloading->fraction >= 0.42) break;
        }
        ok = scene.save(out + QStringLiteral("/model-5-downloading.png")) && ok;
        scene.main->runAll();
        ok = scene.save(out + QStringLiteral("/model-6-installed.png")) && ok;
    }
    return ok ? 0 : 1;
}
