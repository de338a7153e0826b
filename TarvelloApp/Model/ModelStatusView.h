#pragma once
// The one block through which the user sees and steers the optional embedding model, in the
// settings window and in the first-run setup window: it shows the model controller's state and
// offers what that state calls for (the download with its metered-connection switch, a
// progress bar with Cancel, Remove, or Try again). It keeps no state of its own: it redraws
// from the controller's state, its buttons call the controller, and the switch edits the
// settings record's `modelAllowsExpensiveNetwork` directly. Each time it is shown it asks
// the controller to look again. Main thread only.

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tarvello {

class ModelController;
class SettingsStore;

class ModelStatusView : public QWidget {
    Q_OBJECT

  public:
    // `model` and `settings` must outlive the view.
    ModelStatusView(ModelController& model, SettingsStore& settings, QWidget* parent = nullptr);

    // What is on show, for tests and the screenshot tool: the texts in order, and the button
    // with this text (null when there is none).
    QStringList texts() const;
    QPushButton* button(const QString& title) const;
    QCheckBox* meteredSwitch() const { return metered_; }
    QProgressBar* progressBar() const { return progress_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void redraw();
    void placeInTabOrder();
    void showChecking();
    void showOffer();
    void showMessage(const std::string& message);
    void showProgress(double fraction);
    void showInstalled();

    ModelController& model_;
    SettingsStore& settings_;
    std::shared_ptr<void> observation_;
    QVBoxLayout* column_ = nullptr;
    // The content of the current state; replaced whenever the state changes.
    QWidget* content_ = nullptr;
    QCheckBox* metered_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace tarvello
