#include "DocumentTestSupport.h"
#include "GoldenProject.h"

#include <QDir>
#include <gtest/gtest.h>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void feed(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()));
}
} // namespace

// The fuzzer's seed corpus and a few thousand mutations of the golden file run through the
// fuzz entry on every test run; the entry aborts on any broken property.
TEST(FuzzReplayTest, SeedCorpusAndMutationsNeitherCrashNorBreakTheRoundTrip) {
    const QDir corpus(QStringLiteral(TAVRELLO_SOURCE_DIR "/tests/data/document/fuzz-corpus"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files)
        feed(tavrello::test::readAll(corpus.filePath(name)));

    const QByteArray golden = tavrello::test::readAll(tavrello::test::goldenProjectPath());
    ASSERT_FALSE(golden.isEmpty());
    std::mt19937 random(20261214);
    const char* tokens[] = {"\"",    "{",  "}",       "[",       "]",     ",",   ":",     "null", "true",
                            "1e308", "-0", "\\u0000", "\\ud800", "1e999", "nan", "\"x\"", "{}",   "[]"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = golden;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % std::uint32_t(bytes.size()));
            switch (random() % 5) {
            case 0: // flip a bit
                bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
                break;
            case 1: // truncate
                bytes.truncate(at);
                break;
            case 2: // remove a run
                bytes.remove(at, qsizetype(random() % 64));
                break;
            case 3: // insert a JSON token
                bytes.insert(at, tokens[random() % std::size(tokens)]);
                break;
            case 4: // duplicate a run
                bytes.insert(at, bytes.mid(qsizetype(random() % std::uint32_t(bytes.size())), 40));
                break;
            }
        }
        feed(bytes);
    }
}
