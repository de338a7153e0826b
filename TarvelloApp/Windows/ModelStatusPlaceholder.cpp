/*
 * Fills the place of the model's status with one fixed caption in a column without margins; it
 * keeps no state and offers nothing to press.
 */
#include "Windows/ModelStatusPlaceholder.h"

#include "Windows/FormParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvello {

ModelStatusPlaceholder::ModelStatusPlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ModelStatus"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(FormParts::caption(
        FormParts::text(
            "The model is not available to download right now. You can try again later from Settings."),
        this));
}

} // namespace tarvello
