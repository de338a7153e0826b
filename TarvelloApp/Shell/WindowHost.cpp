#include "Shell/WindowHost.h"

#include "Localization/Localization.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvello {

namespace {

QString text(const char* english) { return QString::fromStdString(l10n::tr(english)); }

void addButton(QWidget& window, QVBoxLayout& layout, const char* title, const std::function<void()>& command) {
    auto* button = new QPushButton(text(title), &window);
    QObject::connect(button, &QPushButton::clicked, button, [command] {
        if (command) command();
    });
    layout.addWidget(button);
}

void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

WindowHost::WindowHost(Commands commands) : commands_(std::move(commands)) {}

WindowHost::~WindowHost() = default;

void WindowHost::showSettings() {
    if (!settings_) {
        settings_ = std::make_unique<QWidget>();
        settings_->setWindowTitle(text("Tarvello Settings"));
        auto* layout = new QVBoxLayout(settings_.get());
        addButton(*settings_, *layout, "Add Folder\u2026", commands_.addFolder);
        addButton(*settings_, *layout, "Leave Folder Out\u2026", commands_.excludeFolder);
        addButton(*settings_, *layout, "Rebuild Index", commands_.rebuild);
        addButton(*settings_, *layout, "Forget Learned Choices", commands_.forgetLearning);
        addButton(*settings_, *layout, "Clear Clipboard History", commands_.clearClipboard);
        addButton(*settings_, *layout, "Run Setup Again\u2026", commands_.runSetup);
    }
    bringToFront(*settings_);
}

void WindowHost::showSetup() {
    if (!setup_) {
        setup_ = std::make_unique<QWidget>();
        setup_->setWindowTitle(text("Set up Tarvello"));
        auto* layout = new QVBoxLayout(setup_.get());
        layout->addWidget(new QLabel(QStringLiteral("Tarvello"), setup_.get()));
        addButton(*setup_, *layout, "Add Folder\u2026", commands_.addFolder);
        addButton(*setup_, *layout, "Finish", commands_.finishSetup);
        setup_->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            setup_->move(area.center() - setup_->rect().center());
        }
    }
    bringToFront(*setup_);
}

void WindowHost::releaseSetup() {
    if (setup_) {
        setup_->close();
        // The button that finished setup is still on the stack: delete the window later.
        setup_.release()->deleteLater();
    }
}

std::vector<std::string> WindowHost::chooseFolders(const std::string& message) {
    QFileDialog dialog(nullptr, QString::fromStdString(message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    std::vector<std::string> folders;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& folder : dialog.selectedFiles()) {
            folders.push_back(folder.toStdString());
        }
    }
    return folders;
}

} // namespace tarvello
