// One project file, one process writing it: the hold of another process refuses, one that
// died is taken over, and within a process the hold is shared and goes with its last holder.
#include "document/ProjectFileLock.h"
#include "support/HeldElsewhere.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

using Outcome = ProjectFileLock::Outcome;

class ProjectFileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Reels")));
        file = dir.filePath("Reels/Beat.quennet");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Another spelling of the same file: a link to its folder.
        ASSERT_TRUE(QFile::link(dir.filePath("Reels"), dir.filePath("Linked")));
        sameFileOtherPath = dir.filePath("Linked/../Linked/Beat.quennet");
    }

    QTemporaryDir dir;
    QString file;
    QString sameFileOtherPath;
};

} // namespace

TEST_F(ProjectFileLockTest, AnotherProcessHoldingTheFileRefusesItHoweverItIsSpelled) {
    HeldElsewhere other(file);
    ASSERT_TRUE(other.isHolding());
    for (const QString& path : {file, sameFileOtherPath}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(ProjectFileLock::isHeldElsewhere(path));
        const ProjectFileLock::Result result = ProjectFileLock::acquire(path);
        EXPECT_EQ(result.outcome, Outcome::heldElsewhere);
        EXPECT_FALSE(result.lock);
    }
    // Another file, even beside it and of a name not written yet, is free.
    const ProjectFileLock::Result beside = ProjectFileLock::acquire(dir.filePath("Reels/Other.quennet"));
    EXPECT_EQ(beside.outcome, Outcome::held);

    // Closed there: free here.
    other.letGo();
    EXPECT_FALSE(ProjectFileLock::isHeldElsewhere(file));
    const ProjectFileLock::Result mine = ProjectFileLock::acquire(sameFileOtherPath);
    ASSERT_EQ(mine.outcome, Outcome::held);
    // And now the other way round.
    HeldElsewhere second(file);
    EXPECT_FALSE(second.isHolding());
}

TEST_F(ProjectFileLockTest, TheLockOfAProcessThatDiedIsTakenOver) {
    HeldElsewhere crashed(file);
    ASSERT_TRUE(crashed.isHolding());
    crashed.kill();
    ASSERT_TRUE(QFileInfo::exists(ProjectFileLock::lockFilePath(file))) << "the killed holder left its lock";
    EXPECT_FALSE(ProjectFileLock::isHeldElsewhere(file));
    const ProjectFileLock::Result taken = ProjectFileLock::acquire(file);
    ASSERT_EQ(taken.outcome, Outcome::held);
    HeldElsewhere later(file);
    EXPECT_FALSE(later.isHolding()) << "the lock taken over holds against the next process";
}

TEST_F(ProjectFileLockTest, HoldsWithinAProcessAreSharedUntilTheLastGoes) {
    // A file not written yet keeps its key once it is: a new project's first save.
    const QString fresh = dir.filePath("Linked/Fresh.quennet");
    std::shared_ptr<ProjectFileLock> first = ProjectFileLock::acquire(fresh).lock;
    ASSERT_TRUE(first);
    {
        QFile f(dir.filePath("Reels/Fresh.quennet"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::shared_ptr<ProjectFileLock> second =
        ProjectFileLock::acquire(dir.filePath("Reels/Fresh.quennet")).lock;
    EXPECT_EQ(second, first) << "one hold per file in a process";
    EXPECT_FALSE(ProjectFileLock::isHeldElsewhere(fresh));

    first.reset();
    EXPECT_FALSE(HeldElsewhere(fresh).isHolding()) << "let go while another holder of this process holds it";
    second.reset();
    EXPECT_TRUE(HeldElsewhere(fresh).isHolding());
}

TEST_F(ProjectFileLockTest, TheLastHolderLettingGoFreesTheFile) {
    const QString lockFile = ProjectFileLock::lockFilePath(file);
    {
        const ProjectFileLock::Result held = ProjectFileLock::acquire(file);
        ASSERT_EQ(held.outcome, Outcome::held);
        EXPECT_TRUE(QFileInfo::exists(lockFile));
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    HeldElsewhere next(file);
    EXPECT_TRUE(next.isHolding());
}
