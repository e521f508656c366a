#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tavrello {

class AppStateManager;
class NotificationHub;

// One row of the sidebar's menu: an icon, the item's text, accent-coloured while selected.
class SidebarItemView : public QWidget {
    Q_OBJECT
public:
    SidebarItemView(const QString& item, const QString& systemImage, bool isSelected,
                    QWidget* parent = nullptr);

    const QString& item() const { return item_; }
    const QString& systemImage() const { return systemImage_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The icon and the title in the accent colour while selected, else in the text colour.
    void showSelection();

    QString item_;
    QString systemImage_;
    bool isSelected_ = false;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
};

// The home screen's left column: a menu whose items switch the home screen's page (through
// the tab notifications) or open the preferences, and tools: the project search, the
// "Dark Mode" switch and "New Project". The selected item, the search text and the
// new-project flag are the home screen's; the sidebar shows them through its setters and
// reports changes through its signals.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    // Builds the preferences sheet on demand; empty when there is none to show.
    using PreferencesFactory = std::function<QDialog*(QWidget* parent)>;

    SidebarView(AppStateManager& appState, NotificationHub& notifications, PreferencesFactory preferences,
                QWidget* parent = nullptr);

    // "Home", "Projects", "Templates", "Settings".
    static const QStringList& sidebarItems();
    // The icon of a menu item; "circle" for any other text.
    static QString iconName(const QString& item);

    const std::optional<QString>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(const std::optional<QString>& item);
    QString searchText() const;
    void setSearchText(const QString& text);
    bool isShowingPreferencesSheet() const { return isShowingPreferencesSheet_; }

    // A tap on a menu row.
    void selectItem(const QString& item);
    // The "Dark Mode" switch: stores the inverse of the stored flag and applies the look.
    void toggleDarkMode();

signals:
    void selectedItemChanged(const std::optional<QString>& item);
    void searchTextEdited(const QString& text);
    // "New Project": the home screen shows its new-project sheet.
    void newProjectRequested();

private:
    void showPreferences();
    void syncDarkModeSwitch();

    AppStateManager& appState_;
    NotificationHub& notifications_;
    PreferencesFactory preferences_;
    std::optional<QString> selectedItem_;
    bool isShowingPreferencesSheet_ = false;
    QPointer<QDialog> preferencesSheet_;
    QList<SidebarItemView*> rows_;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QCheckBox* darkModeSwitch_ = nullptr;
};

} // namespace tavrello
