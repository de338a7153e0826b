#pragma once
// The content of the launcher panel: the search row (a magnifier, the search field and, while
// the query holds text, the web-search button), then, when there are rows, the result list,
// the explanation of a row when one is asked for, and the hint bar with the keys that act on
// the selected row. It draws what the PanelModel holds and turns keys, clicks and context-menu
// commands into calls on it.
//
// Keys while the search field has the focus: Down and Up (and Ctrl+N, Ctrl+P) move the
// selection, Escape closes, Ctrl+Backspace hides the selected file row, Return carries out
// the selected row with the modifiers held (Ctrl or Super: reveal, Alt: copy the path, Shift:
// web search). Everything else edits the query.
//
// Main thread only. The view installs itself as the model's observer (PanelModel::onChange).

#include "Panel/PanelModel.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;

namespace tarvello {

class PanelRowDelegate;
class PanelRows;

class PanelView final : public QWidget {
    Q_OBJECT
  public:
    // The panel's width, where its screen's free area is as wide (setWidthRoom).
    static constexpr int panelWidth = 660;
    // The list is at most this high, or as high as its first `rowsInFullList` rows where the
    // fonts make rows taller (Chinese and Japanese ones do), and never higher than the room
    // the panel has on its screen leaves it (setRoom).
    static constexpr int maximumListHeight = 416;
    static constexpr int rowsInFullList = 8;
    static constexpr int listPadding = 6;

    // The English text of the search field's placeholder; it must fit its place in every
    // language, as must every row kind's hints (FooterHints) side by side in the hint bar.
    static const char* placeholderText();
    // The caption font of the hint bar, made from the panel's font.
    static QFont hintFont(QFont base);

    explicit PanelView(PanelModel& model, QWidget* parent = nullptr);
    ~PanelView() override;

    // Gives the search field the focus, with the caret after the last character.
    void focusSearchField();
    // The height of the panel with no rows: the search row alone.
    int emptyHeight() const;
    // The least height a panel with rows needs: the search row, a list of a few rows and the
    // hint bar. Show places the panel where that has room below its top edge.
    int smallestHeight() const;
    // The most the panel may be high (the room below its top edge on its screen): the list
    // grows no higher than leaves the search row, the explanation and the hint bar in it.
    void setRoom(int height);
    // The width of the free area of the panel's screen: the panel is panelWidth wide, or as
    // wide as that where it is narrower, so that it is never cut at the screen's edges.
    void setWidthRoom(int width);
    int shownWidth() const { return width_; }

    // The context menu of the row at `row`: for file rows "Why this result?", "Hide this
    // result" and "Leave this folder out of search"; none for other rows.
    std::unique_ptr<QMenu> contextMenu(int row);

    QLineEdit* searchField() const { return field_; }
    QListView* resultList() const { return list_; }
    QAbstractButton* webSearchButton() const;
    QLabel* explanationLabel() const { return explanation_; }
    QWidget* hintBar() const { return hints_; }
    // The texts of the hint bar, in order: the keys that act on the selected row.
    QStringList hintTexts() const;
    // The width of a row of a panel panelWidth wide while the list shows no scroll bar.
    static int rowWidth();
    // The same for the panel as wide as it is now.
    int shownRowWidth() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void modelChanged(PanelModel::Field field);
    void updateRows();
    void updateSelection();
    void updateExplanation();
    void updateWebSearchButton();
    void updateHints();
    // Gives the list the height of its rows, as far as its maximum and the room allow.
    void fitList();
    int hintBarHeight() const;
    void rowClicked(const QModelIndex& index);
    void showContextMenu(const QPoint& position);
    bool handleKey(QKeyEvent* event);

    PanelModel& model_;
    PanelRows* rows_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    QAbstractButton* webSearch_ = nullptr;
    QWidget* listDivider_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* explanationDivider_ = nullptr;
    QLabel* explanation_ = nullptr;
    QWidget* hintDivider_ = nullptr;
    QWidget* hints_ = nullptr;
    int room_ = QWIDGETSIZE_MAX;
    int width_ = panelWidth;
    PanelRowDelegate* delegate_ = nullptr;
};

} // namespace tarvello
