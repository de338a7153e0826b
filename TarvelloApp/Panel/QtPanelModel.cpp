/*
 * Turns the model's single change callback into one Qt signal for each field, and converts strings
 * and modifier keys between Qt's types and the model's. Calls go straight to the model; the
 * signals come back through the callback set in the constructor, so a setter here emits nothing
 * itself.
 */
#include "Panel/QtPanelModel.h"

#include "Platform/QtMainExecutor.h"

namespace tarvello {

QtPanelModel::QtPanelModel(std::shared_ptr<Announcer> announcer, QObject* parent,
                           std::shared_ptr<SerialQueue> searchQueue)
    : QObject(parent),
      model_(std::make_shared<QtMainExecutor>(), std::move(announcer), std::move(searchQueue)) {
    model_.onChange = [this](PanelModel::Field field) {
        switch (field) {
        case PanelModel::Field::query:
            emit queryChanged();
            break;
        case PanelModel::Field::items:
            emit itemsChanged();
            break;
        case PanelModel::Field::selected:
            emit selectedChanged();
            break;
        case PanelModel::Field::focusTick:
            emit focusTickChanged();
            break;
        case PanelModel::Field::explanation:
            emit explanationChanged();
            break;
        }
    };
}

QtPanelModel::~QtPanelModel() {
    // The members are destroyed after this body has run, so the callback goes first: it holds
    // `this` and must not emit from an object half gone.
    model_.onChange = nullptr;
}

QString QtPanelModel::query() const {
    return QString::fromStdString(model_.query());
}

void QtPanelModel::setQuery(const QString& query) {
    model_.setQuery(query.toStdString());
}

QString QtPanelModel::explanation() const {
    // No explanation and an empty one both read as an empty string here; hasExplanation() tells
    // them apart.
    return QString::fromStdString(model_.explanation().value_or(std::string()));
}

PanelModel::ModifierFlags QtPanelModel::modifierFlags(Qt::KeyboardModifiers modifiers) {
    PanelModel::ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= PanelModel::shiftFlag;
    if (modifiers & Qt::ControlModifier) flags |= PanelModel::controlFlag;
    if (modifiers & Qt::AltModifier) flags |= PanelModel::optionFlag;
    if (modifiers & Qt::MetaModifier) flags |= PanelModel::commandFlag;
    return flags;
}

} // namespace tarvello
