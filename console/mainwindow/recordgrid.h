#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QTableWidget;
class QWidget;

namespace zentrana::console {

struct GridColumn {
    QString header;
    int width = 0;
};

// A list grid: one header row, no row headers, whole-row selection, read-only, banded rows 21
// pixels high.
QTableWidget* NewRecordGrid(const QString& objectName, const std::vector<GridColumn>& columns,
                            QWidget* parent);

// Replaces the rows; an empty list shows one empty row. The selected row stays where it was
// when it still exists, else the first row is selected, so that a row is always selected.
void FillRecordGrid(QTableWidget* grid, const std::vector<QStringList>& rows);

// The text in the given column of the selected row ("" when there is none).
QString SelectedCell(const QTableWidget* grid, int column);

}  // namespace zentrana::console
