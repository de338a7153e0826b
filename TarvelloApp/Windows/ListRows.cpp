/*
 * Keeps a vertical column of row widgets in step with a list. setRows compares the new keys with
 * those of the last build and, only when they differ, retires every old widget and calls each
 * row's make in list order. As the key alone is compared, whatever a row shows must be part of its
 * key, or a change to it leaves the old widget standing.
 */
#include "Windows/ListRows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvello {

ListRows::ListRows(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
}

void ListRows::setRows(std::vector<Row> rows) {
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows)
        keys.push_back(row.key);
    if (keys == keys_ && shown_.size() == rows.size()) return;
    for (QWidget* old : shown_) {
        // A row's button that had the focus would pass it on when hidden, and the form would
        // scroll to wherever it lands.
        if (QWidget* focused = QApplication::focusWidget(); focused && old->isAncestorOf(focused)) {
            focused->clearFocus();
        }
        // Hidden and taken out of the layout at once: deletion waits for the event loop, and until
        // then the old row would share the column with its replacement.
        old->hide();
        layout_->removeWidget(old);
        old->deleteLater();
    }
    shown_.clear();
    for (const Row& row : rows) {
        QWidget* made = row.make(this);
        layout_->addWidget(made);
        made->show();
        shown_.push_back(made);
    }
    keys_ = std::move(keys);
    setVisible(!shown_.empty());
}

QWidget* listRow(QWidget* parent, const std::vector<QWidget*>& texts, QWidget* button, bool stacked) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The (last) text takes the room up to the button.
    if (stacked) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        for (QWidget* text : texts) {
            text->setParent(row);
            column->addWidget(text);
        }
        line->addLayout(column, 1);
    } else {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i]->setParent(row);
            // Only the last text stretches: three texts get the factors 0, 0 and 1.
            line->addWidget(texts[i], i + 1 == texts.size() ? 1 : 0);
        }
    }
    button->setParent(row);
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

} // namespace tarvello
