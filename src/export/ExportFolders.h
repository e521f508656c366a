#pragma once

#include "document/AppError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrello {

// Creates a folder and any missing parents. The folders created are appended to created,
// outermost first, so that removeCreatedFolders() can take them away again; the error is
// of the "POSIX" domain.
std::optional<AppError> createFolders(const QString& path, QStringList& created);

// Removes folders made by createFolders, innermost first, each only when empty.
void removeCreatedFolders(const QStringList& created);

// Whether a file can be created in the folder. The probe is a file without a name in the
// folder (O_TMPFILE), so that an export killed at that moment leaves nothing behind; a file
// system that cannot make one gets the probe file ".test_access", created and removed again
// (a file of that name that is there already is opened for appending, never changed or
// removed). probeRemoved tells whether the probe is gone.
bool probeFolder(const QString& path, bool* probeRemoved = nullptr);

// A POSIX error as it reaches the caller unmapped: domain "POSIX", the errno value, and
// what failed with the system's reason.
AppError posixError(int errorNumber, const QString& what);

} // namespace tavrello
