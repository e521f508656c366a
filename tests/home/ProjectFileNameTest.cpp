/*
 * Checks how a project name and id turn into a file name: the cleaned name, an underscore, the id
 * in capitals without braces, and the extension. A table covers the cleaning, a second test the
 * length limit, and a third creates real files in a temporary folder. They share one fixed id, so
 * the ending is the same throughout and only the part before it varies.
 */
#include "home/ProjectFileName.h"
#include "HomeTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

const QUuid id = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}"));
// Written out instead of being built from the id, so that the format itself is tested; QUuid's own
// text form is in lower case. It is plain ASCII, so its length in characters is also its length in
// bytes, which the length test uses.
const QString suffix = QStringLiteral("_0A1B2C3D-0000-4000-8000-00000000ABCD.quennet");

struct FileNameCase {
    const char* what;
    QString name;
    // The expected part before the shared ending.
    QString base;
};

class ProjectFileNames : public ::testing::TestWithParam<FileNameCase> {};

} // namespace

TEST_P(ProjectFileNames, KeepsWhatIsSafeAndDropsTheRest) {
    const FileNameCase& c = GetParam();
    EXPECT_EQ(ProjectFileName::forProject(c.name, id), c.base + suffix) << c.what;
}

// "../../etc/passwd" loses its slashes and then its leading dots, leaving "etcpasswd".
// "..hidden..name." becomes "hidden.name.", so a single trailing dot stays. A name with nothing
// left gets the default. The control character literal is split in two because a "b" right after
// \x7f would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectFileNames,
    ::testing::Values(FileNameCase{"plain", "My Poster", "My Poster"},
                      FileNameCase{"letters of other scripts kept", "Проект 日本", "Проект 日本"},
                      FileNameCase{"punctuation kept", "Q3: sales & \"plans\"", "Q3: sales & \"plans\""},
                      FileNameCase{"separators dropped", "../../etc/passwd", "etcpasswd"},
                      FileNameCase{"backslash dropped", "a\\b", "ab"},
                      FileNameCase{"dot runs collapse, no leading dot", "..hidden..name.", "hidden.name."},
                      FileNameCase{"only dots", "...", "Untitled Project"},
                      FileNameCase{"control characters dropped",
                                   QString::fromUtf8("a\x01\x1f\x7f"
                                                     "b"),
                                   "ab"},
                      FileNameCase{"line breaks become spaces", "two\nlines\t", "two lines"},
                      FileNameCase{"empty", "", "Untitled Project"},
                      FileNameCase{"spaces only", "   ", "Untitled Project"},
                      FileNameCase{"lone surrogate dropped", QString(QChar(0xD800)) + "x", "x"},
                      FileNameCase{"decomposed letters composed", QString::fromUtf8("e\xCC\x81"), "é"}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(ProjectFileNameLength, LongNamesAreCutWithinTheFileSystemLimit) {
    // The units take 1, 2, 3 and 8 bytes in UTF-8; the last is a letter with a separate accent
    // that composes to a single character.
    for (const QString& unit : {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("日"),
                                QStringLiteral("👍🏽"), QStringLiteral("e\u0301")}) {
        const QString name = unit.repeated(400);
        const QString file = ProjectFileName::forProject(name, id);
        // The limit counts bytes, not characters: "日" is one QChar but three bytes.
        EXPECT_LE(file.toUtf8().size(), ProjectFileName::maxFileNameBytes) << unit.toStdString();
        EXPECT_TRUE(file.endsWith(suffix));
        const QString base = file.chopped(suffix.size());
        // Cut between whole characters: the kept part is whole units.
        EXPECT_FALSE(base.isEmpty());
        // The unit is composed first because the file name is: "e" with its accent shrinks from
        // two QChars to one. For the emoji, four QChars long, a remainder would mean the thumb was
        // cut from its skin tone.
        EXPECT_EQ(base.size() % unit.normalized(QString::NormalizationForm_C).size(), 0)
            << unit.toStdString();
        // Cutting at whole units may waste at most 7 bytes, one less than the longest unit, so a
        // base shorter than this was cut too early.
        EXPECT_GT(base.toUtf8().size(), ProjectFileName::maxFileNameBytes - suffix.size() - 8);
    }
}

TEST(ProjectFileNameOnDisk, EveryTableNameCanBeCreatedInsideTheFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The ideograph repeated 300 times is 900 bytes. The last three names have nothing usable in
    // them and end up as the same default file, which is simply opened again.
    for (const QString& name :
         {QStringLiteral("../escape"), QStringLiteral("a/b/c"), QString(300, QChar(0x65E5)),
          QStringLiteral(".."), QStringLiteral("/"), QString::fromUtf8("\x01\x02")}) {
        const QString file = ProjectFileName::forProject(name, id);
        const QString path = QDir(folder.path()).filePath(file);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly))
            << file.toStdString() << ": " << out.errorString().toStdString();
        out.close();
        // absolutePath() gives the folder part, so a separator or parent step left in the name
        // would make the two differ.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder.path()).absolutePath());
    }
}
