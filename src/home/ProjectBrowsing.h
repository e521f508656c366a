#pragma once

#include "document/Project.h"

#include <QString>
#include <QUuid>
#include <vector>

namespace tavrello {

// What the home screen's two project pages show: the search filter, the two orders and the
// status-line texts, plus the list edits behind a tile's star and delete. Plain functions
// over the lists, so the screen and its tests share one definition.
namespace ProjectBrowsing {

// Keeps, in order, the projects whose name contains the search text, ignoring case. An empty
// text keeps every project.
std::vector<Project> filtered(const std::vector<Project>& projects, const QString& searchText);

// Starred first, then by name in the current locale's collation; ties keep their order.
void sortByName(std::vector<Project>& projects);

// The Recent page: the recent list filtered by the search text, in the list's own order, which
// is the order the projects were last opened or changed in, newest first (a star does not put
// an older project ahead, nor does a date written by another program).
std::vector<Project> filteredRecent(const std::vector<Project>& recent, const QString& searchText);
// The All Projects page: all projects filtered by the search text, in name order.
std::vector<Project> filteredAll(const std::vector<Project>& all, const QString& searchText);

// "No projects available", "1 project available", "N projects available".
QString statusMessage(qsizetype projectCount);
// "Found N project(s) matching 'text'".
QString searchStatusMessage(qsizetype matchCount, const QString& searchText);

// Removes every entry with the id; true when at least one was removed.
bool removeAll(std::vector<Project>& projects, const QUuid& id);
// Replaces the first entry with the replacement's id; true when there was one.
bool replaceFirst(std::vector<Project>& projects, const Project& replacement);

} // namespace ProjectBrowsing

} // namespace tavrello
