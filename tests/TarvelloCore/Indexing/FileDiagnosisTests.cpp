// The diagnosis on a real small tree and index: every reason, with its exact text.
#include "Indexing/FileDiagnosis.h"

#include "Index/FileIndex.h"
#include "Indexing/DefaultExtractor.h"
#include "Localization/Localization.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

using Reasons = std::vector<std::string>;

// These texts must match the diagnosis word for word. The last test also hands them to l10n::tr as
// lookup keys, so a change of wording has to be made here, in the code and in the translations
// together.
const std::string notThere = "The file is not there. It was moved, renamed or deleted.";
const std::string driveGone = "The drive this file is on is not connected.";
const std::string outside =
    "It is not inside a folder Tarvello searches. Add its folder in Settings under Folders.";
const std::string appsOnly = "That folder is searched for applications only, not for other files.";
const std::string hiddenByUser =
    "You hid this result. Show it again in Settings under Folders, with Show Again.";
const std::string notOnDisk =
    "The file is stored online and not downloaded to this computer, so its contents cannot "
    "be read. Its name is still searchable.";
const std::string secret =
    "The name looks like it holds a password or key, so only the name is searchable. The "
    "contents are never read.";
const std::string contentOff = "Search inside files is off, so only the name is searchable.";
const std::string unreadableType =
    "Tarvello reads the text of documents, PDFs and plain-text files. For this type "
    "only the name is searchable.";
// The megabytes are decimal: 4 MB is 4,000,000 bytes, as the size table further down relies on.
const std::string tooLarge =
    "The file is too large to read inside (limit 4 MB for text, 60 MB for PDFs, 80 MB for "
    "office documents). Its name is searchable.";
const std::string poisoned =
    "Reading this file once stalled or crashed, so its contents are no longer read. Its name is searchable. "
    "Rebuild Index in Settings tries it again.";
const std::string notYet =
    "Nothing blocks it, but it is not in the index yet. A scan may still be running, or the file is new.";
const std::string shouldBeFound = "This file is in the index and should be found.";
const std::string maybeNotYet = "Nothing blocks this file. It may not be indexed yet.";

// Expects the name as it is displayed. For a name with a line break, pass the form in which the
// break is already replaced.
std::string hiddenFile(const std::string& name) {
    return "“" + name + "” starts with a dot, so it is a hidden file, and hidden items are not indexed.";
}
// For a folder on the way to the file; the last part of the path gets the hiddenFile wording
// instead.
std::string hiddenFolder(const std::string& name) {
    return "“" + name + "” starts with a dot, so it is a hidden folder, and hidden items are not indexed.";
}
std::string skippedName(const std::string& name) {
    return "Folders and files named “" + name + "” are skipped everywhere (build tools and caches).";
}
std::string buildOutput(const std::string& name) {
    return "“" + name + "” sits inside a software project, so it is treated as build output and skipped.";
}
std::string link(const std::string& name) {
    return "“" + name + "” is a link to somewhere else. Tarvello indexes the real file where it lives.";
}

// Content for .desktop files that have to count as applications: it gives the type, a name and a
// command.
const char* const applicationEntry = "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n";

// Each test gets a new tree, index and settings. why() reads the fields anew on each call, so a
// test can change one of them between two calls and see just its effect.
class FileDiagnosisTests : public ::testing::Test {
  protected:
    void SetUp() override {
        // The language is shared by the whole process, so it is set before each test and put back
        // afterwards; otherwise a test that switches it would change the texts the following tests
        // see.
        l10n::setLanguage("en");
        // The root is a folder within the tree and not the tree itself, which leaves room beside
        // it for files outside the searched folders.
        root = tree.folder("home");
        config = ScanConfig({root});
        // Both probes answer yes by default, so the drive the temporary tree happens to lie on has
        // no say in the results.
        probes.volumeConnected = [](const std::string&) { return true; };
        probes.onDisk = [](const std::string&) { return true; };
    }
    void TearDown() override { l10n::setLanguage("en"); }

    // A file of `size` bytes that takes no room on disk.
    std::string sized(const std::string& relative, std::uintmax_t size) {
        // The file must exist first, as resize_file fails on a missing one.
        const std::string path = tree.file(relative);
        std::filesystem::resize_file(path, size);
        return path;
    }

    void addToIndex(const std::string& path) {
        // The 1 and the date are only fillers; the tests ask whether the path is in the index.
        index.upsert(FileRecord::make(path, 1, Date(700'000'000)), std::nullopt);
    }

    FileDiagnosis::Finding why(const std::string& path) {
        return FileDiagnosis::why(path, config, indexContents, hidden, &index, probes);
    }
    Reasons reasonsFor(const std::string& path) { return why(path).reasons; }

    testing::TempTree tree;
    std::string root;
    ScanConfig config;
    bool indexContents = true;
    std::vector<std::string> hidden;
    FileIndex index;
    FileDiagnosis::Probes probes;
};

TEST_F(FileDiagnosisTests, IndexedFileShouldBeFound) {
    const std::string notes = tree.file("home/Documents/notes.txt", "hello");
    addToIndex(notes);
    // Indexed and without reasons gives the "should be found" summary. The same file outside the
    // index would get the "not in the index yet" reason, as the next test shows.
    const auto finding = why(notes);
    EXPECT_TRUE(finding.indexed);
    EXPECT_TRUE(finding.reasons.empty());
    EXPECT_EQ(finding.summary(), shouldBeFound);

    // The path is standardised first.
    EXPECT_EQ(why(root + "/Documents/./old/../notes.txt"), finding);
    // The index may be null. The file then counts as not indexed, even though the fixture's index
    // holds it.
    EXPECT_FALSE(FileDiagnosis::why(notes, config, true, {}, nullptr, probes).indexed);
}

TEST_F(FileDiagnosisTests, NewFileIsNotIndexedYet) {
    const std::string fresh = tree.file("home/Documents/fresh.md", "# new");
    const auto finding = why(fresh);
    EXPECT_FALSE(finding.indexed);
    EXPECT_EQ(finding.reasons, Reasons{notYet});
    EXPECT_EQ(finding.summary(), notYet);
    // A finding with no reasons that is not indexed either has its own fallback sentence.
    EXPECT_EQ(FileDiagnosis::Finding{}.summary(), maybeNotYet);
}

TEST_F(FileDiagnosisTests, MissingFileOnAConnectedOrAnUnpluggedDrive) {
    // Never created, so the answers below depend only on what is said about the drive.
    const std::string deleted = root + "/Documents/deleted.txt";
    EXPECT_EQ(reasonsFor(deleted), Reasons{notThere});

    // With the drive away, the missing file is put down to the drive, and "not there" is no longer
    // said.
    probes.volumeConnected = [](const std::string&) { return false; };
    EXPECT_EQ(reasonsFor(deleted), Reasons{driveGone});

    // The system's own volume rule: a drive folder under /mnt that nothing is mounted on.
    EXPECT_EQ(FileDiagnosis::why("/mnt/tarvello-no-such-drive-4f1c/a.txt", config, true, {}, &index).reasons,
              Reasons{driveGone});
    // Called without probes, so the system's own checks decide: the folder exists on a mounted
    // drive, and the file is plainly missing.
    EXPECT_EQ(FileDiagnosis::why(deleted, config, true, {}, &index).reasons, Reasons{notThere});
}

TEST_F(FileDiagnosisTests, OutsideEveryRootSaysOnlyThat) {
    // This path would also trigger the rules for hidden folders, skipped names, secrets, left-out
    // folders and hidden results. Only the outside reason may come back, so that check has to end
    // the diagnosis.
    const std::string elsewhere = tree.file("elsewhere/.private/node_modules/passwords.txt");
    config.excludedPaths = {tree.path("elsewhere")};
    hidden = {elsewhere};
    EXPECT_EQ(reasonsFor(elsewhere), Reasons{outside});
    // A folder beside a root whose name starts the same is outside too.
    EXPECT_EQ(reasonsFor(tree.file("homework/a.txt")), Reasons{outside});
}

TEST_F(FileDiagnosisTests, TheLongestRootJudges) {
    const std::string work = tree.folder("home/Work");
    // Work is given with a trailing slash here and without one in appOnlyRoots; the two must still
    // be taken as the same folder.
    config.roots = {root, work + "/"};
    config.appOnlyRoots = {work};
    // x.txt lies in both roots, and the longer one, which is for applications only, decides. y.txt
    // lies only in the wider root and is judged as an ordinary file.
    EXPECT_EQ(reasonsFor(tree.file("home/Work/x.txt")), (Reasons{appsOnly}));
    EXPECT_EQ(reasonsFor(tree.file("home/y.txt")), Reasons{notYet});
}

TEST_F(FileDiagnosisTests, ApplicationOnlyRoot) {
    const std::string apps = tree.folder("apps");
    config.roots = {root, apps};
    config.appOnlyRoots = {apps};
    EXPECT_EQ(reasonsFor(tree.file("apps/readme.txt", "hi")), Reasons{appsOnly});
    // A real application passes the applications-only rule, so what is left to say is that its
    // contents are not read.
    EXPECT_EQ(reasonsFor(tree.file("apps/tool.desktop", applicationEntry)), Reasons{unreadableType});
}

TEST_F(FileDiagnosisTests, HiddenFoldersAndFiles) {
    // The content checks are left out once something else was found.
    EXPECT_EQ(reasonsFor(tree.file("home/.config/app.json", "{}")), Reasons{hiddenFolder(".config")});
    EXPECT_EQ(reasonsFor(tree.file("home/.notes.txt", "x")), Reasons{hiddenFile(".notes.txt")});
    // Each hidden part of the path gives its own reason, from the outermost inwards, with the
    // folder wording for .local and the file wording for the last part.
    EXPECT_EQ(reasonsFor(tree.file("home/.local/.state")),
              (Reasons{hiddenFolder(".local"), hiddenFile(".state")}));

    // The file was created above; only the setting changes, and nothing else stands in its way.
    config.includeHidden = true;
    EXPECT_EQ(reasonsFor(tree.path("home/.notes.txt")), Reasons{notYet});
}

// The reasons are shown one a line: a name with a line break or a direction control in it
// neither adds a line nor turns its reason around.
TEST_F(FileDiagnosisTests, NamesInReasonsStayOnTheirLineUnturned) {
    // The line break in the folder name is shown as U+FFFD. The file's own name has a direction
    // control in it, but it does not start with a dot and so appears in no reason.
    EXPECT_EQ(reasonsFor(tree.file("home/.two\nlines/a\u202Etxt.exe", "x")),
              (Reasons{hiddenFolder(".two\uFFFDlines")}));
    EXPECT_EQ(reasonsFor(tree.file("home/.\u202Etxt.exe", "x")), Reasons{hiddenFile(".\uFFFDtxt.exe")});
    const std::string leftOut = tree.folder("home/left\nout");
    // The setting holds the raw name with its line break, because it has to match the path on
    // disk. Only the copy shown in the reason is changed.
    config.excludedPaths = {leftOut};
    EXPECT_EQ(reasonsFor(tree.file("home/left\nout/a.txt")),
              Reasons{"You left out the folder " + root + "/left\uFFFDout."});
}

TEST_F(FileDiagnosisTests, SkippedNamesAndBuildOutput) {
    EXPECT_EQ(reasonsFor(tree.file("home/site/node_modules/lib/index.js")),
              Reasons{skippedName("node_modules")});

    // The Makefile turns home/app into a software project, and that is what makes the build folder
    // inside it build output.
    tree.file("home/app/Makefile", "all:\n");
    EXPECT_EQ(reasonsFor(tree.file("home/app/build/main.o")), Reasons{buildOutput("build")});
    // Outside a project the folder is an ordinary folder.
    EXPECT_EQ(reasonsFor(tree.file("home/photos/build/cat.txt")), Reasons{notYet});
    // A file named like build output is not build output.
    EXPECT_EQ(reasonsFor(tree.file("home/app/dist", "x")), Reasons{unreadableType});
}

TEST_F(FileDiagnosisTests, LinksButNotApplicationLinks) {
    const std::string target = tree.file("elsewhere/target.txt", "x");
    EXPECT_EQ(reasonsFor(tree.link("home/linked.txt", target)), Reasons{link("linked.txt")});
    // A linked folder on the way is named too.
    tree.folder("elsewhere/shared");
    tree.link("home/shared", tree.path("elsewhere/shared"));
    // The same file asked for in two ways: by its real path it lies outside the root, while
    // through the link it is inside and the link itself is the reason.
    EXPECT_EQ(reasonsFor(tree.file("elsewhere/shared/a.txt")), Reasons{outside});
    EXPECT_EQ(reasonsFor(root + "/shared/a.txt"), Reasons{link("shared")});
    // A dangling link is still looked at.
    EXPECT_EQ(reasonsFor(tree.link("home/dangling.txt", tree.path("nowhere.txt"))),
              Reasons{link("dangling.txt")});
    // An application reached through a link from an application folder is indexed where the
    // link is; anywhere else a link to one is a link like any other.
    const std::string entry = tree.file("elsewhere/tool.desktop", applicationEntry);
    const std::string apps = tree.folder("apps");
    // Both lists need the folder: `roots` makes it searched, and appOnlyRoots makes it an
    // application folder.
    config.roots.push_back(apps);
    config.appOnlyRoots = {apps};
    // The link is not mentioned here. The application counts as indexed in this place, so only the
    // reason about its contents is left.
    EXPECT_EQ(reasonsFor(tree.link("apps/Tool.desktop", entry)), Reasons{unreadableType});
    EXPECT_EQ(reasonsFor(tree.link("home/Tool.desktop", entry)), Reasons{link("Tool.desktop")});
}

TEST_F(FileDiagnosisTests, LeftOutFolderAsWritten) {
    const std::string privateFolder = tree.folder("home/private");
    // "priv" matches the start of the text but is not a folder above the file, so it must not be
    // blamed. The root does contain the file, yet the reason names just the private folder.
    config.excludedPaths = {tree.path("home/priv"), privateFolder, root};
    EXPECT_EQ(reasonsFor(tree.file("home/private/a.txt")),
              Reasons{"You left out the folder " + privateFolder + "."});
}

TEST_F(FileDiagnosisTests, HiddenResultAndFileNotOnDisk) {
    const std::string file = tree.file("home/hid.txt", "x");
    // The other path comes first to show that the whole list is searched and that full paths are
    // compared.
    hidden = {tree.path("home/other.txt"), file};
    EXPECT_EQ(reasonsFor(file), Reasons{hiddenByUser});

    // Emptied because the two reasons do not exclude each other; with both in place, both would be
    // listed.
    hidden.clear();
    probes.onDisk = [](const std::string&) { return false; };
    EXPECT_EQ(reasonsFor(file), Reasons{notOnDisk});
}

TEST_F(FileDiagnosisTests, ContentReasons) {
    EXPECT_EQ(reasonsFor(tree.file("home/bank passwords.txt", "x")), Reasons{secret});
    // Here the ending gives it away, where the line above relies on a word in the name.
    EXPECT_EQ(reasonsFor(tree.file("home/server.pem", "x")), Reasons{secret});
    EXPECT_EQ(reasonsFor(tree.file("home/photo.PNG")), Reasons{unreadableType});
    // A name without an ending is treated as an unreadable type, even though this one is usually
    // plain text.
    EXPECT_EQ(reasonsFor(tree.file("home/Makefile")), Reasons{unreadableType});

    indexContents = false;
    EXPECT_EQ(reasonsFor(tree.file("home/plain.txt", "x")), Reasons{contentOff});
    // The secret test comes first.
    EXPECT_EQ(reasonsFor(tree.path("home/server.pem")), Reasons{secret});
}

TEST_F(FileDiagnosisTests, IndexedFilesGetTheirContentReason) {
    // For an indexed file the content reason is given beside the hidden folder. For one that is
    // not indexed, the content checks are skipped once another reason was found.
    const std::string key = tree.file("home/.ssh/id_ed25519", "x");
    addToIndex(key);
    const auto finding = why(key);
    EXPECT_TRUE(finding.indexed);
    EXPECT_EQ(finding.reasons, (Reasons{hiddenFolder(".ssh"), secret}));
    // The summary puts each reason on a line of its own, which is why line breaks in names have to
    // be replaced.
    EXPECT_EQ(finding.summary(), hiddenFolder(".ssh") + "\n" + secret);
}

TEST_F(FileDiagnosisTests, ADocumentWhoseReadingHungOrCrashedIsNamed) {
    const std::string report = tree.file("home/report.pdf", "x");
    const std::string other = tree.file("home/other.pdf", "x");
    addToIndex(report);
    addToIndex(other);
    // Stands in for the list of poisoned documents and names only the report, so the other PDF
    // shows that nothing else is affected.
    probes.poisoned = [&](const std::string& path) { return path == report; };
    const auto finding = why(report);
    EXPECT_TRUE(finding.indexed);
    EXPECT_EQ(finding.reasons, Reasons{poisoned});
    EXPECT_EQ(finding.summary(), poisoned);
    EXPECT_TRUE(why(other).reasons.empty());

    // Only one content sentence: a reason that keeps the file unread anyway comes first.
    indexContents = false;
    EXPECT_EQ(reasonsFor(report), Reasons{contentOff});
}

TEST_F(FileDiagnosisTests, SizeLimitsAreTheExtractorsLimits) {
    struct Case {
        const char* name;
        std::uintmax_t size;
        bool tooBig;
    };
    // The limits are inclusive: a PDF of 60,000,000 bytes passes and one byte more is too large.
    // The .rtf file falls under the text limit, since 4,000,001 bytes is too much for it. The .doc
    // file passes at 60,000,001 bytes because it goes by the office limit of 80,000,000 and not by
    // that of PDFs.
    const Case cases[] = {
        {"text.txt", 4'000'000, false},      {"text-big.txt", 5'000'000, true},
        {"letter.rtf", 4'000'001, true},     {"paper.pdf", 5'000'000, false},
        {"scan.pdf", 60'000'000, false},     {"scan-big.pdf", 60'000'001, true},
        {"huge.pdf", 80'000'001, true},      {"deck.pptx", 80'000'000, false},
        {"deck-big.pptx", 80'000'001, true}, {"old.doc", 60'000'001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sized(std::string("home/") + c.name, c.size);
        EXPECT_EQ(reasonsFor(path), c.tooBig ? Reasons{tooLarge} : Reasons{notYet});
    }
    // A PDF the diagnosis calls too large is one the extractor never reads.
    EXPECT_EQ(DefaultExtractor().text(tree.path("home/scan-big.pdf"), "pdf", 60'000'001), std::nullopt);
}

TEST_F(FileDiagnosisTests, ReasonsComeInCheckOrder) {
    // Makes proj a software project, so that dist counts as build output.
    tree.file("home/proj/package.json", "{}");
    const std::string path = tree.file("home/proj/dist/.cache/notes.txt", "x");
    config.excludedPaths = {tree.path("home/proj")};
    hidden = {path};
    probes.onDisk = [](const std::string&) { return false; };
    // The parts of the path are judged first, from the outside in, and .cache gives two reasons:
    // it is hidden and it is a skipped name. The settings follow, first the left-out folder and
    // then the hidden result, with the state on disk last. Content reasons are absent because the
    // file is not indexed and other reasons were found.
    EXPECT_EQ(reasonsFor(path), (Reasons{
                                    buildOutput("dist"),
                                    hiddenFolder(".cache"),
                                    skippedName(".cache"),
                                    "You left out the folder " + tree.path("home/proj") + ".",
                                    hiddenByUser,
                                    notOnDisk,
                                }));
}

TEST_F(FileDiagnosisTests, MessagesAreLocalised) {
    // One file is enough, as the language is looked up when the reasons are built and not when the
    // file is created.
    const std::string notes = tree.file("home/.notes.txt", "x");
    l10n::setLanguage("de");
    EXPECT_EQ(reasonsFor(notes),
              Reasons{"„.notes.txt“ beginnt mit einem Punkt und ist daher eine versteckte Datei; "
                      "versteckte Objekte werden nicht indexiert."});
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        // SCOPED_TRACE below adds the language and the sentence to a failure, as the loop would
        // otherwise not show which pair went wrong.
        l10n::setLanguage(language);
        for (const std::string& english :
             {notThere, driveGone, outside, appsOnly, hiddenByUser, notOnDisk, secret, contentOff,
              unreadableType, tooLarge, notYet, shouldBeFound, maybeNotYet}) {
            SCOPED_TRACE(std::string(language) + ": " + english);
            // The English sentence is the key, so a result that differs from it shows that the
            // language has wording of its own.
            EXPECT_NE(l10n::tr(english), english);
        }
    }
}

} // namespace
} // namespace tarvello
