#pragma once
// A column of list rows that follows a list in the settings record: given the rows the list
// asks for now, it rebuilds itself only when they differ from the ones shown (so a button
// that removes its own row is deleted after its click has finished). Main thread only.

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tarvello {

class ListRows : public QWidget {
    Q_OBJECT

  public:
    struct Row {
        QString key;                            // what the row shows, to tell a change
        std::function<QWidget*(QWidget*)> make; // makes the row's widget under the given parent
    };

    explicit ListRows(QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    int count() const { return static_cast<int>(keys_.size()); }

  private:
    QVBoxLayout* layout_ = nullptr;
    std::vector<QString> keys_;
    std::vector<QWidget*> shown_;
};

// A row as the settings window lays them out: the texts (side by side, or `stacked` one under
// the other), a flexible space, then the button, centred vertically.
QWidget* listRow(QWidget* parent, const std::vector<QWidget*>& texts, QWidget* button, bool stacked = false);

} // namespace tarvello
