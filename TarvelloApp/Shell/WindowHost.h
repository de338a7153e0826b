#pragma once
// Hosts the settings window (made once, kept) and the first-run setup window (made when
// needed, released when setup finishes). Until the settings and setup views exist, each
// window holds plain buttons for its commands. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tarvello {

class WindowHost {
  public:
    struct Commands {
        std::function<void()> finishSetup;
        std::function<void()> addFolder;
        std::function<void()> excludeFolder;
        std::function<void()> rebuild;
        std::function<void()> forgetLearning;
        std::function<void()> clearClipboard;
        std::function<void()> runSetup;
    };

    explicit WindowHost(Commands commands);
    ~WindowHost();

    void showSettings();
    void showSetup();
    // Closes and releases the setup window.
    void releaseSetup();

    QWidget* settingsWindow() const { return settings_.get(); }
    QWidget* setupWindow() const { return setup_.get(); }

    // Lets the user choose folders; empty when cancelled.
    static std::vector<std::string> chooseFolders(const std::string& message);

  private:
    Commands commands_;
    std::unique_ptr<QWidget> settings_;
    std::unique_ptr<QWidget> setup_;
};

} // namespace tarvello
