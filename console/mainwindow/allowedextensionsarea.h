#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace zentrana::console {

struct ConsoleContext;

// "Allowed Extensions": the caller extensions that may page, with their grid. The grid follows
// the service's notifications; the buttons never rebuild it themselves.
class AllowedExtensionsArea : public QGroupBox {
    Q_OBJECT
  public:
    AllowedExtensionsArea(ConsoleContext& context, QWidget* parent);

    // Fetches the allowed-extension list from the service.
    void GetAllowedSIPExtensionList();
    // Fetches the list, sets the buttons and rebuilds the grid.
    void LoadAllowedSIPListGrid();

    const std::vector<std::string>& allowedsiplist() const { return allowedsiplist_; }

  private:
    std::string SelectedExtension() const;
    void AddClicked();
    void EditClicked();
    void DeleteClicked();

    ConsoleContext& context_;
    std::vector<std::string> allowedsiplist_;

    QTableWidget* grid_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

}  // namespace zentrana::console
