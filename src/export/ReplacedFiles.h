#pragma once

#include "document/AppError.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tavrello {

// Files that an export replaces, kept aside in a hidden folder next to them until the
// export ends: restore() puts them back (a cancelled or failed export leaves the folder as it
// was), discard() deletes them (the export finished). Files move by rename, so they
// never leave their file system and nothing is copied. Unresolved at destruction: restored.
class ReplacedFiles {
public:
    // folder: where the replaced files live; tag: part of the hidden folder's name.
    ReplacedFiles(QString folder, QString tag);
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Moves the file at path (inside the folder) aside; nothing happens when there is no
    // file there. An error (POSIX domain) when the move fails.
    std::optional<AppError> moveAside(const QString& path);
    void restore();
    void discard();
    int count() const { return int(moved_.size()); }

private:
    QString folder_;
    QString tag_;
    QString uuid_;
    QString aside_;
    std::vector<std::pair<QString, QString>> moved_; // original path, path aside
};

// A POSIX error as it reaches the caller unmapped: domain "POSIX", the errno value, and
// what failed with the system's reason.
AppError posixError(int errorNumber, const QString& what);

} // namespace tavrello
