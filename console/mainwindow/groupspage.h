#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "console/mainwindow/zonelist.h"

class QPushButton;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;
class TestPageArea;

// Page 2: the paging groups, their members and the test page.
class GroupsPage : public QWidget {
    Q_OBJECT
  public:
    GroupsPage(ConsoleContext& context, QWidget* parent);

    // Fetches the group list from the service.
    void GetCiscoZoneList();
    // Fetches the list, sets the buttons and rebuilds the grid.
    void LoadCiscoZoneGrid();

    const std::vector<TCiscoZoneRecord>& ciscozonelist() const { return ciscozonelist_; }

  private:
    QWidget* BuildRightPanel();
    std::string SelectedGroup() const;
    void AddGroupClicked();
    void EditGroupClicked();
    void DeleteGroupClicked();
    void AssignPhonesClicked();

    ConsoleContext& context_;
    std::vector<TCiscoZoneRecord> ciscozonelist_;

    QTableWidget* grid_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* assignButton_ = nullptr;
    TestPageArea* testPageArea_ = nullptr;
};

}  // namespace zentrana::console
