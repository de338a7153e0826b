#include "Panel/IconLoader.h"

#include "Panel/IconTheme.h"
#include "Platform/Linux/IconThemeFiles.h"
#include "Support/FileIO.h"

#include <QFile>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QObject>
#include <QTextStream>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarvello {
namespace {

constexpr std::size_t maxDesktopFile = 256 * 1024;
// Theme lookups kept by name on the loader's thread, at most (then all are forgotten).
constexpr std::size_t lookupsKeptAtMost = 4096;

std::mutex seamLock;
std::function<void(const QString&)> beforeLookup;

// The Icon value of a .desktop file's [Desktop Entry] group; empty when there is none. Read as
// the other readers of desktop files read them: a pipe that carries the name is never opened.
QString desktopEntryIcon(const QString& desktopFilePath) {
    const std::optional<std::string> bytes =
        fileio::readRegularFileStart(QFile::encodeName(desktopFilePath).toStdString(), maxDesktopFile + 1);
    if (!bytes || bytes->size() > maxDesktopFile) return QString();
    QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QTextStream in(&text, QIODevice::ReadOnly);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Icon"))) {
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith('=')) return rest.mid(1).trimmed();
        }
    }
    return QString();
}

// The folders of the themes, in their order (the toolkit's own resources aside: they are no
// files).
std::vector<std::string> themeFolders(const QStringList& searchPaths) {
    std::vector<std::string> folders;
    for (const QString& folder : searchPaths)
        if (!folder.startsWith(QLatin1Char(':'))) folders.push_back(QFile::encodeName(folder).toStdString());
    return folders;
}

} // namespace

struct IconLoader::Shared {
    explicit Shared(Setup setup) : setup(std::move(setup)) {}
    const Setup setup;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Request> waiting;  // the most recently asked for first
    std::deque<Request> deferred; // until a hanging reading ends
    bool readingEnded = false;
    bool stopping = false;
    std::vector<Result> delivered;
    // On the window thread; both null once the loader goes. The loader outlives its receiver,
    // and the receiver the calls posted to it.
    IconLoader* loader = nullptr;
    QObject* receiver = nullptr;
    bool deliveryPosted = false;
    std::optional<IconTheme::Choice> chosen; // for the toolkit, once
};

IconLoader::IconLoader(Setup setup, std::function<void(std::vector<Result>)> deliver)
    : shared_(std::make_shared<Shared>(std::move(setup))), receiver_(new QObject),
      deliver_(std::move(deliver)) {
    shared_->loader = this;
    shared_->receiver = receiver_;
    std::thread(run, shared_).detach();
}

IconLoader::~IconLoader() {
    {
        std::lock_guard lock(shared_->lock);
        shared_->stopping = true;
        shared_->loader = nullptr;
        shared_->receiver = nullptr;
        shared_->waiting.clear();
        shared_->deferred.clear();
    }
    shared_->wake.notify_all();
    delete receiver_; // with it, any delivery still posted
}

void IconLoader::request(Request request) {
    {
        std::lock_guard lock(shared_->lock);
        auto& waiting = shared_->waiting;
        for (auto* queue : {&waiting, &shared_->deferred}) {
            const auto same = std::find_if(queue->begin(), queue->end(),
                                           [&request](const Request& held) { return held.key == request.key; });
            if (same != queue->end()) queue->erase(same);
        }
        waiting.push_front(std::move(request));
        while (waiting.size() > waitingAtMost) {
            shared_->delivered.push_back(Result{waiting.back().key, QString(), QImage(), true});
            waiting.pop_back();
        }
        postDelivery(*shared_);
    }
    shared_->wake.notify_all();
}

std::size_t IconLoader::heldBack() const {
    std::lock_guard lock(shared_->lock);
    return shared_->deferred.size();
}

void IconLoader::postDelivery(Shared& shared) {
    if (shared.deliveryPosted || !shared.receiver || (shared.delivered.empty() && !shared.chosen)) return;
    shared.deliveryPosted = true;
    IconLoader* loader = shared.loader;
    QMetaObject::invokeMethod(shared.receiver, [loader] { loader->takeDelivered(); }, Qt::QueuedConnection);
}

void IconLoader::takeDelivered() {
    std::vector<Result> results;
    std::optional<IconTheme::Choice> chosen;
    {
        std::lock_guard lock(shared_->lock);
        results.swap(shared_->delivered);
        chosen.swap(shared_->chosen);
        shared_->deliveryPosted = false;
    }
    if (chosen) IconTheme::apply(*chosen, shared_->setup.themeName);
    if (!results.empty()) deliver_(std::move(results));
}

namespace {

// What the loader's thread does for each request; owned by that thread alone.
class Lookup {
  public:
    // `readingEnded(key, source, late)` is called on a reading's thread when it ends (`late`:
    // its image, when it had been given up).
    using ReadingEnded = std::function<void(const QString& key, const QString& source, QImage late)>;
    Lookup(const IconLoader::Setup& setup, ReadingEnded readingEnded,
           std::function<void(IconTheme::Choice)> themeChosen)
        : setup_(setup), readingEnded_(std::move(readingEnded)), themeChosen_(std::move(themeChosen)) {}

    // The result, or nothing when the request waits for a hanging reading to end.
    std::optional<IconLoader::Result> run(const IconLoader::Request& request) {
        {
            std::lock_guard lock(seamLock);
            if (beforeLookup) beforeLookup(request.key);
        }
        QStringList names;
        if (!request.desktopFile.isEmpty()) {
            const QString value = desktopEntryIcon(request.desktopFile);
            if (value.startsWith(QLatin1Char('/'))) {
                const IconImage::Reading reading = read(request.key, value);
                if (reading.deferred) return std::nullopt;
                if (!reading.image.isNull()) return IconLoader::Result{request.key, value, reading.image, false};
            } else if (!value.isEmpty()) {
                names << value;
            }
        }
        if (!request.mimeOfName.isEmpty()) {
            static const QMimeDatabase mimeTypes;
            const QMimeType type = mimeTypes.mimeTypeForFile(request.mimeOfName, QMimeDatabase::MatchExtension);
            names << type.iconName() << type.genericIconName();
        }
        names << request.names;
        for (const QString& name : names) {
            if (name.isEmpty()) continue;
            const std::optional<std::string> path = themed(name.toStdString());
            if (!path) continue;
            const QString source = QFile::decodeName(path->c_str());
            const IconImage::Reading reading = read(request.key, source);
            if (reading.deferred) return std::nullopt;
            if (!reading.image.isNull())
                return IconLoader::Result{request.key, source, reading.image, false};
        }
        return IconLoader::Result{request.key, QString(), QImage(), false};
    }

  private:
    // A reading given up on goes on alone; what it reads in the end is still shown.
    IconImage::Reading read(const QString& key, const QString& source) {
        return IconImage::readWithin(QFile::encodeName(source).toStdString(), setup_.side, setup_.limits,
                                     [ended = readingEnded_, key, source](QImage late) {
                                         ended(key, source, std::move(late));
                                     });
    }

    // The theme's file for `name`; looked up once for each name.
    std::optional<std::string> themed(const std::string& name) {
        if (const auto kept = lookups_.find(name); kept != lookups_.end()) return kept->second;
        if (!themeFiles_) {
            IconTheme::Choice choice = IconTheme::usable(setup_.themeSearchPaths, setup_.themeName);
            themeFiles_.emplace(themeFolders(choice.searchPaths), choice.name.toStdString(),
                                std::vector<std::string>{"/usr/share/pixmaps"});
            themeChosen_(std::move(choice));
        }
        if (lookups_.size() >= lookupsKeptAtMost) lookups_.clear();
        return lookups_[name] = themeFiles_->find(name, setup_.size, setup_.scale);
    }

    const IconLoader::Setup& setup_;
    ReadingEnded readingEnded_;
    std::function<void(IconTheme::Choice)> themeChosen_;
    std::optional<IconThemeFiles> themeFiles_;
    std::map<std::string, std::optional<std::string>> lookups_;
};

} // namespace

void IconLoader::run(std::shared_ptr<Shared> shared) {
    const std::weak_ptr<Shared> weak = shared;
    // Called on a reading's thread, which may outlive the loader.
    const auto readingEnded = [weak](const QString& key, const QString& source, QImage late) {
        const auto alive = weak.lock();
        if (!alive) return;
        {
            std::lock_guard lock(alive->lock);
            alive->readingEnded = true;
            if (!late.isNull()) {
                alive->delivered.push_back(Result{key, source, std::move(late), false});
                postDelivery(*alive);
            }
        }
        alive->wake.notify_all();
    };
    const auto themeChosen = [&shared](IconTheme::Choice choice) {
        std::lock_guard lock(shared->lock);
        shared->chosen = std::move(choice);
    };
    Lookup lookup(shared->setup, readingEnded, themeChosen);
    for (;;) {
        Request request;
        {
            std::unique_lock lock(shared->lock);
            shared->wake.wait(lock, [&] {
                return shared->stopping || !shared->waiting.empty() ||
                       (shared->readingEnded && !shared->deferred.empty());
            });
            if (shared->stopping) return;
            if (shared->readingEnded) {
                // A reading that hung has ended: those it held back are tried again, after
                // what has been asked for since.
                shared->readingEnded = false;
                for (Request& again : shared->deferred)
                    shared->waiting.push_back(std::move(again));
                shared->deferred.clear();
                if (shared->waiting.empty()) continue;
            }
            request = std::move(shared->waiting.front());
            shared->waiting.pop_front();
        }
        std::optional<Result> result = lookup.run(request);

        std::lock_guard lock(shared->lock);
        if (!shared->receiver) return;
        if (!result) {
            shared->deferred.push_back(std::move(request));
            if (shared->deferred.size() > waitingAtMost) {
                shared->delivered.push_back(Result{shared->deferred.front().key, QString(), QImage(), true});
                shared->deferred.pop_front();
            }
        } else {
            shared->delivered.push_back(std::move(*result));
        }
        postDelivery(*shared);
    }
}

namespace IconLoaderTesting {

ScopedBeforeLookup::ScopedBeforeLookup(std::function<void(const QString& key)> before) {
    std::lock_guard lock(seamLock);
    beforeLookup = std::move(before);
}

ScopedBeforeLookup::~ScopedBeforeLookup() {
    std::lock_guard lock(seamLock);
    beforeLookup = nullptr;
}

} // namespace IconLoaderTesting

} // namespace tarvello
