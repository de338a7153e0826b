#pragma once
// Stands where the downloadable model's status block belongs (the question-search section of
// the settings window and the setup window's question group) until that block exists: it
// says that the optional model cannot be offered by this build. Main thread only.

#include <QWidget>

namespace tarvello {

class ModelStatusPlaceholder : public QWidget {
    Q_OBJECT

  public:
    explicit ModelStatusPlaceholder(QWidget* parent = nullptr);
};

} // namespace tarvello
