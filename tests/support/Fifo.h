#pragma once

// A named pipe standing where a media or project file is expected, and a guard that a
// reader given its path returns without waiting for a writer.

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrello::test {

class Fifo {
public:
    explicit Fifo(QString path) : path_(std::move(path)) {
        made_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
    }
    ~Fifo() {
        release();
        QFile::remove(path_);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool isMade() const { return made_; }
    const QString& path() const { return path_; }

    // Lets a reader that waits in open() go: a writer opens the pipe and closes it at once,
    // so the reader sees an empty stream. Does nothing when no reader waits.
    void release() const {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    // Runs the call on its own thread and says whether it came back on its own within a
    // bound far above what a refusal takes. A call still waiting is released so that the
    // test can end and report it.
    bool returnsWithoutWriter(const std::function<void()>& call, int boundMs = 10000) const {
        auto running = std::async(std::launch::async, call);
        if (running.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready)
            return true;
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            release();
        return false;
    }

private:
    QString path_;
    bool made_ = false;
};

} // namespace tavrello::test
