#include "Shell/WindowHost.h"

#include "Localization/Localization.h"
#include "Localization/TarvelloLanguages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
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

WindowHost::WindowHost(Commands commands)
    : commands_(std::move(commands)), self_(std::make_shared<WindowHost*>(this)) {}

WindowHost::~WindowHost() {
    self_.reset();
}

void WindowHost::addLoginSwitch(QWidget& window, QVBoxLayout& layout, QLabel*& note) {
    auto* box = new QCheckBox(text("Open Tarvello when I log in"), &window);
    box->setChecked(commands_.openAtLogin && commands_.openAtLogin());
    note = new QLabel(&window);
    note->setWordWrap(true);
    note->setVisible(false);
    QObject::connect(box, &QCheckBox::clicked, box, [this, box, note](bool on) { switchOpenAtLogin(box, note, on); });
    layout.addWidget(box);
    layout.addWidget(note);
}

void WindowHost::switchOpenAtLogin(QCheckBox* box, QLabel* note, bool on) {
    const bool now = commands_.setOpenAtLogin ? commands_.setOpenAtLogin(on) : false;
    box->setChecked(now);
    const bool refused = on && !now;
    note->setText(refused && commands_.loginNote ? QString::fromStdString(commands_.loginNote()) : QString());
    note->setVisible(refused);
}

void WindowHost::checkIndex() {
    if (!indexReport_) return;
    indexReport_->setText(text("Checking\u2026"));
    indexReport_->setVisible(true);
    if (!commands_.checkIndex) return;
    commands_.checkIndex([weak = std::weak_ptr<WindowHost*>(self_)](IndexHealth health) {
        auto self = weak.lock();
        if (!self || !(**self).indexReport_) return;
        (**self).indexReport_->setText(QString::fromStdString(health.summary()));
    });
}

std::string WindowHost::indexReport() const {
    return indexReport_ ? indexReport_->text().toStdString() : std::string();
}

std::string WindowHost::loginNote() const {
    return settingsLoginNote_ ? settingsLoginNote_->text().toStdString() : std::string();
}

void WindowHost::showSettings() {
    if (!settings_) {
        settings_ = std::make_unique<QWidget>();
        settings_->setWindowTitle(text("Tarvello Settings"));
        auto* layout = new QVBoxLayout(settings_.get());
        // A beta translation in use is said first, in the warning colour.
        if (TarvelloLanguages::betaLanguage({l10n::language()})) {
            auto* beta = new QLabel(QString::fromStdString(TarvelloLanguages::betaNotice()), settings_.get());
            beta->setObjectName(QStringLiteral("BetaNotice"));
            beta->setWordWrap(true);
            QPalette warning = beta->palette();
            const bool dark = warning.color(QPalette::Window).lightness() < 128;
            warning.setColor(QPalette::WindowText,
                             dark ? QColor(0xff, 0x9f, 0x0a) : QColor::fromRgbF(0.65f, 0.3f, 0.f));
            beta->setPalette(warning);
            layout->addWidget(beta);
        }
        addButton(*settings_, *layout, "Add a Folder\u2026", commands_.addFolder);
        addButton(*settings_, *layout, "Leave a Folder Out\u2026", commands_.excludeFolder);
        addButton(*settings_, *layout, "Why Isn't a File Found?\u2026", commands_.diagnoseFile);
        addButton(*settings_, *layout, "Check Index", [this] { checkIndex(); });
        indexReport_ = new QLabel(settings_.get());
        indexReport_->setWordWrap(true);
        indexReport_->setVisible(false);
        layout->addWidget(indexReport_);
        addButton(*settings_, *layout, "Rebuild Index", commands_.rebuild);
        passageSummary_ = new QLabel(settings_.get());
        passageSummary_->setWordWrap(true);
        layout->addWidget(passageSummary_);
        addButton(*settings_, *layout, "Forget What Tarvello Has Learned from My Choices", commands_.forgetLearning);
        addButton(*settings_, *layout, "Clear Clipboard History", commands_.clearClipboard);
        addLoginSwitch(*settings_, *layout, settingsLoginNote_);
        addButton(*settings_, *layout, "Export Settings\u2026", commands_.exportSettings);
        addButton(*settings_, *layout, "Import Settings\u2026", commands_.importSettings);
        addButton(*settings_, *layout, "Import Alfred Snippets\u2026", commands_.importAlfredSnippets);
        addButton(*settings_, *layout, "Import Raycast Snippets\u2026", commands_.importRaycastSnippets);
        addButton(*settings_, *layout, "Run Setup Again\u2026", commands_.runSetup);
    }
    // The question-search status as it is now, hidden while there is none.
    const std::string passages = commands_.passageSummary ? commands_.passageSummary() : std::string();
    passageSummary_->setText(QString::fromStdString(passages));
    passageSummary_->setVisible(!passages.empty());
    bringToFront(*settings_);
}

void WindowHost::showSetup() {
    if (!setup_) {
        setup_ = std::make_unique<QWidget>();
        setup_->setWindowTitle(text("Set up Tarvello"));
        auto* layout = new QVBoxLayout(setup_.get());
        layout->addWidget(new QLabel(QStringLiteral("Tarvello"), setup_.get()));
        addButton(*setup_, *layout, "Add a Folder\u2026", commands_.addFolder);
        addLoginSwitch(*setup_, *layout, setupLoginNote_);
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
        setupLoginNote_ = nullptr;
        // The button that finished setup is still on the stack: delete the window later.
        setup_.release()->deleteLater();
    }
}

std::optional<std::string> WindowHost::chooseFile(const std::string& message) {
    QFileDialog dialog(nullptr, QString::fromStdString(message));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void WindowHost::alert(const std::string& title, const std::string& detail) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tarvello"), QString::fromStdString(title),
                    QMessageBox::NoButton);
    box.setInformativeText(QString::fromStdString(detail));
    box.addButton(text("OK"), QMessageBox::AcceptRole);
    box.exec();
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
