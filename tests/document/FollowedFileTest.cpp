// A file followed by its identity: where it is after another program renamed, moved, deleted
// or replaced it, or wrote into it in place.
#include "document/FollowedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Truncating an existing file keeps the same file on disk and only swaps its bytes, which is what
// the in-place case relies on. A short write counts as failure.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(FollowedFile, TellsWhereTheFileWentOrThatItIsGone) {
    using State = FollowedFile::State;
    QTemporaryDir dir;
    const QString path = dir.filePath("Reel.quennet");
    const QString elsewhere = dir.filePath("Archive/Reel final.quennet");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Archive")));
    const struct {
        const char* name;
        std::function<bool()> change;
        State state;
        QString now;
    } cases[] = {
        {"left alone", [] { return true; }, State::inPlace, {}},
        {"written into in place", [&] { return write(path, "{\"changed\":true}"); }, State::inPlace, {}},
        {"renamed into another folder", [&] { return QFile::rename(path, elsewhere); }, State::moved,
         elsewhere},
        {"deleted", [&] { return QFile::remove(path); }, State::gone, {}},
        {"replaced by another file",
         [&] {
             // The replacement is made as a separate file and then put over the path, so the name
             // survives but the followed file does not. The C rename is used because QFile::rename
             // refuses a destination that exists.
             const QString other = dir.filePath("other");
             return write(other, "{}") && ::rename(QFile::encodeName(other), QFile::encodeName(path)) == 0;
         },
         State::gone,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A run that moved the file leaves it at the second path, where it would block a later
        // QFile::rename. The write below then recreates the file after a move or deletion.
        QFile::remove(elsewhere);
        ASSERT_TRUE(write(path, "{}"));
        FollowedFile followed;
        // Following must start before the change, since the identity is taken from whatever is at
        // the path now.
        followed.follow(path);
        ASSERT_TRUE(followed.isFollowing());
        ASSERT_TRUE(c.change());
        const FollowedFile::Whereabouts where = followed.whereabouts();
        EXPECT_EQ(where.state, c.state);
        // Only the moved case expects a path; the others compare against an empty string.
        EXPECT_EQ(where.path, c.now);
    }
    // Nothing at the path: nothing is followed, and nothing is asked about.
    FollowedFile none;
    none.follow(dir.filePath("missing.quennet"));
    EXPECT_FALSE(none.isFollowing());
    EXPECT_EQ(none.whereabouts().state, State::inPlace);
}
