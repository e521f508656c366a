#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

namespace tavrello {

class ProjectLists;

// Stands in for the home screen until the project browser exists: the status message, the
// recent projects (double-click opens one) and buttons for a new design and the preferences.
class HomePlaceholderView : public QWidget {
    Q_OBJECT
public:
    HomePlaceholderView(ProjectLists& lists, std::function<void()> showPreferences,
                        QWidget* parent = nullptr);

private:
    void sync();

    ProjectLists& lists_;
    QLabel* status_ = nullptr;
    QListWidget* recent_ = nullptr;
};

} // namespace tavrello
