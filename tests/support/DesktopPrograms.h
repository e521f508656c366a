#pragma once

// A PATH holding only the programs a test puts there, standing in for a desktop's own
// settings programs: each writes the arguments it was started with into a file beside it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace tavrello::test {

class DesktopPrograms {
public:
    DesktopPrograms() : previousPath_(qgetenv("PATH")) {
        // The shell the fake programs run in is found by their first line, not on the PATH.
        qputenv("PATH", folder_.path().toLocal8Bit());
    }
    ~DesktopPrograms() { qputenv("PATH", previousPath_); }
    DesktopPrograms(const DesktopPrograms&) = delete;
    DesktopPrograms& operator=(const DesktopPrograms&) = delete;

    bool isValid() const { return folder_.isValid(); }

    // Puts an executable of that name on the PATH.
    bool add(const QString& name) {
        QFile program(folder_.filePath(name));
        if (!program.open(QIODevice::WriteOnly))
            return false;
        // Written aside and renamed, so that a reader never sees half of it.
        const QByteArray file = arguments(name).toLocal8Bit();
        const QByteArray script =
            "#!/bin/sh\necho \"$*\" > '" + file + ".part'\n/bin/mv '" + file + ".part' '" + file + "'\n";
        return program.write(script) == script.size() &&
               program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments the program of that name was started with, once it ran (waits for it a
    // while); nothing when it never ran.
    std::optional<QString> startedWith(const QString& name, int timeout = 5000) const {
        QFile file(arguments(name));
        if (!QTest::qWaitFor([&] { return file.exists(); }, timeout) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromLocal8Bit(file.readAll()).trimmed();
    }
    bool wasStarted(const QString& name) const { return QFile::exists(arguments(name)); }

private:
    QString arguments(const QString& name) const { return folder_.filePath(name + QStringLiteral(".args")); }

    QTemporaryDir folder_;
    QByteArray previousPath_;
};

} // namespace tavrello::test
