#include "Panel/PanelRows.h"

#include "Panel/RowKind.h"
#include "Support/Text.h"

namespace tarvello {

PanelRows::PanelRows(RowIcons icons, QObject* parent)
    : QAbstractListModel(parent), icons_(std::move(icons)) {
    icons_.setArrived([this] { iconsArrived(); });
}

PanelRows::~PanelRows() {
    icons_.setArrived(nullptr);
}

void PanelRows::setRows(const std::vector<Suggestion>& rows) {
    beginResetModel();
    rows_ = rows;
    iconsOfRows_.assign(rows_.size(), QIcon());
    // From the last row up: the icons still to be looked up are asked for last first, so the
    // top row's comes first.
    for (std::size_t i = rows_.size(); i-- > 0;)
        iconsOfRows_[i] = icons_.icon(rows_[i]);
    endResetModel();
}

void PanelRows::iconsArrived() {
    for (std::size_t i = rows_.size(); i-- > 0;) {
        QIcon icon = icons_.icon(rows_[i]);
        if (icon.cacheKey() == iconsOfRows_[i].cacheKey()) continue;
        iconsOfRows_[i] = std::move(icon);
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at, {Qt::DecorationRole});
    }
}

void PanelRows::setSelected(std::int64_t index) {
    const std::int64_t previous = selected_;
    selected_ = index;
    for (const std::int64_t changed : {previous, index}) {
        if (changed < 0 || changed >= static_cast<std::int64_t>(rows_.size())) continue;
        const QModelIndex at = this->index(static_cast<int>(changed));
        emit dataChanged(at, at, {SelectedRole});
    }
}

int PanelRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PanelRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size()))
        return QVariant();
    const Suggestion& row = rows_[static_cast<std::size_t>(index.row())];
    // Titles and subtitles hold names from outside (files, desktop entries, clips, aliases):
    // shown so that none draws a line of its own or turns itself around. What a row copies or
    // opens is its payload, as it is.
    const auto shown = [](const std::string& text) {
        return QString::fromStdString(text::shownOnOneLine(text));
    };
    switch (role) {
    case Qt::DisplayRole:
        return shown(row.title);
    case SubtitleRole:
        return shown(row.subtitle);
    case Qt::DecorationRole:
        return iconsOfRows_[static_cast<std::size_t>(index.row())];
    case Qt::AccessibleTextRole:
        // One element: the title, with the subtitle when there is one.
        return shown(row.subtitle.empty() ? row.title : row.title + ", " + row.subtitle);
    case SelectedRole:
        return index.row() == selected_;
    case IdRole:
        return QString::fromStdString(row.id);
    case AnswerRole:
        return isAnswerRow(row);
    default:
        return QVariant();
    }
}

} // namespace tarvello
