#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavrello::test {

// The PipeWire the application finds (PIPEWIRE_RUNTIME_DIR, for the test's life) in a private
// folder: a daemon of its own that runs, one that was stopped (SIGSTOP: its socket takes the
// connection, it answers nothing), or none at all. Ends what it started.
class PrivatePipeWire {
public:
    enum class State { running, stopped, absent };

    explicit PrivatePipeWire(State state = State::running) {
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(dir_.path()));
        if (state == State::absent)
            return;
        process_ = std::make_unique<QProcess>();
        process_->setProgram(QStringLiteral("pipewire"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        // No session bus of the user's: it runs on its own.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir_.path() + "/none");
        process_->setProcessEnvironment(env);
        process_->setStandardOutputFile(dir_.path() + "/pipewire.log");
        process_->setStandardErrorFile(dir_.path() + "/pipewire.log");
        // A test that crashes takes its daemon with it.
        process_->setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        process_->start();
        if (!process_->waitForStarted(30000)) {
            error_ = QStringLiteral("pipewire did not start: ") + process_->errorString();
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(dir_.filePath("pipewire-0"))) {
            if (timer.elapsed() > 30000) {
                error_ = QStringLiteral("pipewire made no socket");
                return;
            }
            QThread::msleep(20);
        }
        if (state == State::stopped)
            ::kill(pid_t(process_->processId()), SIGSTOP);
    }
    ~PrivatePipeWire() {
        if (process_ && process_->processId() > 0) {
            const pid_t pid = pid_t(process_->processId());
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGCONT);
            process_->waitForFinished(3000);
        }
        if (hadPrevious_)
            qputenv("PIPEWIRE_RUNTIME_DIR", previous_);
        else
            qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Kills the daemon, as a crash or `systemctl --user stop pipewire` would end it.
    void kill() {
        if (!process_ || process_->processId() <= 0)
            return;
        ::kill(-pid_t(process_->processId()), SIGKILL);
        process_->waitForFinished(3000);
    }

    bool isReady() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // The daemon's socket (there when it runs or was stopped).
    QString socketPath() const { return dir_.filePath(QStringLiteral("pipewire-0")); }

private:
    bool hadPrevious_ = qEnvironmentVariableIsSet("PIPEWIRE_RUNTIME_DIR");
    QByteArray previous_ = qgetenv("PIPEWIRE_RUNTIME_DIR");
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QString error_;
};

} // namespace tavrello::test
