#pragma once
// The panel model as the Qt view sees it: the plain PanelModel with its fields as Qt
// properties and its changes as signals. The closures to the engine and the runners are
// installed on model(). Main thread only.

// moc cannot parse the C++20 standard headers these bring in; it needs only the names.
#ifndef Q_MOC_RUN
#include "Panel/PanelModel.h"
#endif

#include <QObject>
#include <QString>

#include <memory>

namespace tarvello {

class Announcer;

class QtPanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(qint64 focusTick READ focusTick NOTIFY focusTickChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY explanationChanged)
    Q_PROPERTY(bool canSearchGoogle READ canSearchGoogle NOTIFY queryChanged)

  public:
    // Background searches run on `searchQueue` (a new one when null); their rows come back
    // through the application's event loop.
    explicit QtPanelModel(std::shared_ptr<Announcer> announcer, QObject* parent = nullptr,
                          std::shared_ptr<SerialQueue> searchQueue = nullptr);
    ~QtPanelModel() override;

    PanelModel& model() { return model_; }
    const PanelModel& model() const { return model_; }

    QString query() const;
    void setQuery(const QString& query);
    const PanelModel::Rows& items() const { return model_.items(); }
    int selected() const { return static_cast<int>(model_.selected()); }
    qint64 focusTick() const { return model_.focusTick(); }
    QString explanation() const;
    bool hasExplanation() const { return model_.explanation().has_value(); }
    bool canSearchGoogle() const { return model_.canSearchGoogle(); }

    // The keyboard modifiers of Qt as the model's flags: Super (Meta) is Command, Alt is Option.
    static PanelModel::ModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers);

  public slots:
    void refresh() { model_.refresh(); }
    void runSelected(Qt::KeyboardModifiers modifiers) { model_.runSelected(modifierFlags(modifiers)); }
    void moveDown() { model_.move(+1); }
    void moveUp() { model_.move(-1); }
    void hideSelected() { model_.hideSelected(); }
    void explainSelected() { model_.explainSelected(); }
    void reset() { model_.reset(); }

  signals:
    void queryChanged();
    void itemsChanged();
    void selectedChanged();
    void focusTickChanged();
    void explanationChanged();

  private:
    PanelModel model_;
};

} // namespace tarvello
