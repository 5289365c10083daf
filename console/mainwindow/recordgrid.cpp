/*
 * Creates and refills the console's read-only list grids. NewRecordGrid sets up the columns and
 * row behaviour once and starts the grid with one empty selected row. FillRecordGrid then replaces
 * all items on each refresh, keeping the current row when it still fits, and SelectedCell reads a
 * column of that row back.
 */
#include "console/mainwindow/recordgrid.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableWidget>

namespace zentrana::console {

namespace {

constexpr int kRowHeight = 21;

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable a cell cannot be edited by any trigger.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

QTableWidget* NewRecordGrid(const QString& objectName, const std::vector<GridColumn>& columns,
                            QWidget* parent) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(objectName);
    grid->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const auto& column : columns) {
        headers << column.header;
    }
    grid->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        grid->setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    FillRecordGrid(grid, {});
    return grid;
}

void FillRecordGrid(QTableWidget* grid, const std::vector<QStringList>& rows) {
    // Read before the rows change, since shrinking the row count can move or clear the current
    // row.
    const int keptRow = grid->currentRow();
    const int rowCount = rows.empty() ? 1 : static_cast<int>(rows.size());
    grid->clearContents();
    grid->setRowCount(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            // Rows shorter than the column count are padded with empty items, so every cell has an
            // item.
            const bool filled =
                !rows.empty() && column < rows[static_cast<std::size_t>(row)].size();
            grid->setItem(
                row, column,
                ReadOnlyItem(filled ? rows[static_cast<std::size_t>(row)][column] : QString()));
        }
    }
    // For example, if row 2 was selected and the refill has 2 rows, 2 is not below rowCount, so
    // row 0 becomes current.
    grid->setCurrentCell(keptRow >= 0 && keptRow < rowCount ? keptRow : 0, 0);
}

QString SelectedCell(const QTableWidget* grid, int column) {
    const int row = grid->currentRow();
    const auto* item = row >= 0 ? grid->item(row, column) : nullptr;
    return item != nullptr ? item->text() : QString();
}

}  // namespace zentrana::console
