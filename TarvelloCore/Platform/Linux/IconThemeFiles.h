#pragma once
// Finds the file of a named icon in the desktop's icon themes as the freedesktop icon theme
// rules find it and desktops apply them: the theme, the themes it inherits (however long the
// chain), then "hicolor" always last, each searched for a folder made for the size asked for
// and otherwise for the closest one (the nearest larger size first, as an icon drawn smaller
// than it was made looks right and one is never enlarged; the nearest smaller one when there
// is no larger); then the plain pixmap folders. Only files of the formats the program can draw
// count: an SVG the program cannot draw is passed over for the PNG beside it. A name that
// nothing holds is looked for again without its last "-" part ("application-x-zip" →
// "application-x"), as the toolkit's own lookup does.
//
// The program finds the file itself (rather than leaving it to the toolkit) so that it can
// read it as it reads every file from outside: through its own open, within bounds, and decode
// it at the size it is drawn. Theme descriptions are read the same way; nothing here opens an
// icon file, and what is at a path is only looked at (a pipe is never opened).
//
// Not thread-safe: one owner. Theme descriptions are read once and kept.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class IconThemeFiles {
  public:
    // `baseFolders`: the folders holding themes, first found first ("~/.local/share/icons",
    // "~/.icons", "/usr/share/icons", …). `pixmapFolders`: the last resort, searched for the
    // name with an image extension ("/usr/share/pixmaps"). `drawable`: the formats the program
    // can draw, as file extensions without the dot ("png", "svg", "xpm"); files of others are
    // passed over. Without it, the formats every build of the toolkit draws.
    IconThemeFiles(std::vector<std::string> baseFolders, std::string theme,
                   std::vector<std::string> pixmapFolders,
                   const std::vector<std::string>& drawable = {"png", "xpm"});

    // The path of the icon's file for drawing at `size` × `size` at `scale`; nothing when no
    // theme or pixmap folder holds it.
    std::optional<std::string> find(const std::string& name, int size, int scale = 1);

    // One folder of a theme as its description gives it.
    struct Folder {
        std::string path; // relative to the theme ("32x32/apps")
        enum class Type { fixed, scalable, threshold };
        Type type = Type::threshold;
        int size = 0;
        int scale = 1;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
    };
    struct Theme {
        std::vector<std::string> inherits;
        std::vector<Folder> folders;
    };
    // A theme's description ("index.theme"); nothing when it is not one.
    static std::optional<Theme> parseDescription(const std::string& text);
    static bool matchesSize(const Folder& folder, int size, int scale);
    static int sizeDistance(const Folder& folder, int size, int scale);
    // Whether the folder's icons are made larger than `size` at `scale` (and do not fit it).
    static bool largerThan(const Folder& folder, int size, int scale);

    // The largest theme description read, in bytes.
    static constexpr std::size_t maxDescriptionBytes = 1 << 20;
    // The most folders of one theme searched (the first listed): every lookup looks into each,
    // and the largest themes installed list a few hundred.
    static constexpr std::size_t maxFolders = 1024;
    // The most themes one lookup searches before "hicolor", along the chain of inheritance.
    static constexpr std::size_t maxThemes = 64;

  private:
    const Theme* theme(const std::string& name);
    std::optional<std::string> inTheme(const std::string& name, const std::string& themeName, int size,
                                       int scale);
    std::optional<std::string> inThemeChain(const std::string& name, const std::string& themeName, int size,
                                            int scale, std::vector<std::string>& visited);
    std::optional<std::string> inPixmapFolders(const std::string& name);
    bool folderExists(const std::string& path);

    std::vector<std::string> baseFolders_;
    std::string theme_;
    std::vector<std::string> pixmapFolders_;
    std::vector<std::string> extensions_; // ".png", in the order the rules give
    std::map<std::string, std::optional<Theme>> themes_;
    std::map<std::string, bool> folders_;
};

} // namespace tarvello
