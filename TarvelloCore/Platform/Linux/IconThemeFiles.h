#pragma once
// Finds the file of a named icon in the desktop's icon themes as the freedesktop icon theme
// rules find it: the theme, the themes it inherits, then "hicolor", each searched for a folder
// made for the size asked for and otherwise for the folder closest to it; then the plain
// pixmap folders. A name that no theme holds is looked for again without its last
// "-" part ("application-x-zip" → "application-x"), as the toolkit's own lookup does.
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
    // name with an image extension ("/usr/share/pixmaps").
    IconThemeFiles(std::vector<std::string> baseFolders, std::string theme,
                   std::vector<std::string> pixmapFolders);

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

    // The largest theme description read, in bytes.
    static constexpr std::size_t maxDescriptionBytes = 1 << 20;
    // The most folders of one theme searched (the first listed): every lookup looks into each,
    // and the largest themes installed list a few hundred.
    static constexpr std::size_t maxFolders = 1024;

  private:
    const Theme* theme(const std::string& name);
    std::optional<std::string> inTheme(const std::string& name, const std::string& themeName, int size,
                                       int scale);
    std::optional<std::string> inThemeChain(const std::string& name, const std::string& themeName, int size,
                                            int scale, std::vector<std::string>& visited);
    bool folderExists(const std::string& path);

    std::vector<std::string> baseFolders_;
    std::string theme_;
    std::vector<std::string> pixmapFolders_;
    std::map<std::string, std::optional<Theme>> themes_;
    std::map<std::string, bool> folders_;
};

} // namespace tarvello
