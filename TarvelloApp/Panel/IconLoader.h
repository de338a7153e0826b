#pragma once
// Finds and reads the panel's icons away from the window thread. Everything an icon needs from
// outside (a desktop entry's Icon value, the MIME type of a file name, the icon theme's
// descriptions and folders, the image file itself) is looked up and read on the loader's own
// thread; what it found comes back to the window thread as an image, to be drawn from then on.
//
// The most recently asked-for icon is looked up first (the rows on screen before those typed
// past). An icon that cannot be read yet because enough readings hang already is not given up:
// it is tried again once one of them ends. A reading given up for its time goes on alone: the
// icon waits for it (the row keeps its stand-in), and when it ends, its image is delivered or
// the lookup goes on past it. The loader never waits for its thread when it goes:
// a lookup held by a file that never answers is left to end alone.

#include "Panel/IconImage.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tarvello {

class IconLoader {
  public:
    // Where one icon comes from, tried in this order until one gives an image.
    struct Request {
        QString key;
        QString desktopFile; // its Icon value: an image file or a theme name
        QString mimeOfName;  // the theme names of the MIME type a file of this name has
        QStringList names;   // theme names
        int tried = 0;       // of the above, those tried already (by a lookup held back)
    };
    struct Result {
        QString key;
        // The file the image was read from (icons read from one file are drawn as one); empty
        // with a null image when nothing gave an image.
        QString source;
        QImage image;
        // Dropped unread (too many waited): ask again when the icon is wanted again.
        bool dropped = false;
    };
    struct Setup {
        QStringList themeSearchPaths; // the toolkit's, as a starting point
        QString themeName;
        int size = 0;  // in device-independent pixels, for the theme's folders
        int scale = 1; // the screens' pixel ratio
        int side = 0;  // of the image read, in device pixels
        IconImage::Limits limits;
    };
    // Requests waiting for their turn, at most; past it the oldest are dropped.
    static constexpr std::size_t waitingAtMost = 256;

    // `deliver` is called on the window thread with what was found.
    IconLoader(Setup setup, std::function<void(std::vector<Result>)> deliver);
    ~IconLoader();
    IconLoader(const IconLoader&) = delete;
    IconLoader& operator=(const IconLoader&) = delete;

    // Window thread; never waits for the lookups. A request for a key already waiting moves it
    // to the front.
    void request(Request request);

    // The requests held back until a hanging reading ends.
    std::size_t heldBack() const;

  private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);
    // Posts a call of takeDelivered to the window thread, unless one is already on its way.
    // Under the shared lock.
    static void postDelivery(Shared& shared);
    void takeDelivered();

    std::shared_ptr<Shared> shared_;
    QObject* receiver_ = nullptr;
    std::function<void(std::vector<Result>)> deliver_;
};

namespace IconLoaderTesting {
// While one lives, `before(key)` is called on the loader's thread before each request is looked
// up: for tests that hold a lookup until they release it.
class ScopedBeforeLookup {
  public:
    explicit ScopedBeforeLookup(std::function<void(const QString& key)> before);
    ~ScopedBeforeLookup();
    ScopedBeforeLookup(const ScopedBeforeLookup&) = delete;
    ScopedBeforeLookup& operator=(const ScopedBeforeLookup&) = delete;
};
} // namespace IconLoaderTesting

} // namespace tarvello
