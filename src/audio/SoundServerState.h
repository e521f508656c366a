#pragma once

#include <QObject>
#include <QString>

namespace tavrello {

// Whether the desktop's sound server answers the players, for the screens that say why sound
// cannot be heard. It lives on the UI thread; the connection's thread reports each change of
// the connection to it, and it tells its watchers there.
class SoundServerState : public QObject {
    Q_OBJECT

public:
    static SoundServerState& instance();

    // Why sound cannot be played while no server answers; empty while one does (or before the
    // first player asked).
    const QString& problem() const { return problem_; }

    // From any thread: the server answers (an empty problem) or why it does not.
    static void report(const QString& problem);

signals:
    void changed();

private:
    using QObject::QObject;
    QString problem_;
};

} // namespace tavrello
