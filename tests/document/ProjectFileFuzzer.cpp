// Fuzz entry for the project-file reader: any bytes must either decode or fail with a
// DecodingError, and whatever decodes must write and read back to the same document.
// Built as a libFuzzer target (clang, -DTAVRELLO_FUZZ=ON) and replayed by the tests.
#include "document/CanvasElement.h"
#include "document/Project.h"
#include "document/ProjectData.h"
#include "document/ValueText.h"

#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tavrello;

namespace {
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "project file fuzzer: %s\n", what);
    std::abort();
}
} // namespace

// libFuzzer only: the readers' warnings would drown the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("com.app.Tavrello.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeProjectList(bytes);
    ProjectData decoded;
    try {
        decoded = ProjectData::decode(bytes);
    } catch (const DecodingError&) {
        return 0;
    }
    for (const TrackData& track : decoded.tracks) {
        for (const KeyframeData& keyframe : track.keyframes) {
            parseEasingFunction(keyframe.easing);
            parseColor(keyframe.value);
            try {
                CanvasElement::parsePoint(keyframe.value);
            } catch (const DecodingError&) {
            }
        }
    }
    QByteArray first;
    try {
        first = decoded.encode(ProjectData::Format::compact);
    } catch (const EncodingError&) {
        fail("a decoded document could not be encoded");
    }
    try {
        const QByteArray second = ProjectData::decode(first).encode(ProjectData::Format::compact);
        if (second != first)
            fail("a written document did not read back the same");
        ProjectData::decode(decoded.encode(ProjectData::Format::pretty));
    } catch (const DecodingError&) {
        fail("a written document did not read back");
    }
    return 0;
}
