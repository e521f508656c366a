/*
 * Drives chooseExportDestination() through scripted panels and alerts instead of real windows. A
 * test queues the user's answers in a ScriptedServices, calls the function with some settings,
 * then checks the request that comes back and the questions recorded on the way. An empty result
 * means the export does not start. Where folders matter they are real ones in temporary
 * directories, because the folder name and the wording of the overwrite question depend on what is
 * on disk.
 */
#include "ScriptedServices.h"
#include "export_ui/ExportDestination.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// PNG frames, one second long. The settings are valid, so the folder panel is reached.
ExportSettings sequence() {
    ExportSettings s = ExportSettings::initial(320, 240, 1.0, ExportFormat::imageSequence(ImageFormat::png));
    return s;
}

// What counts is that a file of this name exists, not its content. A failed ASSERT here leaves
// this helper, not the test that called it.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(ExportDestination, ImageSequenceFolderLoopNamesTheRealFolder) {
    QTemporaryDir parent;
    const QDir dir(parent.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("image_sequence")));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("image_sequence_2")));
    touch(dir.filePath(QStringLiteral("image_sequence_2/keep.txt")));

    struct Case {
        // Button indexes in the order the alerts come: 0 is "Overwrite", 1 is "Choose New Name".
        std::deque<int> answers;
        const char* folder;
    };
    // Both image_sequence and image_sequence_2 exist. Answering 1 moves on to the next number, so
    // 1, 1 passes both and ends at the free image_sequence_3 without a third question, while 1, 0
    // stops at image_sequence_2.
    const Case cases[] = {
        {{1, 1}, "image_sequence_3"}, // two "Choose New Name": the first free name
        {{1, 0}, "image_sequence_2"}, // "Overwrite" on the second alert keeps that candidate
        {{0}, "image_sequence"},
    };
    for (const Case& c : cases) {
        ScriptedServices services;
        services.folderAnswers = {{true, parent.path()}};
        services.alertAnswers = c.answers;
        const auto request = chooseExportDestination(sequence(), services);
        ASSERT_TRUE(request);
        const QString expected = dir.filePath(QString::fromUtf8(c.folder));
        EXPECT_EQ(request->outputURL.toLocalFile(), expected);
        // One question for each scripted answer, no more. The closing quote in the text looked for
        // next tells image_sequence from image_sequence_2.
        ASSERT_EQ(services.alerts.size(), c.answers.size());
        // Each question names the folder it is about.
        EXPECT_TRUE(
            services.alerts[0].informativeText.contains(dir.filePath(QStringLiteral("image_sequence\""))));
        if (c.answers.size() > 1) {
            EXPECT_TRUE(services.alerts[1].informativeText.contains(
                dir.filePath(QStringLiteral("image_sequence_2"))));
        }
        EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Folder Exists"));
        EXPECT_EQ(services.alerts[0].buttons,
                  (QStringList{QStringLiteral("Overwrite"), QStringLiteral("Choose New Name")}));
        ASSERT_EQ(services.folderRequests.size(), 1u);
        EXPECT_EQ(services.folderRequests[0].title, QStringLiteral("Select Export Folder"));
        EXPECT_EQ(services.folderRequests[0].prompt, QStringLiteral("Choose"));
    }
    // Choosing "Overwrite" removed nothing: the export itself replaces the older frames.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("image_sequence_2/keep.txt"))));
}

// The question before an export into a folder that exists says what "Overwrite" does there:
// the frames of an earlier export go, the other files stay.
TEST(ExportDestination, TheOverwriteQuestionSaysWhichFramesGo) {
    QTemporaryDir parent;
    const QDir dir(parent.path());
    const QString folder = dir.filePath(QStringLiteral("image_sequence"));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("image_sequence")));
    touch(folder + QStringLiteral("/notes.txt"));
    touch(folder + QStringLiteral("/frame_0000.jpeg")); // another format's frame
    // Each call starts with fresh services, so alerts[0] belongs to this call. Without an alert it
    // returns an empty text, which makes the comparison fail instead of reading past the end of
    // the list.
    const auto ask = [&] {
        ScriptedServices services;
        services.folderAnswers = {{true, parent.path()}};
        services.alertAnswers = {0};
        EXPECT_TRUE(chooseExportDestination(sequence(), services));
        return services.alerts.empty() ? QString() : services.alerts[0].informativeText;
    };
    // The export writes PNG, so frame_0000.jpeg counts among the files that are kept and no frame
    // count is mentioned.
    EXPECT_EQ(ask(), QStringLiteral("The folder \"%1\" already exists. Overwrite writes this export's "
                                    "frames into it; the files in it are kept.")
                         .arg(folder));
    // Numbers are padded to four digits: i = 7 gives frame_0007.png, and the last, i = 89, gives
    // frame_0089.png.
    for (int i = 0; i < 90; ++i)
        touch(folder + QStringLiteral("/frame_%1.png").arg(i, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(ask(), QStringLiteral("The folder \"%1\" already exists and holds 90 frames of an earlier "
                                    "export (frame_0000.png to frame_0089.png). Overwrite removes them and "
                                    "writes this export's frames; other files in the folder are kept.")
                         .arg(folder));
}

TEST(ExportDestination, PanelsThatStopTheStart) {
    ScriptedServices services;
    // Two ways to end up without a destination: the panel is cancelled, or it is accepted with an
    // empty path.
    services.folderAnswers = {{false, QString()}, {true, QString()}};
    EXPECT_FALSE(chooseExportDestination(sequence(), services));
    EXPECT_FALSE(chooseExportDestination(sequence(), services));

    ExportSettings movie = ExportSettings::initial(320, 240, 1.0, ExportFormat::video());
    services.saveAnswers = {{false, QString()}, {true, QString()}};
    EXPECT_FALSE(chooseExportDestination(movie, services));
    EXPECT_FALSE(chooseExportDestination(movie, services));

    movie.numberOfFrames = QStringLiteral("3e2"); // invalid: no panel at all
    EXPECT_FALSE(chooseExportDestination(movie, services));
    // Still 2 from the calls before, as the last one stopped at validation.
    EXPECT_EQ(services.saveRequests.size(), 2u);
}

TEST(ExportDestination, MoviePanelsProposeTheFileTypeOfTheCodec) {
    ExportSettings movie = ExportSettings::initial(320, 240, 1.0, ExportFormat::video());
    ScriptedServices services;
    // The path comes back cleaned: /tmp/a/../clip.mp4 turns into /tmp/clip.mp4.
    services.saveAnswers = {{true, QStringLiteral("/tmp/a/../clip.mp4")},
                            {true, QStringLiteral("/tmp/clip.mov")}};
    const auto h264 = chooseExportDestination(movie, services);
    ASSERT_TRUE(h264);
    EXPECT_EQ(h264->outputURL.toLocalFile(), QStringLiteral("/tmp/clip.mp4"));
    EXPECT_EQ(services.saveRequests[0].title, QStringLiteral("Export Video"));
    EXPECT_EQ(services.saveRequests[0].nameFieldLabel, QStringLiteral("Export As:"));
    EXPECT_EQ(services.saveRequests[0].proposedName, QStringLiteral("export.mp4"));
    EXPECT_EQ(services.saveRequests[0].contentType->fileExtension, QStringLiteral("mp4"));

    // Only the codec changes, and with it the proposed name and the content type go from mp4 to
    // mov.
    movie.selectedProResProfile = VideoExporter::ProResProfile::proRes422HQ;
    const auto proRes = chooseExportDestination(movie, services);
    ASSERT_TRUE(proRes);
    EXPECT_EQ(services.saveRequests[1].proposedName, QStringLiteral("export.mov"));
    EXPECT_EQ(services.saveRequests[1].contentType->fileExtension, QStringLiteral("mov"));
    EXPECT_EQ(proRes->proResProfile, VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_EQ(proRes->format, ExportFormat::video());
    EXPECT_EQ(proRes->baseFilename, QStringLiteral("frame"));
    EXPECT_FALSE(proRes->duration);
}

// The export's panels open where that kind of export was last written, else in the user's
// Videos (movies) or Pictures (image sequences) folder, never where the program was started.
TEST(ExportDestination, PanelsOpenWhereTheKindWasLastWrittenElseInItsUserFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME and the stored settings outlive this test, so the old HOME is kept for the end, and the
    // settings are cleared so that no folder remembered earlier is proposed.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QSettings().clear();
    const QDir homeDir(home.path());
    for (const char* folder : {"Videos", "Pictures", "renders", "frames"})
        ASSERT_TRUE(homeDir.mkpath(folder));
    const ExportSettings movie = ExportSettings::initial(320, 240, 1.0, ExportFormat::video());

    ScriptedServices first;
    first.saveAnswers = {{true, homeDir.filePath("renders/clip.mp4")}};
    first.folderAnswers = {{true, homeDir.filePath("frames")}};
    ASSERT_TRUE(chooseExportDestination(movie, first));
    ASSERT_TRUE(chooseExportDestination(sequence(), first));
    ASSERT_EQ(first.saveRequests.size(), 1u);
    ASSERT_EQ(first.folderRequests.size(), 1u);
    EXPECT_EQ(first.saveRequests[0].directory, homeDir.filePath("Videos"));
    EXPECT_EQ(first.folderRequests[0].directory, homeDir.filePath("Pictures"));

    // New services hold nothing from the first round, so the folders proposed now come from what
    // was stored. Cancelling is enough, since the request is recorded whatever the answer. The
    // movie panel opens in renders, the parent of clip.mp4; the folder panel opens in frames, the
    // folder that was picked, not in an image_sequence inside it.
    ScriptedServices again;
    again.saveAnswers = {{false, {}}};
    again.folderAnswers = {{false, {}}};
    EXPECT_FALSE(chooseExportDestination(movie, again));
    EXPECT_FALSE(chooseExportDestination(sequence(), again));
    ASSERT_EQ(again.saveRequests.size(), 1u);
    ASSERT_EQ(again.folderRequests.size(), 1u);
    EXPECT_EQ(again.saveRequests[0].directory, homeDir.filePath("renders"));
    EXPECT_EQ(again.folderRequests[0].directory, homeDir.filePath("frames"));
    qputenv("HOME", previousHome);
    QSettings().clear();
}
