/*
 * Filters and orders in-memory project lists, words the status lines about them and edits single
 * entries. The two page functions share one filter, which returns a new list and so leaves the
 * caller's own untouched, while sorting, removal and replacement work directly on the list they
 * are given.
 */
#include "ProjectBrowsing.h"

#include <QCollator>
#include <algorithm>

namespace tavrello::ProjectBrowsing {

std::vector<Project> filtered(const std::vector<Project>& projects, const QString& searchText) {
    if (searchText.isEmpty())
        return projects;
    std::vector<Project> kept;
    for (const Project& project : projects)
        if (project.name.contains(searchText, Qt::CaseInsensitive))
            kept.push_back(project);
    return kept;
}

void sortByName(std::vector<Project>& projects) {
    QCollator collator; // the current locale's
    // Names are compared only when both projects have the same star state: a starred "Zed" comes
    // before an unstarred "Alpha". A stable sort is needed so that names the collator holds equal
    // do not swap places.
    std::stable_sort(projects.begin(), projects.end(), [&collator](const Project& a, const Project& b) {
        if (a.isStarred != b.isStarred)
            return a.isStarred;
        return collator.compare(a.name, b.name) < 0;
    });
}

std::vector<Project> filteredRecent(const std::vector<Project>& recent, const QString& searchText) {
    return filtered(recent, searchText);
}

std::vector<Project> filteredAll(const std::vector<Project>& all, const QString& searchText) {
    std::vector<Project> result = filtered(all, searchText);
    sortByName(result);
    return result;
}

namespace {
QString projectCount(qsizetype count) {
    // Only 1 takes the singular. A search without matches therefore reads "Found 0 projects
    // matching ...", while statusMessage words its own zero case before it gets here.
    return QString::number(count) + (count == 1 ? QStringLiteral(" project") : QStringLiteral(" projects"));
}
} // namespace

QString statusMessage(qsizetype count) {
    if (count == 0)
        return QStringLiteral("No projects available");
    return projectCount(count) + QStringLiteral(" available");
}

QString searchStatusMessage(qsizetype matchCount, const QString& searchText) {
    return QStringLiteral("Found ") + projectCount(matchCount) + QStringLiteral(" matching '") + searchText +
           QStringLiteral("'");
}

bool removeAll(std::vector<Project>& projects, const QUuid& id) {
    const auto removed = std::erase_if(projects, [&id](const Project& p) { return p.id == id; });
    return removed > 0;
}

bool replaceFirst(std::vector<Project>& projects, const Project& replacement) {
    const auto it = std::find_if(projects.begin(), projects.end(),
                                 [&replacement](const Project& p) { return p.id == replacement.id; });
    if (it == projects.end())
        return false;
    *it = replacement;
    return true;
}

} // namespace tavrello::ProjectBrowsing
