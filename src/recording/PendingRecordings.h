#pragma once

#include <memory>

namespace tavrello {

// Recordings that were stopped but are not yet safe on disk: their movie is still being
// finished on its capture thread, or moved or copied to where it is kept. Each holds a token
// until it is in place (or has failed); quitting waits for them, since a take cannot be made
// again.
namespace PendingRecordings {

// Held by the work that brings one recording to safety; released on any thread.
using Token = std::shared_ptr<void>;
Token begin();
// How many recordings are on their way.
int count();
// Runs the event loop (with the busy cursor) until no recording is on its way, so that the
// work each one queued to the main thread runs too. Main thread only; returns at once when
// none is.
void waitForAll();

} // namespace PendingRecordings

} // namespace tavrello
