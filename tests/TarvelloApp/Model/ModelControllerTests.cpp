/*
 * Drives ModelController through its states against a local server, mostly with queues that the
 * test releases by hand. A controller hands fetches and installations to `jobs`, their results
 * come back through `main`, and settle() runs the first and then the second, so an assertion
 * placed before settle() sees the state in between. The fixture's observer copies states into
 * `states` and counts onChange calls in `changes`, to be compared with the state itself. Two tests
 * near the end leave the job runners unset and wait in real time with runUntil. The last test
 * checks the mapping from errors to messages without a controller.
 */
#include "Model/ModelCatalog.h"
#include "Model/ModelController.h"
#include "Model/ModelMessages.h"
#include "TarvelloApp/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tarvello {
namespace {

using testing::HeldJobs;
using testing::HeldMainExecutor;
using testing::ModelWorld;
using State = ModelController::State;

// Names the alternative held by a state, so that a whole log can be compared as a list of strings.
// The fraction of Downloading is left out, while Unavailable and Failed carry their message. An
// alternative not tested for here falls through to "checking", so a newly added one needs its own
// branch.
std::string describe(const State& state) {
    return std::visit(
        [](const auto& s) -> std::string {
            using Case = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<Case, ModelController::NotInstalled>) return "notInstalled";
            if constexpr (std::is_same_v<Case, ModelController::Unavailable>)
                return "unavailable: " + s.message;
            if constexpr (std::is_same_v<Case, ModelController::Downloading>) return "downloading";
            if constexpr (std::is_same_v<Case, ModelController::Installed>) return "installed";
            if constexpr (std::is_same_v<Case, ModelController::Failed>) return "failed: " + s.message;
            return "checking";
        },
        state);
}

// A controller whose fetches and installations wait in `jobs` and whose results wait in
// `main`, so that each test decides what ends when; it logs every state and every onChange.
class ModelControllerTest : public ::testing::Test {
  protected:
    // Completes the given services: `main` is always replaced by the fixture's executor, while
    // fetches and installs get the held runner only where the test set none. The observer is
    // attached after construction, so the state a controller finds while being constructed is not
    // in `states`.
    std::unique_ptr<ModelController> make(ModelController::Services services = {}) {
        services.main = main;
        if (!services.fetches) services.fetches = jobs.runner();
        if (!services.installs) services.installs = jobs.runner();
        auto controller =
            std::make_unique<ModelController>(world.downloader, world.manifestAddress(), services);
        // The callback keeps a raw pointer, which stays valid when the unique_ptr is returned
        // because the controller itself does not move. In the looped tests the previous handle is
        // released at this assignment, after its controller is already gone.
        observation = controller->observe([this, c = controller.get()] { states.push_back(c->state()); });
        controller->onChange = [this] { ++changes; };
        return controller;
    }
    // Runs every waiting job and everything they hand to the main thread.
    void settle() {
        // The jobs go first because they are what fills `main`. This is a single pass: a job
        // queued by a callback on `main` waits for the next settle().
        jobs.runAll();
        main->runAll();
    }
    std::vector<std::string> described() const {
        std::vector<std::string> out;
        for (const auto& s : states)
            out.push_back(describe(s));
        return out;
    }

    ModelWorld world;
    std::shared_ptr<HeldMainExecutor> main = std::make_shared<HeldMainExecutor>();
    HeldJobs jobs;
    std::vector<State> states;
    // Counts onChange over the whole test, across controllers, so a loop that checks it has to set
    // it back to 0.
    int changes = 0;
    // Declared last and so destroyed first, while the `states` its callback writes to still
    // exists.
    std::shared_ptr<void> observation;
};

TEST_F(ModelControllerTest, AnInstalledModelIsKnownFromTheDiskWithoutAnyRequest) {
    auto manifest = world.publishModel();
    world.preinstall(manifest);
    auto controller = make();
    // Checked before refresh() or settle(), so the constructor itself must have read the disk.
    ASSERT_EQ(controller->state(),
              State(ModelController::Installed{*world.store().installed("tarvello-embed-1"),
                                               world.store().diskUsage("tarvello-embed-1")}));
    // The comparison above would also hold if both sizes were 0; this bound rules that out.
    EXPECT_GT(std::get<ModelController::Installed>(controller->state()).bytesOnDisk, 5000);
    controller->refresh();
    controller->download(true);
    // No job was queued, so neither refresh() nor download() did anything from Installed, and the
    // empty log shows that observers were not called either.
    EXPECT_EQ(jobs.waiting(), 0u);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(world.server.requests(), 0);
}

TEST_F(ModelControllerTest, AnEmptyFolderStaysCheckingUntilRefreshThenOffersTheModel) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    auto controller = make();
    EXPECT_EQ(controller->state(), State(ModelController::Checking{}));
    EXPECT_EQ(jobs.waiting(), 0u);
    controller->refresh();
    EXPECT_EQ(controller->state(), State(ModelController::Checking{}));
    settle();
    EXPECT_EQ(controller->state(), State(ModelController::NotInstalled{manifest}));
    // "checking" is logged although the controller was already in that state: observers are told
    // even when the value stays the same.
    EXPECT_EQ(described(), (std::vector<std::string>{"checking", "notInstalled"}));
    EXPECT_EQ(world.server.requests(), 1);
    // Finding an offer is no change to what is installed, so the host is not told.
    EXPECT_EQ(changes, 0);
}

TEST_F(ModelControllerTest, EachFetchFailureGivesItsMessage) {
    testing::TestSigningKey otherKey;
    auto good = world.publishModel();
    // Changes a copy and signs it afterwards, so the signature is valid and the rejection must
    // come from the changed field itself.
    auto withField = [&](auto change) {
        auto m = good;
        change(m);
        return world.key.signedManifest(m).json();
    };
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"signed with another key", 200, otherKey.signedManifest(good).json(), ModelMessages::signature()},
        {"no signature", 200,
         [&] {
             // Cleared without signing again, unlike withField, so this case ends in the signature
             // message and not in the offer message.
             auto m = good;
             m.signature = "";
             return m.json();
         }(),
         ModelMessages::signature()},
        {"download on a host not allowed", 200,
         withField([](ModelManifest& m) { m.url = "https://elsewhere.example/model.zip"; }),
         ModelMessages::offer()},
        {"plain http download", 200,
         withField([](ModelManifest& m) { m.url = "http://127.0.0.1/model.zip"; }), ModelMessages::offer()},
        {"size out of range", 200, withField([](ModelManifest& m) { m.sizeBytes = 0; }),
         ModelMessages::offer()},
        {"another model", 200, withField([](ModelManifest& m) { m.id = "other-model"; }),
         ModelMessages::offer()},
        {"unreadable document", 200, "<html>maintenance</html>", ModelMessages::offer()},
        {"server error", 500, "", ModelMessages::offer()},
    };
    for (const auto& c : cases) {
        world.serveText(c.status, c.body);
        states.clear();
        auto controller = make();
        controller->refresh();
        settle();
        EXPECT_EQ(controller->state(), State(ModelController::Unavailable{c.message})) << c.name;
        // Unavailable is left through refresh() alone.
        controller->download(true);
        EXPECT_EQ(controller->state(), State(ModelController::Unavailable{c.message})) << c.name;
    }
}

TEST_F(ModelControllerTest, AnUnreachableServerGivesTheOfferMessage) {
    std::string address;
    {
        // The inner scope ends the server before the controller is made, so the address is well
        // formed but its server is gone.
        testing::LoopbackHttpServer gone;
        address = gone.address("/manifest");
    }
    // Built by hand because make() always uses the world's manifest address. Nothing is logged in
    // `states` here.
    ModelController::Services services;
    services.main = main;
    services.fetches = jobs.runner();
    services.installs = jobs.runner();
    ModelController controller(world.downloader, address, services);
    controller.refresh();
    settle();
    EXPECT_EQ(controller.state(), State(ModelController::Unavailable{ModelMessages::offer()}));
}

TEST_F(ModelControllerTest, ADownloadReportsProgressThenInstallsAndTellsTheHostOnce) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    auto controller = make();
    controller->refresh();
    settle();
    // Drops the states of the fetch, so that index 0 below is the first Downloading.
    states.clear();
    controller->download(true);
    EXPECT_TRUE(world.downloader->allowsExpensiveNetwork());
    // The state changes inside download() itself, while the installation still waits in `jobs`.
    EXPECT_EQ(controller->state(), State(ModelController::Downloading{0}));
    settle();
    const auto record = world.store().installed("tarvello-embed-1");
    ASSERT_TRUE(record);
    EXPECT_EQ(controller->state(),
              State(ModelController::Installed{*record, world.store().diskUsage("tarvello-embed-1")}));
    ASSERT_GE(states.size(), 3u) << "downloading(0), at least one report, installed";
    // Starts below 0 so that the first fraction, which is 0, passes the comparison. Fractions of
    // 0, 0.5 and 1 would pass; 0.5 followed by 0.4 would not.
    double last = -1;
    // Stops before the last entry, which is the Installed state: with three states, indexes 0 and
    // 1 are checked.
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        auto* downloading = std::get_if<ModelController::Downloading>(&states[i]);
        ASSERT_TRUE(downloading) << i;
        EXPECT_GE(downloading->fraction, last);
        EXPECT_LE(downloading->fraction, 1.0);
        last = downloading->fraction;
    }
    // At least one report went beyond the initial 0.
    EXPECT_GT(last, 0.0);
    EXPECT_EQ(changes, 1);
    // Installed: refresh and download change nothing and ask nothing.
    controller->refresh();
    controller->download(true);
    EXPECT_EQ(jobs.waiting(), 0u);
    EXPECT_EQ(changes, 1);
}

TEST_F(ModelControllerTest, DownloadIsIgnoredUnlessTheModelIsOffered) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    auto controller = make();
    controller->download(false); // checking
    EXPECT_EQ(controller->state(), State(ModelController::Checking{}));
    controller->refresh();
    settle();
    controller->download(false);
    controller->download(true); // downloading
    // One waiting job is the installation from the first request. The flag below shows that a
    // repeated download() does not even pass its network choice on to the downloader.
    EXPECT_EQ(jobs.waiting(), 1u);
    EXPECT_FALSE(world.downloader->allowsExpensiveNetwork()) << "the second request changed nothing";
}

TEST_F(ModelControllerTest, ReportsArrivingAfterTheInstallationEndedAreDropped) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    auto controller = make();
    controller->refresh();
    settle();
    controller->download(false);
    // Runs the jobs without `main`, so the progress reports and the final result are all still
    // waiting there.
    jobs.runAll();
    // The result first, then the progress reports that it overtook.
    main->runBackwards();
    // A late report that was applied would leave the state at Downloading, with no result still to
    // come to correct it.
    EXPECT_TRUE(std::holds_alternative<ModelController::Installed>(controller->state()))
        << describe(controller->state());
}

TEST_F(ModelControllerTest, EachInstallationFailureGivesItsMessageAndNeverTellsTheHost) {
    struct Case {
        std::string name;
        std::function<void(ModelManifest&)> spoil;
        std::optional<std::int64_t> available;
        std::string message;
    };
    // Each spoiled manifest must still be accepted as an offer. The wrong digest therefore keeps
    // the 64 characters of a SHA-256 in hex, and the size is off by just 1. The disk space case
    // leaves the manifest alone and limits `available` instead.
    const std::vector<Case> cases = {
        {"digest differs", [](ModelManifest& m) { m.sha256 = std::string(64, 'a'); }, std::nullopt,
         ModelMessages::checksum()},
        {"size differs", [](ModelManifest& m) { m.sizeBytes += 1; }, std::nullopt, ModelMessages::checksum()},
        {"too little space", [](ModelManifest&) {}, 100, ModelMessages::diskSpace()},
        {"archive gone", [](ModelManifest& m) { m.url += ".missing"; }, std::nullopt,
         ModelMessages::transfer()},
    };
    for (const auto& c : cases) {
        auto manifest = world.publishModel();
        c.spoil(manifest);
        // Signed after the spoiling, or the fetch would end in the signature message and no
        // installation would ever start.
        manifest = world.key.signedManifest(manifest);
        world.serve(manifest);
        world.available = c.available;
        changes = 0;
        auto controller = make();
        controller->refresh();
        settle();
        // Shows that the fetch accepted the spoiled manifest, so the failure below belongs to the
        // installation.
        ASSERT_EQ(controller->state(), State(ModelController::NotInstalled{manifest})) << c.name;
        controller->download(false);
        settle();
        EXPECT_EQ(controller->state(), State(ModelController::Failed{c.message})) << c.name;
        EXPECT_EQ(changes, 0) << c.name;
        // Failed is left through refresh() alone, which offers the model again.
        controller->download(false);
        EXPECT_EQ(jobs.waiting(), 0u) << c.name;
        controller->refresh();
        settle();
        EXPECT_EQ(controller->state(), State(ModelController::NotInstalled{manifest})) << c.name;
    }
}

TEST_F(ModelControllerTest, AFetchEndingAfterADownloadStartedDoesNotReplaceIt) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    auto controller = make();
    controller->refresh(); // the settings window appears
    controller->refresh(); // the setup window appears too
    // Two refreshes queue two fetches; they are not merged into one.
    ASSERT_EQ(jobs.waiting(), 2u);
    jobs.runNext();
    main->runAll();
    ASSERT_EQ(controller->state(), State(ModelController::NotInstalled{manifest}));
    // The installation is queued behind the second fetch, so the next runNext() runs that fetch
    // and leaves the installation waiting.
    controller->download(false);
    jobs.runNext(); // the second fetch ends only now
    main->runAll();
    // Had the late result been applied, the state would be NotInstalled again while an
    // installation is pending.
    EXPECT_EQ(controller->state(), State(ModelController::Downloading{0}));
    settle();
    EXPECT_TRUE(std::holds_alternative<ModelController::Installed>(controller->state()))
        << describe(controller->state());
    EXPECT_EQ(changes, 1);
}

TEST_F(ModelControllerTest, RemoveTellsTheHostOnceAndOffersTheModelAgain) {
    auto manifest = world.publishModel();
    world.preinstall(manifest);
    world.serve(manifest);
    auto controller = make();
    controller->remove();
    // Checked before settle(): the removal and the call to the host happen inside remove(), and
    // the new fetch is what waits in `jobs`.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller->state(), State(ModelController::Checking{}));
    EXPECT_FALSE(std::filesystem::exists(world.store().folder("tarvello-embed-1")));
    settle();
    EXPECT_EQ(controller->state(), State(ModelController::NotInstalled{manifest}));
    EXPECT_EQ(described(), (std::vector<std::string>{"checking", "notInstalled"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(ModelControllerTest, RemoveLeadsToTheOfferMessageWhenTheManifestCannotBeHad) {
    auto manifest = world.publishModel();
    world.preinstall(manifest);
    auto controller = make();
    // The manifest was never served in this test, so the fetch that follows the removal fails.
    controller->remove();
    settle();
    EXPECT_EQ(controller->state(), State(ModelController::Unavailable{ModelMessages::offer()}));
}

TEST_F(ModelControllerTest, AFailedRemovalKeepsTheInstalledRowWhileTheModelIsOnDisk) {
    auto manifest = world.publishModel();
    world.preinstall(manifest);
    world.serve(manifest);
    ModelController::Services services;
    int attempts = 0;
    // Throws without touching the disk, so the model is still installed afterwards. The exception
    // must stay inside remove(), or it would end the test.
    services.removeModel = [&](const ModelStore&, const std::string&) {
        ++attempts;
        throw std::filesystem::filesystem_error("cannot remove",
                                                std::make_error_code(std::errc::permission_denied));
    };
    auto controller = make(services);
    // A copy, so that it cannot follow the controller's later changes.
    const State before = controller->state();
    controller->remove();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(controller->state(), before);
    EXPECT_EQ(described(), (std::vector<std::string>{"installed"})) << "no offer, no message";
    EXPECT_EQ(jobs.waiting(), 0u) << "no fetch";
    EXPECT_EQ(changes, 1) << "part of the folder may be gone: the engine looks again";
}

TEST_F(ModelControllerTest, AFailedRemovalOfAModelNoLongerOnDiskGoesOnToTheFetch) {
    auto manifest = world.publishModel();
    world.preinstall(manifest);
    world.serve(manifest);
    ModelController::Services services;
    // Differs from the previous test in what is left on disk: with the payload gone the model no
    // longer counts as installed, and that decides the next state, not the exception.
    services.removeModel = [](const ModelStore& store, const std::string& id) {
        // The payload went, the rest could not.
        std::filesystem::remove_all(store.payload(id));
        throw std::filesystem::filesystem_error("cannot remove",
                                                std::make_error_code(std::errc::permission_denied));
    };
    auto controller = make(services);
    controller->remove();
    settle();
    EXPECT_EQ(controller->state(), State(ModelController::NotInstalled{manifest}));
    EXPECT_EQ(changes, 1);
}

// The controller's own queues and a real wait: Cancel reaches the running transfer.
TEST_F(ModelControllerTest, CancelStopsTheTransferAndOffersTheSameModelAgain) {
    auto manifest = world.publishModel();
    world.serve(manifest);
    world.transfer.stallArchive = true;
    // The runners stay unset so that the controller uses its own queues. With held jobs the
    // transfer would run inside runAll(), leaving no moment to cancel it.
    ModelController::Services services;
    services.main = main;
    ModelController controller(world.downloader, world.manifestAddress(), services);
    int told = 0;
    controller.onChange = [&] { ++told; };
    // Nothing is being downloaded yet, so there is nothing to cancel.
    EXPECT_FALSE(controller.cancelDownload());
    controller.refresh();
    ASSERT_TRUE(main->runUntil(
        [&] { return !std::holds_alternative<ModelController::Checking>(controller.state()); }));
    ASSERT_EQ(controller.state(), State(ModelController::NotInstalled{manifest}));
    controller.download(false);
    // Downloading{0} is set before the transfer begins, so a fraction above 0 is what proves that
    // the cancel below meets a running transfer.
    ASSERT_TRUE(main->runUntil([&] {
        auto* d = std::get_if<ModelController::Downloading>(&controller.state());
        return d && d->fraction > 0;
    })) << "the transfer reported its first piece";
    EXPECT_TRUE(controller.cancelDownload());
    ASSERT_TRUE(main->runUntil(
        [&] { return !std::holds_alternative<ModelController::Downloading>(controller.state()); }));
    EXPECT_TRUE(world.transfer.sawCancel);
    // A cancelled download goes back to the offer with the same manifest, not to Failed, so no
    // refresh() is needed before the next download().
    EXPECT_EQ(controller.state(), State(ModelController::NotInstalled{manifest}));
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(world.store().installed("tarvello-embed-1"));
    // Download can start again at once.
    world.transfer.stallArchive = false;
    controller.download(false);
    EXPECT_EQ(controller.state(), State(ModelController::Downloading{0}));
    ASSERT_TRUE(main->runUntil(
        [&] { return std::holds_alternative<ModelController::Installed>(controller.state()); }));
    EXPECT_EQ(told, 1);
}

TEST_F(ModelControllerTest, GoingAwayStopsAFetchThatHangs) {
    // The answer begins and then stalls, so the fetch is still running when the controller goes
    // away.
    testing::LoopbackHttpServer::Answer stalled{200, "{\"id\":"};
    stalled.stallAfter = 3;
    world.server.answer("/hang", stalled);
    ModelController::Services services;
    services.main = main;
    auto controller =
        std::make_unique<ModelController>(world.downloader, world.server.address("/hang"), services);
    controller->refresh();
    // Waits until the request has reached the server; otherwise the controller could go away
    // before the fetch had started.
    ASSERT_TRUE(main->runUntil([&] { return world.server.requests() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    // Destruction lies inside the timed span, so a destructor that waited for the stalled transfer
    // would show up as elapsed time.
    controller.reset();
    // The transfer's own limit is a minute: ending well before it means the stop reached it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    main->runAll(); // the fetch's result finds no controller
}

TEST(ModelMessages, InstallFailuresMapToTheirMessages) {
    struct Case {
        std::exception_ptr error;
        std::string message;
    };
    // Both mismatches share the checksum message. An error that is no ModelError, such as the
    // system_error here, gets the transfer message.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(ModelError::sizeMismatch()), ModelMessages::checksum()},
        {std::make_exception_ptr(ModelError::hashMismatch()), ModelMessages::checksum()},
        {std::make_exception_ptr(ModelError::notEnoughDiskSpace()), ModelMessages::diskSpace()},
        {std::make_exception_ptr(ModelError::network("timed out")), ModelMessages::transfer()},
        {std::make_exception_ptr(ModelError::installFailed("bad entry")), ModelMessages::transfer()},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error))),
         ModelMessages::transfer()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelMessages::forInstall(c.error), c.message);
    // A signature problem has its own message, while a wrong host gets the general offer message.
    EXPECT_EQ(ModelMessages::forFetch(ModelError::notSigned()), ModelMessages::signature());
    EXPECT_EQ(ModelMessages::forFetch(ModelError::wrongHost()), ModelMessages::offer());
}

} // namespace
} // namespace tarvello
