/*
 * Counts each thread's living quiet scopes, so nested ones keep the lines off until all end.
 */
#include "RecordLines.h"

namespace tavrello {

namespace {
thread_local int quietScopes = 0;
} // namespace

bool recordLinesPrinted() {
    return quietScopes == 0;
}

QuietRecordLines::QuietRecordLines() {
    ++quietScopes;
}

QuietRecordLines::~QuietRecordLines() {
    --quietScopes;
}

} // namespace tavrello
