/*
 * Stores each new value before emitting its signal, so that a slot which reads the getter sees the
 * new state; the lists are taken by value and moved in, which spares callers with temporaries a
 * copy.
 */
#include "HomeBindings.h"

namespace tavrello {

void HomeBindings::setRecentProjects(std::vector<Project> projects) {
    recentProjects_ = std::move(projects);
    emit recentProjectsChanged();
}

void HomeBindings::setUserProjects(std::vector<Project> projects) {
    userProjects_ = std::move(projects);
    emit userProjectsChanged();
}

void HomeBindings::setStatusMessage(const QString& message) {
    statusMessage_ = message;
    emit statusMessageChanged(message);
}

void HomeBindings::setCreatingNewProject(bool creating) {
    isCreatingNewProject_ = creating;
    emit isCreatingNewProjectChanged(creating);
}

} // namespace tavrello
