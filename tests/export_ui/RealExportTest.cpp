/*
 * Runs exports through the real widgets and checks what lands on disk by probing movies, decoding
 * frames and listing folders. Each test sets up a configuration, lets a progress view, the dialog
 * or the social media sheet run it, and keeps the Qt event loop turning until the view has
 * succeeded or failed before judging the outcome. The fixture supplies scripted services and a
 * temporary folder, so answers have to be queued before the action that asks for them. Test media
 * are written to that same folder, which lets its listing reveal leftovers.
 */
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "ScriptedServices.h"
#include "animation/AnimationController.h"
#include "export_ui/ExportDestination.h"
#include "export_ui/ExportModal.h"
#include "export_ui/SocialMediaExport.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The position (160, 120) is the midpoint of the 320x240 canvas. The pixel checks depend on this
// geometry: (160, 120) has to come out blue, while (20, 20) lies outside the square and shows the
// background.
std::vector<CanvasElement> design() {
    CanvasElement square(CanvasElement::ElementType::rectangle, QPointF(160, 120), QSizeF(100, 100),
                         QStringLiteral("square"));
    square.color = Color::rgba(0.0, 0.0, 1.0);
    return {square};
}

// GoogleTest builds a new fixture for each test, so files, scripted answers and completions do not
// carry over. Views are locals of the test body and are therefore destroyed before the controller
// and services they were given.
class RealExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AnimationController controller;
    ScriptedServices services;
    // Filled through onCompletion by views made with sheet(); views created inside the dialog or
    // the social media sheet do not report here.
    std::vector<ExportResult<QUrl>> completions;
    // Read at each sheet() call, so a test that wants other content changes it before making the
    // view.
    std::vector<CanvasElement> elements = design();

    // The caller owns the view and has nothing more to start: after this call the tests only wait
    // for it to end. Leaving out the asset path exports the canvas elements.
    std::unique_ptr<ExportProgressView> sheet(const ExportCoordinator::ExportConfiguration& c,
                                              QString asset = QString(),
                                              std::optional<std::vector<AudioLayer>> audioLayers = {}) {
        ExportProgressView::Inputs inputs;
        inputs.configuration = c;
        inputs.assetPath = std::move(asset);
        inputs.audioLayers = std::move(audioLayers);
        inputs.animationController = &controller;
        inputs.canvasElements = elements;
        inputs.canvasSize = QSizeF(320, 240);
        inputs.onCompletion = [this](const ExportResult<QUrl>& r) { completions.push_back(r); };
        auto view = std::make_unique<ExportProgressView>(std::move(inputs), services);
        // Qt reports a child widget as visible only while its window is shown, and the tests check
        // labels by isVisible().
        view->show();
        return view;
    }
    // The size equals the canvas size given in sheet(), so canvas coordinates can be used directly
    // as pixel coordinates. At 30 frames per second, 6 frames make 0.2 s and 30 frames make 1 s.
    // The output is a file for a movie but a folder for an image sequence.
    static ExportCoordinator::ExportConfiguration request(ExportFormat format, const QString& output,
                                                          int frames) {
        ExportCoordinator::ExportConfiguration c;
        c.format = format;
        c.width = 320;
        c.height = 240;
        c.frameRate = 30.0f;
        c.numberOfFrames = frames;
        c.outputURL = QUrl::fromLocalFile(output);
        return c;
    }
    // Accepts both final states, so a failed export ends the wait at once instead of using up the
    // timeout. Callers then check which of the two it was.
    static bool ended(const ExportProgressView& view) {
        return view.state() == ExportProgressView::State::succeeded ||
               view.state() == ExportProgressView::State::failed;
    }
};

} // namespace

TEST_F(RealExport, MovieThroughTheSheet) {
    const QString output = dir.filePath(QStringLiteral("clip.mp4"));
    auto view = sheet(request(ExportFormat::video(), output, 6));
    // qWaitFor processes events while it waits, which a plain sleep would not do, and returns as
    // soon as the condition holds. The 60 seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    // The streamed message is evaluated only if the assertion fails, so error() is not asked of a
    // successful result.
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
        << view->exportResult()->error().message.toStdString();
    const QJsonObject probe = probeMovie(output);
    const QJsonObject video = probe.value(QStringLiteral("video")).toObject();
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(countVideoFrames(output), 6);
    const std::optional<QImage> frame = decodeMovieFrame(output, 0);
    ASSERT_TRUE(frame);
    // H.264 is lossy and stores colour as luma and chroma, so the blue comes back slightly
    // shifted; hence the tolerance of 12.
    EXPECT_TRUE(near(pixel(*frame, 160, 120), QColor(0, 0, 255), 12))
        << pixel(*frame, 160, 120).name().toStdString();
    EXPECT_TRUE(near(pixel(*frame, 20, 20), QColor(255, 255, 255), 12));
}

TEST_F(RealExport, TheSuccessViewNamesThePicturesThatCouldNotBeRead) {
    const QString broken = dir.filePath(QStringLiteral("logo.png"));
    QFile file(broken);
    // The name promises a PNG but the content is plain text, so the file exists and opens yet
    // cannot be decoded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const auto unreadableLabel = [](ExportProgressView& view) {
        return view.findChild<QLabel*>(QStringLiteral("export-completed-unreadable"));
    };
    // The round without the broken picture is the control: it shows that the label stays hidden
    // when there is nothing to report.
    for (const bool withBroken : {false, true}) {
        SCOPED_TRACE(withBroken ? "unreadable picture" : "all readable");
        elements = design();
        if (withBroken)
            elements.push_back(CanvasElement::image(QUrl::fromLocalFile(broken), QStringLiteral("logo"),
                                                    QPointF(40, 40), QSizeF(40, 40), 1.0));
        // Separate names keep the second round from finding the first round's movie in place.
        const QString output = dir.filePath(withBroken ? QStringLiteral("b.mp4") : QStringLiteral("a.mp4"));
        auto view = sheet(request(ExportFormat::video(), output, 3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
        ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
            << view->exportResult()->error().message.toStdString();
        QLabel* label = unreadableLabel(*view);
        ASSERT_TRUE(label);
        // The label exists in both rounds and only its visibility differs, so finding it proves
        // nothing by itself.
        EXPECT_EQ(label->isVisible(), withBroken);
        // The list holds the full path, whereas the label is only required to contain the file
        // name.
        EXPECT_EQ(view->unreadableMedia(), withBroken ? QStringList{broken} : QStringList{});
        EXPECT_EQ(label->text().contains(QStringLiteral("logo.png")), withBroken)
            << label->text().toStdString();
        EXPECT_TRUE(QFileInfo(output).isFile());
    }
}

// An audio layer whose file is no sound, or is gone, no longer fails the movie: it is left
// out, the other layer is heard, and the sheet names the files.
TEST_F(RealExport, TheSuccessViewNamesTheSoundsLeftOut) {
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.m4a"), 2.0);
    const QString text = dir.filePath(QStringLiteral("notes.wav"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound");
    file.close();
    const QString missing = dir.filePath(QStringLiteral("gone.m4a"));
    std::vector<AudioLayer> layers;
    // One layer can be heard, one has a file that is not audio, and one points to a file that was
    // never created.
    for (const QString& path : {tone, text, missing}) {
        AudioLayer layer;
        layer.id = QUuid::createUuid();
        layer.name = QFileInfo(path).fileName();
        layer.assetURL = QUrl::fromLocalFile(path);
        layer.duration = 2.0;
        layers.push_back(layer);
    }
    const QString output = dir.filePath(QStringLiteral("with-sound.mp4"));
    // 30 frames at 30 per second give a movie of 1 s, shorter than the 2 s layers, so the tone
    // sounds through the whole of it.
    auto view = sheet(request(ExportFormat::video(), output, 30), QString(), layers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
        << view->exportResult()->error().message.toStdString();
    // The order differs from that of the layers: gone.m4a is expected before notes.wav although it
    // was added after it.
    EXPECT_EQ(view->unreadableMedia(), (QStringList{missing, text}));
    QLabel* label = view->findChild<QLabel*>(QStringLiteral("export-completed-unreadable"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(QStringLiteral("sounds are left out"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("notes.wav")) &&
                label->text().contains(QStringLiteral("gone.m4a")))
        << label->text().toStdString();
    ASSERT_EQ(probeMovie(output).value(QStringLiteral("audioStreams")).toInt(), 1);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which is -9.03 dB. If
    // the two dropped layers still counted in an average of three, the level would sink by another
    // 9.5 dB, far beyond the tolerance of 0.5.
    EXPECT_NEAR(audioLevel(output, 0.2, 0.8), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
}

TEST_F(RealExport, PngSequenceThroughTheSheet) {
    const QString folder = dir.filePath(QStringLiteral("image_sequence"));
    auto view = sheet(request(ExportFormat::imageSequence(ImageFormat::png), folder, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
        << view->exportResult()->error().message.toStdString();
    // Sorting by name makes the comparison independent of the file system's order. Numbering
    // starts at zero with four digits, so 4 frames end at frame_0003.png.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"frame_0000.png", "frame_0001.png", "frame_0002.png", "frame_0003.png"}));
    // With p=0 ffprobe leaves out the section name and prints just the codec, width and height,
    // separated by commas; trimmed() then drops the line break.
    const QString probed = runTool(QStringLiteral("ffprobe"),
                                   {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                                    "csv=p=0", QDir(folder).filePath(QStringLiteral("frame_0003.png"))});
    EXPECT_EQ(probed.trimmed(), QStringLiteral("png,320,240"));
    const QImage last(QDir(folder).filePath(QStringLiteral("frame_0003.png")));
    // PNG is lossless, so no widened tolerance is passed here, unlike for the movie.
    EXPECT_TRUE(near(pixel(last, 160, 120), QColor(0, 0, 255)));
}

TEST_F(RealExport, CancelRemovesThePartialOutput) {
    const QString folder = dir.filePath(QStringLiteral("long_sequence"));
    // 3000 frames are 100 s of material, which leaves ample time to cancel while the export is
    // still running.
    auto view = sheet(request(ExportFormat::imageSequence(ImageFormat::png), folder, 3000));
    // Waiting for progress above zero makes sure the cancel interrupts work already under way, not
    // an export that has yet to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->exportManager().progress() > 0.0f; }, 60000));
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export-progress-cancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    // Cancelling is reported as an error result with its own value, so it can be told apart from a
    // real failure.
    EXPECT_EQ(view->exportResult()->error(), ExportProgressView::cancelledError());
    EXPECT_FALSE(QFileInfo::exists(folder)); // the folder this export created is gone again

    const QString movie = dir.filePath(QStringLiteral("long.mp4"));
    auto movieView = sheet(request(ExportFormat::video(), movie, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieView->exportManager().progress() > 0.0f; }, 60000));
    QTest::mouseClick(movieView->findChild<QPushButton*>(QStringLiteral("export-progress-cancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*movieView); }, 60000));
    EXPECT_EQ(movieView->exportResult()->error(), ExportProgressView::cancelledError());
    // Hidden files are listed too, so a temporary file with a leading dot would also show up. The
    // tests for a cancelled movie expect an entirely empty list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(RealExport, AnAssetWithoutPictureEndsWithCode2) {
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.m4a"), 0.5);
    // The tone is passed as the asset to export, not as an audio layer: it opens as media but has
    // no video track to take frames from.
    auto view = sheet(request(ExportFormat::video(), dir.filePath(QStringLiteral("x.mp4")), 3), tone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    EXPECT_EQ(view->exportResult()->error(), ExportProgressView::noVideoTracksError());
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export-close")), Qt::LeftButton);
    // Counted after Close has been clicked: the failure has to reach the callback exactly once.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].error().code, 2);
}

TEST_F(RealExport, TheDialogExportsAMovieAndStaysOpen) {
    ExportModal::Inputs inputs;
    inputs.canvasWidth = 320;
    inputs.canvasHeight = 240;
    inputs.timelineLength = 5.0;
    inputs.getAnimationController = [this] { return &controller; };
    inputs.getCanvasElements = [] { return std::optional<std::vector<CanvasElement>>(design()); };
    ExportModal modal(std::move(inputs), &services);
    modal.show();
    auto* frames = modal.findChild<QLineEdit*>(QStringLiteral("frames-field"));
    auto* fps = modal.findChild<QLineEdit*>(QStringLiteral("framerate-field"));
    // Selecting the old text first makes the typed digits replace it; otherwise they would be
    // added to the value already in the field.
    frames->selectAll();
    QTest::keyClicks(frames, QStringLiteral("5"));
    fps->selectAll();
    QTest::keyClicks(fps, QStringLiteral("30"));
    const QString output = dir.filePath(QStringLiteral("dialog.mp4"));
    // Just one answer is queued, so a second save panel would find the queue empty and fail the
    // test.
    services.saveAnswers = {{true, output}};
    auto* start = modal.findChild<QPushButton*>(QStringLiteral("export-modal-start-button"));
    ASSERT_TRUE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(modal.exportConfiguration());
    EXPECT_FALSE(start->isEnabled()); // one export at a time
    ExportProgressView* view = modal.progressView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export-done")), Qt::LeftButton);
    // Closing the finished view may take further turns of the event loop, so the test waits for
    // the configuration to be cleared and does not touch the view again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modal.exportConfiguration(); }, 3000));
    EXPECT_TRUE(modal.isVisible());
    EXPECT_TRUE(start->isEnabled());
    // The typed frame count decides: the 5 s timeline at 30 frames per second would have given 150
    // frames.
    EXPECT_EQ(countVideoFrames(output), 5);
}

TEST_F(RealExport, SocialMediaSheetWritesThePlatformsFileName) {
    const QString clip = makeClip(dir.path(), QStringLiteral("source.mp4"), 0.3);
    // An earlier export of the same name is replaced by the new movie, under that name.
    const QString target = dir.filePath(QStringLiteral("export_instagram_square.mp4"));
    {
        // The inner block destroys the QFile, which flushes and closes it before the export has to
        // replace that file.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier export");
    }
    // The sheet takes its folder from here. No panel answers are queued, so asking the user for a
    // place would fail the test.
    services.documents = dir.path();
    int closed = 0;
    ExportOptionsSheet sheet(
        clip, QStringLiteral("Demo"), [&] { ++closed; }, services);
    sheet.show();
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("export-start-button")), Qt::LeftButton);
    ASSERT_TRUE(sheet.exportConfig());
    // No platform or ratio was picked, so this is the preset of the initial choice, Instagram
    // square.
    EXPECT_EQ(sheet.exportConfig()->bitrate, 5000000);
    EXPECT_EQ(sheet.exportConfig()->outputURL.toLocalFile(), target);
    ExportProgressView* view = sheet.progressView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->objectName(), "export-progress-view");
    QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->text(QAccessible::Name), "Export Progress");
    EXPECT_EQ(progress->text(QAccessible::Description), "Shows the current export progress and status");
    // The sheet's own Cancel button has to give way while the progress view is in charge.
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("export-cancel-button"))->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
        << view->exportResult()->error().message.toStdString();
    EXPECT_EQ(view->exportResult()->value().toLocalFile(), target);
    // The asset exporter keeps the source's size (it does not scale to the preset yet).
    const QJsonObject video = probeMovie(target).value(QStringLiteral("video")).toObject();
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    // The source lasts 0.3 s, which is 9 frames at 30 per second.
    EXPECT_EQ(countVideoFrames(target), 9);
    // The filter skips source.mp4 but would catch a second, numbered export beside the replaced
    // one.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("export_*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("export_instagram_square.mp4")});
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("export-done")), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

TEST_F(RealExport, SocialMediaSheetRefusesAnAssetWithoutPicture) {
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.m4a"), 0.5);
    services.documents = dir.path();
    ExportOptionsSheet sheet(tone, QStringLiteral("Demo"), {}, services);
    sheet.show();
    sheet.startExport();
    ExportProgressView* view = sheet.progressView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    EXPECT_EQ(view->state(), ExportProgressView::State::failed);
    EXPECT_EQ(view->exportResult()->error(), ExportProgressView::noVideoTracksError());
    EXPECT_EQ(view->exportResult()->error().code, 2);
    // The refusal must not leave an empty or partial movie under the target name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("export_instagram_square.mp4"))));
}

// "Overwrite" on a folder holding an earlier sequence: the alert says its frames go, and
// after the export the folder holds this export's frames and the user's other files.
TEST_F(RealExport, OverwriteLeavesOnlyTheNewSequenceBesideTheOtherFiles) {
    const QDir parent(dir.path());
    ASSERT_TRUE(parent.mkdir(QStringLiteral("image_sequence")));
    const QString folder = parent.filePath(QStringLiteral("image_sequence"));
    // Each name covers one case: frame_0001.png is rewritten by a 3-frame export, frame_0009.png
    // lies beyond its range and would linger if files were merely overwritten, and the JPEG and
    // the text file belong to no PNG sequence.
    for (const char* name : {"notes.txt", "frame_0001.png", "frame_0009.png", "frame_0000.jpeg"}) {
        QFile file(QDir(folder).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ExportSettings settings =
        ExportSettings::initial(320, 240, std::nullopt, ExportFormat::imageSequence(ImageFormat::png));
    settings.numberOfFrames = QStringLiteral("3");
    settings.frameRate = QStringLiteral("30");
    // The panel answers with the parent folder; the destination becomes the image_sequence folder
    // inside it, which already exists and so triggers the alert.
    services.folderAnswers = {{true, dir.path()}};
    services.alertAnswers = {0}; // "Overwrite"
    const auto request = chooseExportDestination(settings, services);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->outputURL.toLocalFile(), folder);
    ASSERT_EQ(services.alerts.size(), 1u);
    // Only the two PNG frames count; frame_0000.jpeg matches the numbering but not the chosen
    // format.
    EXPECT_TRUE(services.alerts[0].informativeText.contains(
        "holds 2 frames of an earlier export (frame_0001.png to frame_0009.png). Overwrite removes them"))
        << services.alerts[0].informativeText.toStdString();
    auto view = sheet(*request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(*view); }, 60000));
    ASSERT_EQ(view->state(), ExportProgressView::State::succeeded)
        << view->exportResult()->error().message.toStdString();
    // Folders and hidden entries are included, so a leftover working directory would break the
    // comparison as well.
    const QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(files, (QStringList{"frame_0000.jpeg", "frame_0000.png", "frame_0001.png", "frame_0002.png",
                                  "notes.txt"}));
    // The old file held just the text "old", which loads as a null image of size 0x0, so a full
    // size proves that the frame was written anew.
    EXPECT_EQ(QImage(QDir(folder).filePath(QStringLiteral("frame_0001.png"))).size(), QSize(320, 240));
}
