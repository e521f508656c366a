#pragma once

// A project file held by another process, as a second window of Tavrello holds the project it
// shows: a program of its own (ProjectFileHolderMain.cpp) takes the file's lock and keeps it
// until it is let go (it lets go and ends, as the application does when it closes the project)
// or killed (the lock stays behind, as after a crash).

#include <QProcess>
#include <QString>

namespace tavrello::test {

class HeldElsewhere {
public:
    explicit HeldElsewhere(const QString& path) {
        holder_.start(QStringLiteral(TAVRELLO_PROJECT_FILE_HOLDER), {path});
        if (!holder_.waitForStarted(10000))
            return;
        while (!holder_.canReadLine() && holder_.waitForReadyRead(10000)) {
        }
        holding_ = holder_.readLine().trimmed() == "HELD";
    }
    ~HeldElsewhere() { kill(); }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    // Whether the other process took the lock.
    bool isHolding() const { return holding_; }
    // The other process lets go of the file and ends.
    void letGo() {
        holder_.closeWriteChannel();
        holder_.waitForFinished(10000);
        holding_ = false;
    }
    // The other process is killed holding the file: its lock file stays, naming a process
    // that is gone.
    void kill() {
        if (holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished(10000);
        }
        holding_ = false;
    }

private:
    QProcess holder_;
    bool holding_ = false;
};

} // namespace tavrello::test
