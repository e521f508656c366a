#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace tavrello {

// Who holds a project file open for writing. A project file is held by one process at a time,
// through a QLockFile in the runtime folder named after the file's place: two windows of
// Tavrello saving one file would each put back what the other changed. Within one process the
// hold is shared (an editor replacing another on the same project, a test's second editor),
// and goes when its last holder does. A lock left by a process that died (crash, kill) is
// taken over; one of a running process never is, however old. UI thread only.
class ProjectFileLock {
public:
    enum class Outcome {
        held,          // this process holds the file now
        heldElsewhere, // another running process holds it
        unavailable,   // no lock could be made (runtime folder unwritable): nothing is held
    };

    struct Result {
        Outcome outcome = Outcome::unavailable;
        std::shared_ptr<ProjectFileLock> lock; // set exactly when outcome is held
        QString detail;                        // why, when nothing is held
    };

    ~ProjectFileLock();
    ProjectFileLock(const ProjectFileLock&) = delete;
    ProjectFileLock& operator=(const ProjectFileLock&) = delete;

    // Holds the project file at path (which need not exist yet) for this process.
    static Result acquire(const QString& path);
    // Whether another running process holds the file; asked before anything opens it.
    static bool isHeldElsewhere(const QString& path);
    // The lock file of a project file: one name per file however its path is spelled.
    static QString lockFilePath(const QString& path);

    const QString& file() const { return file_; }

private:
    ProjectFileLock(QString file, QString lockPath, std::unique_ptr<QLockFile> lock);

    QString file_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace tavrello
