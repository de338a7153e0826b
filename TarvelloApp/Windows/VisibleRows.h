#pragma once
// A column of list rows that costs only what is on screen: it takes the height of all its rows
// but makes a widget only for the rows in the view of the scroll area around it (and a margin of
// half a view each way), following its scroll bar. Every row takes the height its first row asks
// for (so the rows must not wrap their texts), and the place of a row is its index times that
// height. A list of up to `wholeList` rows is made whole; of a longer one, never fewer rows.
//
// The rows are asked of the list by index: a new list costs a count, and only the rows made
// turn their entries into texts. A row whose key is the same in the new list keeps its widget;
// others are deleted after the event that replaced the list (so a button that removes its own
// row is deleted after its click has finished). A row with the focus is kept made with its
// neighbours; Tab and Shift+Tab go from row to row in list order (scrolling to the row), then on
// to the controls before and after the list. Main thread only.

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;

namespace tarvello {

class VisibleRows : public QWidget {
    Q_OBJECT

  public:
    struct Rows {
        std::size_t count = 0;
        // What the row at an index shows, to tell a row that stayed from one that changed.
        std::function<QString(std::size_t)> key;
        // Makes the widget of the row at an index under the given parent.
        std::function<QWidget*(std::size_t, QWidget*)> make;
    };

    static constexpr std::size_t wholeList = 40;
    static constexpr int spacing = 4;

    explicit VisibleRows(QWidget* parent = nullptr);

    void setRows(Rows rows);
    std::size_t count() const { return rows_.count; }
    // The rows that have a widget now.
    std::size_t made() const { return made_.size(); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    struct Made {
        QString key;
        QWidget* widget = nullptr;
        std::vector<QWidget*> stops; // what Tab reaches in the row, in order
    };

    // Makes the rows of the band to show and lets go of the others. `replaced`: the list
    // changed, so the rows kept are found by key.
    void place(bool replaced);
    // The first and one past the last index to make.
    std::pair<std::size_t, std::size_t> band() const;
    int pitch() const { return rowHeight_ + spacing; }
    void measure();
    void follow();
    Made make(std::size_t at, QString key);
    void discard(Made& row);
    // The row that holds `widget`, if one does.
    std::optional<std::size_t> rowOf(const QWidget* widget) const;
    // Gives the focus to the first (or last) stop of the row at `at` and scrolls to it.
    bool focusRow(std::size_t at, bool first, Qt::FocusReason reason);
    // The focus leaves the list for the control after (or before) it; `scroll`: the form
    // scrolls to that control.
    bool leave(bool next, bool scroll);
    void reveal(QWidget* widget);

    Rows rows_;
    std::map<std::size_t, Made> made_;
    int rowHeight_ = 0;
    bool placing_ = false;
    QPointer<QScrollArea> scroll_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace tarvello
