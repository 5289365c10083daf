#pragma once

#include <QWidget>

class QListWidget;
class QPixmap;

namespace zentrana::console {

// The side bar: one group, "Options", with a large-icon item per page.
class SideBar : public QWidget {
    Q_OBJECT
  public:
    explicit SideBar(QWidget* parent);

  signals:
    // The user chose the page with this index (0 for "Phones").
    void pageChosen(int index);

  private:
    void AddItem(const QPixmap& icon, const QString& text);

    QListWidget* items_ = nullptr;
};

}  // namespace zentrana::console
