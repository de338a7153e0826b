#include "Panel/IconLoader.h"

#include "Panel/IconTheme.h"
#include "Platform/Linux/IconThemeFiles.h"
#include "Support/FileIO.h"

#include <QFile>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QObject>
#include <QSet>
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
    QSet<QString> late;           // keys waiting for a reading given up on, which carries them on
    QSet<QString> lateEnded;      // such readings that ended before the loader's thread saw them late
    QString current;              // the key being looked up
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
        // On its way: being looked up, or carried on by a reading given up on.
        if (request.key == shared_->current || shared_->late.contains(request.key)) return;
        auto& waiting = shared_->waiting;
        for (auto* queue : {&waiting, &shared_->deferred}) {
            const auto same = std::find_if(queue->begin(), queue->end(), [&request](const Request& held) {
                return held.key == request.key;
            });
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
    QMetaObject::invokeMethod(
        shared.receiver, [loader] { loader->takeDelivered(); }, Qt::QueuedConnection);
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
    enum class Outcome {
        found,    // the result is there (an image, or none for good)
        heldBack, // the request waits for a hanging reading to end, then goes on where it stopped
        late,     // a reading was given up on: when it ends, `late` carries the request on
    };
    // Called on a reading's thread when a reading given up on ends: with the image it read, or
    // with a null image and the request to go on with (past the file it read).
    using Late = std::function<void(IconLoader::Request next, const QString& source, QImage image)>;
    // Called on a reading's thread whenever a reading ends.
    using Ended = std::function<void()>;

    Lookup(const IconLoader::Setup& setup, Late late, Ended ended,
           std::function<void(IconTheme::Choice)> themeChosen)
        : setup_(setup), late_(std::move(late)), ended_(std::move(ended)),
          themeChosen_(std::move(themeChosen)) {}

    // Looks `request` up from its first candidate not yet tried (`request.tried`, set here when
    // it is held back).
    Outcome run(IconLoader::Request& request, IconLoader::Result& result) {
        std::function<void(const QString&)> before;
        {
            std::lock_guard lock(seamLock);
            before = beforeLookup;
        }
        if (before) before(request.key);

        result = IconLoader::Result{request.key, QString(), QImage(), false};
        const QStringList candidates = candidatesOf(request);
        for (int at = request.tried; at < candidates.size(); ++at) {
            const QString& candidate = candidates[at];
            QString source = candidate;
            if (!candidate.startsWith(QLatin1Char('/'))) {
                const std::optional<std::string> path = themed(candidate.toStdString());
                if (!path) continue;
                source = QFile::decodeName(path->c_str());
            }
            IconLoader::Request next = request;
            next.tried = at + 1;
            const IconImage::Reading reading = read(std::move(next), source);
            if (reading.deferred) {
                request.tried = at;
                return Outcome::heldBack;
            }
            if (reading.givenUp) return Outcome::late;
            if (!reading.image.isNull()) {
                result.source = source;
                result.image = reading.image;
                return Outcome::found;
            }
        }
        return Outcome::found;
    }

  private:
    // The files (absolute paths) and theme names to try, in order.
    static QStringList candidatesOf(const IconLoader::Request& request) {
        QStringList candidates;
        if (!request.desktopFile.isEmpty()) {
            const QString value = desktopEntryIcon(request.desktopFile);
            if (!value.isEmpty()) candidates << value;
        }
        if (!request.mimeOfName.isEmpty()) {
            static const QMimeDatabase mimeTypes;
            const QMimeType type =
                mimeTypes.mimeTypeForFile(request.mimeOfName, QMimeDatabase::MatchExtension);
            candidates << type.iconName() << type.genericIconName();
        }
        candidates << request.names;
        candidates.removeAll(QString());
        return candidates;
    }

    IconImage::Reading read(IconLoader::Request next, const QString& source) {
        return IconImage::readWithin(
            QFile::encodeName(source).toStdString(), setup_.side, setup_.limits,
            [late = late_, ended = ended_, next = std::move(next), source](std::optional<QImage> image) {
                if (image) late(next, source, std::move(*image));
                ended();
            });
    }

    // The theme's file for `name`; looked up once for each name.
    std::optional<std::string> themed(const std::string& name) {
        if (const auto kept = lookups_.find(name); kept != lookups_.end()) return kept->second;
        if (!themeFiles_) {
            IconTheme::Choice choice = IconTheme::usable(setup_.themeSearchPaths, setup_.themeName);
            themeFiles_.emplace(themeFolders(choice.searchPaths), choice.name.toStdString(),
                                std::vector<std::string>{"/usr/share/pixmaps"}, IconImage::drawableFormats());
            themeChosen_(std::move(choice));
        }
        if (lookups_.size() >= lookupsKeptAtMost) lookups_.clear();
        return lookups_[name] = themeFiles_->find(name, setup_.size, setup_.scale);
    }

    const IconLoader::Setup& setup_;
    Late late_;
    Ended ended_;
    std::function<void(IconTheme::Choice)> themeChosen_;
    std::optional<IconThemeFiles> themeFiles_;
    std::map<std::string, std::optional<std::string>> lookups_;
};

} // namespace

void IconLoader::run(std::shared_ptr<Shared> shared) {
    const std::weak_ptr<Shared> weak = shared;
    // Both called on a reading's thread, which may outlive the loader.
    const auto late = [weak](Request next, const QString& source, QImage image) {
        const auto alive = weak.lock();
        if (!alive) return;
        std::lock_guard lock(alive->lock);
        if (!alive->late.remove(next.key)) alive->lateEnded.insert(next.key);
        if (image.isNull()) {
            alive->waiting.push_back(std::move(next));
        } else {
            alive->delivered.push_back(Result{next.key, source, std::move(image), false});
            postDelivery(*alive);
        }
    };
    const auto ended = [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        {
            std::lock_guard lock(alive->lock);
            alive->readingEnded = true;
        }
        alive->wake.notify_all();
    };
    const auto themeChosen = [&shared](IconTheme::Choice choice) {
        std::lock_guard lock(shared->lock);
        shared->chosen = std::move(choice);
    };
    Lookup lookup(shared->setup, late, ended, themeChosen);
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
            shared->current = request.key;
        }
        Result result;
        const Lookup::Outcome outcome = lookup.run(request, result);

        std::lock_guard lock(shared->lock);
        shared->current.clear();
        if (!shared->receiver) return;
        switch (outcome) {
        case Lookup::Outcome::found:
            shared->delivered.push_back(std::move(result));
            break;
        case Lookup::Outcome::heldBack:
            shared->deferred.push_back(std::move(request));
            if (shared->deferred.size() > waitingAtMost) {
                shared->delivered.push_back(Result{shared->deferred.front().key, QString(), QImage(), true});
                shared->deferred.pop_front();
            }
            break;
        case Lookup::Outcome::late:
            // The reading given up on carries the request on.
            if (!shared->lateEnded.remove(request.key)) shared->late.insert(request.key);
            break;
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
