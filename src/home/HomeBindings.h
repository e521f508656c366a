#pragma once

#include "document/Project.h"

#include <QObject>
#include <QString>
#include <vector>

namespace tavrello {

// The application root's state that the home screen is bound to: the two project lists, the
// status-line text and the flag that shows the new-project sheet. The root owns it (its lists
// live here) and keeps it across home-screen appearances; the home screen reads it and writes
// it through the setters. Every setter call announces a change, also with an equal value, so
// observers can tell a list that was written from one that was left alone.
class HomeBindings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // At most 10, most recently opened first (the root keeps that rule).
    const std::vector<Project>& recentProjects() const { return recentProjects_; }
    void setRecentProjects(std::vector<Project> projects);
    // All projects.
    const std::vector<Project>& userProjects() const { return userProjects_; }
    void setUserProjects(std::vector<Project> projects);
    const QString& statusMessage() const { return statusMessage_; }
    void setStatusMessage(const QString& message);
    bool isCreatingNewProject() const { return isCreatingNewProject_; }
    void setCreatingNewProject(bool creating);

signals:
    void recentProjectsChanged();
    void userProjectsChanged();
    void statusMessageChanged(const QString& message);
    void isCreatingNewProjectChanged(bool creating);

private:
    std::vector<Project> recentProjects_;
    std::vector<Project> userProjects_;
    QString statusMessage_;
    bool isCreatingNewProject_ = false;
};

} // namespace tavrello
