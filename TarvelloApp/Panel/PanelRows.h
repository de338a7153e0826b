#pragma once
// The panel's rows as a Qt item model for the result list: each row's title, subtitle, icon
// and spoken label, plus whether it is the selected one and whether it is an answer. Titles
// and subtitles are shown as text::shownOnOneLine shows outside text. A row is shown at once
// with the icon known then; when its own arrives later, the row is drawn again.

#include "Panel/RowIcons.h"
#include "Search/Suggestion.h"

#include <QAbstractListModel>

#include <vector>

namespace tarvello {

class PanelRows final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        SelectedRole,
        IdRole,
        AnswerRole, // an answer from the user's documents: its subtitle wraps
    };

    PanelRows(RowIcons icons, QObject* parent = nullptr);
    ~PanelRows() override;

    void setRows(const std::vector<Suggestion>& rows);
    void setSelected(std::int64_t index);
    const std::vector<Suggestion>& rows() const { return rows_; }
    const RowIcons& icons() const { return icons_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // Rows whose icons have arrived are drawn again with them.
    void iconsArrived();

    std::vector<Suggestion> rows_;
    std::vector<QIcon> iconsOfRows_;
    std::int64_t selected_ = 0;
    RowIcons icons_;
};

} // namespace tarvello
