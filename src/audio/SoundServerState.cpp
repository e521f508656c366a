#include "SoundServerState.h"

#include <QCoreApplication>
#include <QPointer>

namespace tavrello {

SoundServerState& SoundServerState::instance() {
    // Made by the first player, on the UI thread, and kept with the application.
    static QPointer<SoundServerState> state;
    if (!state)
        state = new SoundServerState(QCoreApplication::instance());
    return *state;
}

void SoundServerState::report(const QString& problem) {
    SoundServerState* state = &instance();
    QMetaObject::invokeMethod(
        state,
        [state, problem] {
            if (state->problem_ == problem)
                return;
            state->problem_ = problem;
            emit state->changed();
        },
        Qt::QueuedConnection);
}

} // namespace tavrello
