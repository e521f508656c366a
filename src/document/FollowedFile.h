#pragma once

#include <QString>
#include <sys/types.h>

namespace tavrello {

// One file followed by its identity (device and inode), so that a save can tell whether the
// path it writes still names the file that was opened or last saved. Another program may
// rename or move the file meanwhile (then a descriptor kept open on it tells where it went),
// delete it, or replace it with another file. Links at the path are followed. UI thread only.
class FollowedFile {
public:
    enum class State {
        inPlace, // the path names the file followed (or nothing is followed)
        moved,   // the file is at another path now
        gone,    // the file was deleted, moved off this file system, or replaced at the path
    };
    struct Whereabouts {
        State state = State::inPlace;
        QString path; // where the file is now, for moved
    };

    FollowedFile() = default;
    ~FollowedFile();
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    // Follows the file now at path; nothing is followed when none is there (or it cannot be
    // opened).
    void follow(const QString& path);
    void clear();
    bool isFollowing() const { return descriptor_ >= 0; }
    const QString& path() const { return path_; }
    Whereabouts whereabouts() const;

private:
    QString path_;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace tavrello
