/*
 * Drives a status view over a real controller and compares the visible texts, in order, with what
 * each state of the model should show. A loopback server answers the manifest request, and both
 * the controller's background jobs and the results they post stay queued until a test runs them.
 * This lets a test look at the view between a click and its outcome. The server's answer must be
 * set before the fetch job runs, and make() comes before any use of the view.
 */
#include "Localization/Localization.h"
#include "Model/ModelMessages.h"
#include "Model/ModelStatusView.h"
#include "Support/ByteCountText.h"
#include "TarvelloApp/Model/ModelTestSupport.h"
#include "TarvelloApp/Windows/WindowTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace tarvello {
namespace {

using testing::HeldJobs;
using testing::HeldMainExecutor;
using testing::ModelWorld;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A status view over a controller whose jobs and results wait for the test, shown in a
// window of its own on the offscreen platform.
class ModelStatusViewTest : public testing::WindowTest {
  protected:
    // Fetches and installs share one queue, so jobs.waiting() counts both kinds. The window is
    // shown last, with the view already in it, because appearing is what makes the view ask for a
    // refresh.
    void make(bool canTellMetered = true) {
        ModelController::Services services;
        services.main = main;
        services.fetches = jobs.runner();
        services.installs = jobs.runner();
        services.canTellMeteredNetwork = canTellMetered;
        controller = std::make_unique<ModelController>(world.downloader, world.manifestAddress(), services);
        window = std::make_unique<QWidget>();
        view = new ModelStatusView(*controller, *store, window.get());
        window->show();
    }
    // Jobs run first, since they post the results that the second call delivers. A job started by
    // such a result stays waiting until the next settle().
    void settle() {
        jobs.runAll();
        main->runAll();
    }
    QStringList texts() const { return view->texts(); }
    // A failed ASSERT leaves only this helper, so the calling test goes on after a missing button.
    void click(const QString& title) {
        QPushButton* button = view->button(title);
        ASSERT_TRUE(button) << title.toStdString() << " in " << texts().join(" | ").toStdString();
        button->click();
    }
    // Hidden labels are passed over, so a text left in an unused label does not count; null when
    // no visible label matches.
    QLabel* label(const QString& text) const {
        for (auto* candidate : view->findChildren<QLabel*>())
            if (candidate->text() == text && candidate->isVisibleTo(view)) return candidate;
        return nullptr;
    }
    QString offerDownload() const { return qs(l10n::trf("Download %@", {manifest.sizeDescription()})); }

    ModelWorld world;
    // Initialised from `world`, so it must be declared after it.
    ModelManifest manifest = world.publishModel();
    std::shared_ptr<HeldMainExecutor> main = std::make_shared<HeldMainExecutor>();
    // Declared before the controller, and so destroyed after it, because the runners handed out by
    // runner() keep a pointer to this object.
    HeldJobs jobs;
    std::unique_ptr<ModelController> controller;
    std::unique_ptr<QWidget> window;
    // Owned by `window` as its Qt parent, so it is never deleted here.
    ModelStatusView* view = nullptr;
};

TEST_F(ModelStatusViewTest, AppearingChecksThenOffersTheDownloadWithTheMeteredSwitch) {
    world.serve(manifest);
    make();
    EXPECT_EQ(texts(), QStringList{"Checking what is available\u2026"});
    ASSERT_EQ(jobs.waiting(), 1u) << "appearing asked for a refresh";
    settle();
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), 3) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith(
        qs("Tarvello Embed, " + manifest.sizeDescription() + " to download, MIT license. ")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("downloaded once from 127.0.0.1, checked against a signature"))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Mac"));
    EXPECT_EQ(shown[1], offerDownload());
    EXPECT_EQ(shown[2], "Allow on a phone hotspot or other metered connection");
    ASSERT_TRUE(view->meteredSwitch());
    EXPECT_FALSE(view->meteredSwitch()->isChecked());
}

TEST_F(ModelStatusViewTest, TheMeteredSwitchEditsTheSavedSettingAndDownloadPassesIt) {
    world.serve(manifest);
    make();
    settle();
    view->meteredSwitch()->click();
    EXPECT_TRUE(store->settings().modelAllowsExpensiveNetwork);
    EXPECT_TRUE(saved().modelAllowsExpensiveNetwork) << "saved at once, without a download";
    click(offerDownload());
    // Checked before settle(): the click itself hands the setting to the downloader, while the job
    // is still waiting.
    EXPECT_TRUE(world.downloader->allowsExpensiveNetwork());
    // A change of the setting from elsewhere shows in the switch.
    settle();
    // Once installed, the view no longer offers the download; removing the model and settling
    // brings the offer and its switch back.
    controller->remove();
    settle();
    store->update([](TarvelloSettings& s) { s.modelAllowsExpensiveNetwork = false; });
    ASSERT_TRUE(view->meteredSwitch());
    EXPECT_FALSE(view->meteredSwitch()->isChecked());
}

TEST_F(ModelStatusViewTest, WithoutNetworkManagerTheSwitchSaysItHasNoEffect) {
    world.serve(manifest);
    make(false);
    settle();
    ASSERT_EQ(texts().size(), 4);
    EXPECT_TRUE(texts()[3].contains("no effect")) << texts()[3].toStdString();
}

TEST_F(ModelStatusViewTest, ProgressShowsABarThePercentAndCancelThatBringsTheOfferBack) {
    world.serve(manifest);
    make();
    settle();
    click(offerDownload());
    // The click alone changes the state; no job has run yet, hence 0%.
    EXPECT_EQ(texts(), (QStringList{"0%", "Cancel"}));
    ASSERT_TRUE(view->progressBar());
    EXPECT_EQ(view->progressBar()->value(), 0);
    EXPECT_LE(view->progressBar()->maximumWidth(), 220);
    click("Cancel");
    settle();
    EXPECT_EQ(texts().value(1), offerDownload()) << texts().join(" | ").toStdString();
    EXPECT_FALSE(world.store().installed("tarvello-embed-1"));
}

TEST_F(ModelStatusViewTest, ThePercentIsWholeAndFollowsTheReports) {
    world.serve(manifest);
    make();
    settle();
    click(offerDownload());
    // Only the jobs run here, so their reports pile up in the main executor for the loop to
    // deliver singly.
    jobs.runAll();
    // The reports one at a time: a whole percent, below 100 while the transfer runs, the bar alike.
    int shown = 0;
    while (main->runOne()) {
        auto* downloading = std::get_if<ModelController::Downloading>(&controller->state());
        // The last piece of work moves the state on from downloading, which the check for "Remove"
        // below relies on.
        if (!downloading) break;
        ++shown;
        // The small addition stops rounding errors from losing a percent: 0.29 * 100 comes out
        // just under 29 and would floor to 28.
        const auto percent = static_cast<long long>(std::floor(downloading->fraction * 100 + 1e-9));
        EXPECT_EQ(texts().value(0), QString::number(percent) + "%");
        if (downloading->fraction < 1.0) EXPECT_LT(percent, 100);
        // The bar counts in thousandths and rounds, where the text rounds down: a fraction of
        // 0.4567 gives 457 and "45%".
        EXPECT_EQ(view->progressBar()->value(), static_cast<int>(std::lround(downloading->fraction * 1000)));
    }
    // Guards against a loop that ended before it compared anything.
    EXPECT_GT(shown, 1);
    EXPECT_EQ(texts().value(1), "Remove");
}

// The figure is written in the user's locale, which may differ from the language of the texts.
TEST_F(ModelStatusViewTest, ThePercentFollowsTheLocalesPercentFormat) {
    // ICU's default locale belongs to the whole process, so it is put back at the end; EXPECT
    // rather than ASSERT keeps that line reachable.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr"), status);
    world.serve(manifest);
    make();
    settle();
    click(offerDownload());
    EXPECT_EQ(texts().value(0), "%0");
    icu::Locale::setDefault(before, status);
}

TEST_F(ModelStatusViewTest, InstalledShowsVersionSizeAndRemoveWhichChecksAgain) {
    world.preinstall(manifest);
    world.serve(manifest);
    make();
    EXPECT_EQ(jobs.waiting(), 0u) << "appearing with the model installed asks nothing";
    // The size comes from the folder, not the manifest: preinstall() writes a 5000-byte file
    // there, which differs from the archive's size.
    const auto bytes = world.store().diskUsage("tarvello-embed-1");
    EXPECT_EQ(texts(), (QStringList{qs("Installed, version 2.0, " + bytecount::fileStyle(bytes) + " on disk"),
                                    "Remove"}));
    click("Remove");
    EXPECT_EQ(texts(), QStringList{"Checking what is available\u2026"});
    settle();
    EXPECT_EQ(texts().value(1), offerDownload());
}

TEST_F(ModelStatusViewTest, FailuresShowTheMessageInTheWarningColourAndTryAgain) {
    world.serveText(503, "busy");
    make();
    settle();
    EXPECT_EQ(texts(), (QStringList{qs(ModelMessages::offer()), "Try again"}));
    QLabel* warning = label(qs(ModelMessages::offer()));
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->palette().color(QPalette::WindowText), window->palette().color(QPalette::WindowText));
    click("Try again");
    EXPECT_EQ(texts(), QStringList{"Checking what is available\u2026"});
    // The download failing its checksum: the same block with that message.
    auto spoiled = manifest;
    // Well formed but not the archive's digest. The manifest is signed again after the change, so
    // the signature holds and the failure comes from the checksum.
    spoiled.sha256 = std::string(64, 'b');
    spoiled = world.key.signedManifest(spoiled);
    // The refresh asked for by "Try again" is still held, so it will fetch this manifest instead
    // of the 503 answer.
    world.serve(spoiled);
    settle();
    click(qs(l10n::trf("Download %@", {spoiled.sizeDescription()})));
    settle();
    EXPECT_EQ(texts(), (QStringList{qs(ModelMessages::checksum()), "Try again"}));
}

} // namespace
} // namespace tarvello
