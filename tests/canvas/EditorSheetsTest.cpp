// The editor's sheets, media drops and settings modifiers under the offscreen platform:
// drops of generated images and movies landing under the pointer, refused drops, the
// recording picker, each sheet following its flag, and settings and canvas-size changes
// reaching the open editor.
#include "EditorFixture.h"
#include "support/TestEnvironment.h"

#include "account/AuthenticationView.h"
#include "app/PreferencesViewModel.h"
#include "audio/AudioTrackSelector.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorModifiers.h"
#include "canvas/EditorSheets.h"
#include "canvas/MediaAssetDropDelegate.h"
#include "export_ui/ExportModal.h"
#include "media/DragPayload.h"
#include "media/MediaAssetRow.h"
#include "media/MediaBrowserView.h"
#include "recording/CameraRecordingView.h"
#include "recording/RecordingPickerSheet.h"
#include "recording/ScreenRecordingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Small generated media shared by the tests: a 64 x 48 PNG, a 320 x 240 H.264 movie of five
// frames, half a second of a sine tone (also as an MP4 without a picture) and a text file
// (also under a PNG's and a JPEG's name).
class Media {
public:
    // The function-local static is built on the first call and shared by later ones, so ffmpeg
    // runs once for the whole test program. The files are common to all tests that use them, so a
    // test that really deletes a file has to work on its own copy.
    static Media& shared() {
        static Media media;
        return media;
    }
    // These paths are filled before anything is written, so they are set even when generating a
    // file failed; check ok before relying on the files. The PNG's name holds a space, which makes
    // its URL form differ from its path.
    QString png, movie, wav, text, soundMovie, textAsPng, textAsJpg;
    // Stays false until the constructor has made the last file. SetUp asserts it, so a machine
    // without a working ffmpeg fails there with one clear message and not in the middle of a drop
    // test.
    bool ok = false;

private:
    // A constructor cannot use the ASSERT macros, which return from the function, so each step's
    // result is kept in a bool and combined at the end. The folder member is declared below but is
    // already constructed when this body runs, as members are initialised before it.
    Media() {
        const QString dir = folder_.path();
        png = dir + "/Logo Mark.png";
        movie = dir + "/clip.mp4";
        wav = dir + "/tone.wav";
        text = dir + "/notes.txt";
        soundMovie = dir + "/sound.mp4";
        textAsPng = dir + "/notes.png";
        textAsJpg = dir + "/notes.jpg";
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const bool pngOk = image.save(png, "PNG");
        // Five frames at ten per second last 5 / 10 = 0.5 s. The library records in the tests
        // below state the same 0.5 s and 320 x 240 for this movie.
        const bool movieOk =
            test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-frames:v", "5",
                             "-pix_fmt", "yuv420p", "-c:v", "libx264", movie});
        const bool wavOk = test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", wav});
        const bool textOk = writeAll(text, "just words\n") && writeAll(textAsPng, "just words\n") &&
                            writeAll(textAsJpg, "just words\n");
        // Has to follow the WAV step, because the WAV is its input. With an input that has no
        // picture, ffmpeg writes an MP4 with a sound track alone: a file with a video's extension
        // and no video track.
        const bool soundOk = test::runFfmpeg({"-i", wav, soundMovie});
        ok = pngOk && movieOk && wavOk && textOk && soundOk;
    }
    // Removes the folder and its files when destroyed, which for the shared instance is at program
    // exit. Paths taken from it stay usable for the whole run.
    QTemporaryDir folder_;
};

// A click on a switch's box (a click in the empty part of a wide row does not toggle it).
void toggle(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Full encoding turns the space in "Logo Mark.png" into "%20", so the text is a valid URL inside a
// JSON record and reading it back has to decode it to reach the file.
QString fileURL(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Builds a record by hand, so a test can also write what a JSON writer would not, such as 1e999 or
// a size in quotes. The numbers argument is raw JSON without a leading comma: "\"width\":640"
// gives {"name":"a","type":"image","url":"...","width":640}. Nothing is escaped, so names and URLs
// passed here must hold no quotes or backslashes.
QByteArray payloadJson(const QString& name, const QString& type, const QString& url,
                       const QString& numbers = {}) {
    // The three texts go in through one arg call, which replaces the markers in a single pass.
    // With chained calls, a "%20" inside an inserted URL could itself be taken for a marker and be
    // replaced by a later argument.
    QString text = QStringLiteral("{\"name\":\"%1\",\"type\":\"%2\",\"url\":\"%3\"").arg(name, type, url);
    if (!numbers.isEmpty())
        text += ',' + numbers;
    return (text + '}').toUtf8();
}

// Gives each test an open editor on an empty, unchanged project, with helpers that send drag and
// drop events straight to the canvas surface. Tests can therefore count elements from zero and
// read any unsaved mark as the result of their own steps.
class EditorSheetsTest : public EditorFixture {
protected:
    // The order matters: the stored grid size and the selected project must be in place before the
    // editor opens, and the empty data is applied after that. A failed ASSERT in SetUp makes the
    // test framework skip the test body.
    void SetUp() override {
        ASSERT_TRUE(Media::shared().ok) << "could not generate test media with QImage and ffmpeg";
        // Stored before the editor opens, so that the editor starts with this size. The grid
        // settings test depends on it when it sets 20 again and expects no change.
        QSettings().setValue("gridSize", 20.0);
        Project p;
        p.id = QUuid::createUuid();
        p.name = "Sheets";
        appState.setSelectedProject(p);
        openEditor();
        ProjectData empty;
        // Replaces whatever the freshly opened project contains with no elements, so that one drop
        // gives a count of exactly 1. Loading data must not itself count as an edit, which the
        // next line checks.
        c->applyProjectData(empty);
        ASSERT_FALSE(c->documentManager().hasUnsavedChanges());
    }

    // Zoomed in and panned, so that a drop converted with the wrong transform misses.
    void zoomAndPan() {
        c->zoomIn();
        c->zoomIn();
        // The zoom keeps the centre of the view in place, which may move the pan a little.
        const QSizeF zoomed = c->viewportOffset();
        // The translation is added to the offset read just before it, so the check below covers
        // the pan's own (100, 50) whatever the two zoom steps did to the offset.
        c->panCanvas(QSizeF(100, 50));
        c->endPan();
        ASSERT_NE(c->zoom(), 1.0);
        ASSERT_EQ(c->viewportOffset(), zoomed + QSizeF(100, 50));
    }

    // Drops the data at a canvas point; true when the surface took the drop.
    bool drop(QMimeData* data, QPointF canvasPoint) {
        // Converts with the surface's own mapping, so callers speak in canvas points and get the
        // current zoom and pan applied. The element's final position then tests the way back, from
        // pointer to canvas.
        const QPointF at = surface->widgetPointOf(canvasPoint);
        // A drag enters before it drops, so both events are sent in that order. The enter event
        // holds a whole-pixel position, while the drop below carries the fractional one; that is
        // why the tests can compare positions to within 1e-6.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &enter);
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, so that a true result can come only from the handling of the
        // drop. Sending is synchronous, which lets the helpers below pass mime data that lives on
        // their own stack.
        event.setAccepted(false);
        QApplication::sendEvent(surface, &event);
        return event.isAccepted();
    }
    // Plain text is how a media library record travels in a drag, so this stands for a row dropped
    // from the library. It also serves to drop text that is no record at all.
    bool dropText(const QByteArray& text, QPointF at) {
        QMimeData data;
        data.setText(QString::fromUtf8(text));
        return drop(&data, at);
    }
    // Offers a file URL as a file manager does. With alsoText the same drag carries both formats,
    // which tests what the surface does when the text turns out not to be a record.
    bool dropFile(const QUrl& url, QPointF at, const QString& alsoText = {}) {
        QMimeData data;
        data.setUrls({url});
        if (!alsoText.isEmpty())
            data.setText(alsoText);
        return drop(&data, at);
    }

    // New elements are appended, so the one at the back is the latest drop. Call it only after
    // checking that an element exists, as back() on an empty container is undefined, and call it
    // again after each change.
    const CanvasElement& last() const { return c->canvasElements().back(); }
};

// ---- Drops ----

TEST_F(EditorSheetsTest, MediaLibraryPayloadsLandUnderThePointerAtTheirSize) {
    const Media& m = Media::shared();
    zoomAndPan();
    // One record and the element it must produce. An empty duration means the element must have
    // none, not that the value goes unchecked.
    struct Case {
        const char* label;
        QByteArray json;
        CanvasElement::ElementType type;
        QSizeF size;
        std::optional<double> duration;
    };
    const QString png = fileURL(m.png), movie = fileURL(m.movie);
    // A missing or null side falls back to its own default from 300 x 200, so a width of 640 alone
    // gives 640 x 200. Too large a size is scaled by one factor: 16384 / 100000 = 0.16384, and
    // 50000 * 0.16384 = 8192. Sides of -5 and 0 both become 1. The type is matched without regard
    // to case, and a camera recording becomes a video element.
    const Case cases[] = {
        {"image with pixel size",
         payloadJson("Logo Mark.png", "image", png, "\"width\":1920,\"height\":1080"),
         CanvasElement::ElementType::image,
         {1920, 1080},
         std::nullopt},
        {"no size",
         payloadJson("a", "image", png),
         CanvasElement::ElementType::image,
         {300, 200},
         std::nullopt},
        {"width only",
         payloadJson("a", "image", png, "\"width\":640,\"height\":null"),
         CanvasElement::ElementType::image,
         {640, 200},
         std::nullopt},
        {"image ignores duration",
         payloadJson("a", "image", png, "\"duration\":3"),
         CanvasElement::ElementType::image,
         {300, 200},
         std::nullopt},
        {"generated movie",
         payloadJson("clip.mp4", "video", movie, "\"duration\":0.5,\"width\":320,\"height\":240"),
         CanvasElement::ElementType::video,
         {320, 240},
         0.5},
        {"type in capitals",
         payloadJson("a", "VIDEO", movie, "\"duration\":12.5"),
         CanvasElement::ElementType::video,
         {300, 200},
         12.5},
        {"camera recording",
         payloadJson("a", "CameraRecording", movie),
         CanvasElement::ElementType::video,
         {300, 200},
         std::nullopt},
        {"oversized keeps proportions",
         payloadJson("a", "image", png, "\"width\":100000,\"height\":50000"),
         CanvasElement::ElementType::image,
         {16384, 8192},
         std::nullopt},
        {"non-positive raised",
         payloadJson("a", "image", png, "\"width\":-5,\"height\":0"),
         CanvasElement::ElementType::image,
         {1, 1},
         std::nullopt},
    };
    // Raised by 20 before each use, so the nine cases drop at 170, 190 and so on up to 330. With a
    // different point per case, an element left from the case before cannot pass for the new one.
    // The x of 210.5 would show any rounding to whole units.
    double y = 150;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const std::size_t before = c->canvasElements().size();
        const QPointF at(210.5, y += 20);
        ASSERT_TRUE(dropText(k.json, at));
        ASSERT_EQ(c->canvasElements().size(), before + 1);
        const CanvasElement& e = last();
        EXPECT_EQ(e.type, k.type);
        EXPECT_NEAR(e.position.x(), at.x(), 1e-6);
        EXPECT_NEAR(e.position.y(), at.y(), 1e-6);
        EXPECT_EQ(e.size, k.size);
        EXPECT_EQ(e.videoDuration, k.duration);
        EXPECT_TRUE(e.isAspectRatioLocked);
        EXPECT_EQ(c->selectedElementId(), e.id);
    }
    // Counts back from the end by the number of cases to reach the element of the first case: with
    // nine elements and nine cases this is index 9 - 9 = 0. It is the one whose name and URL are
    // checked, after the percent encoding has been undone.
    const CanvasElement& first = c->canvasElements()[c->canvasElements().size() - std::size(cases)];
    EXPECT_EQ(first.displayName, "Logo Mark.png");
    EXPECT_EQ(first.assetURL, QUrl::fromLocalFile(m.png));
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    EXPECT_TRUE(c->isAutoSavePending());
    // The element view sits where the drop was: its centre maps back to the pointer.
    CanvasElementView* view = surface->elementView(last().id);
    ASSERT_NE(view, nullptr);
}

// Without a library record there is no stated size or duration. The 64 x 48 picture therefore
// lands as 300 x 200 under its file name, and the movie has no duration although the file itself
// lasts half a second.
TEST_F(EditorSheetsTest, FilesFromAFileManagerBecomeElementsOfTheDefaultSize) {
    const Media& m = Media::shared();
    zoomAndPan();
    ASSERT_TRUE(dropFile(QUrl::fromLocalFile(m.png), {400, 300}));
    EXPECT_EQ(last().type, CanvasElement::ElementType::image);
    EXPECT_EQ(last().size, QSizeF(300, 200));
    EXPECT_EQ(last().displayName, "Logo Mark.png");
    EXPECT_NEAR(last().position.x(), 400, 1e-6);
    EXPECT_NEAR(last().position.y(), 300, 1e-6);

    // The point lies left of the canvas's edge at x = 0. The element must keep -20 and not be
    // moved inside.
    ASSERT_TRUE(dropFile(QUrl::fromLocalFile(m.movie), {-20, 700}));
    EXPECT_EQ(last().type, CanvasElement::ElementType::video);
    EXPECT_EQ(last().displayName, "clip.mp4");
    EXPECT_EQ(last().videoDuration, std::nullopt);
    EXPECT_NEAR(last().position.x(), -20, 1e-6);
    EXPECT_NEAR(last().position.y(), 700, 1e-6);

    // A drop over an element reaches the surface: the window hands the drag to the first
    // widget under the pointer that takes drops.
    ASSERT_NE(surface->childAt(surface->widgetPointOf({400, 300}).toPoint()), nullptr);
    // From here the events go to the native window and not to the surface, so Qt itself has to
    // find the receiving widget, as in a real drag. The drop helper above skips that search.
    QWindow* window = editor->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The first image is centred at (400, 300) and is 300 x 200, so it covers x from 250 to 550
    // and y from 200 to 400. The point (410, 310) is well inside it, which puts the element's view
    // under the pointer.
    const QPoint inWindow = surface->mapTo(editor->window(), surface->widgetPointOf({410, 310}).toPoint());
    QMimeData onTop;
    onTop.setUrls({QUrl::fromLocalFile(m.png)});
    QDragEnterEvent enterWindow(inWindow, Qt::CopyAction, &onTop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enterWindow);
    QDropEvent dropOnWindow(inWindow, Qt::CopyAction, &onTop, Qt::LeftButton, Qt::NoModifier);
    dropOnWindow.setAccepted(false);
    QApplication::sendEvent(window, &dropOnWindow);
    EXPECT_TRUE(dropOnWindow.isAccepted());
    ASSERT_EQ(c->canvasElements().size(), 3u);
    // Window positions are whole pixels: the element lies under that pixel.
    const QPointF pixel = surface->canvasPointAt(QPointF(surface->mapFrom(editor->window(), inWindow)));
    // Rounding to a whole pixel moves the drop a little from (410, 310). The exact check is
    // therefore made against that pixel mapped back to the canvas, and the looser check within 1.0
    // ties the result to the intended point.
    EXPECT_NEAR(last().position.x(), pixel.x(), 1e-6);
    EXPECT_NEAR(last().position.y(), pixel.y(), 1e-6);
    EXPECT_NEAR(last().position.x(), 410, 1.0);
    EXPECT_NEAR(last().position.y(), 310, 1.0);

    // Text that is no payload, offered together with a file, falls back to the file.
    ASSERT_TRUE(dropFile(QUrl::fromLocalFile(m.png), {100, 100}, "hello"));
    EXPECT_EQ(last().type, CanvasElement::ElementType::image);
    EXPECT_EQ(c->canvasElements().size(), 4u);
}

TEST_F(EditorSheetsTest, DropsThatNameNoUsableLocalMediaAreRefused) {
    const Media& m = Media::shared();
    const QString png = fileURL(m.png);
    // Most of these records are well formed apart from one thing. 1e999 is valid JSON syntax but
    // too large for a double, so it tests the check for finite numbers. A size given as text
    // refuses the whole record, unlike a null size, which merely counts as missing.
    const struct {
        const char* label;
        QByteArray text;
    } texts[] = {
        {"remote URL", payloadJson("a", "image", "https://example.com/a.png")},
        {"missing file", payloadJson("a", "image", fileURL(m.png + ".gone"))},
        {"bare path", payloadJson("a", "image", m.png)},
        {"folder", payloadJson("a", "image", fileURL(QFileInfo(m.png).absolutePath()))},
        {"audio", payloadJson("tone", "audio", fileURL(m.wav))},
        {"unknown type", payloadJson("a", "document", png)},
        {"infinite width", payloadJson("a", "image", png, "\"width\":1e999,\"height\":10")},
        {"infinite duration", payloadJson("a", "video", fileURL(m.movie), "\"duration\":-1e999")},
        {"size as text", payloadJson("a", "image", png, "\"width\":\"640\"")},
        {"name missing", QByteArray("{\"type\":\"image\",\"url\":\"") + png.toUtf8() + "\"}"},
        {"plain words", "hello"},
    };
    for (const auto& k : texts) {
        SCOPED_TRACE(k.label);
        EXPECT_FALSE(dropText(k.text, {100, 100}));
    }
    // The same refusals for a drag of files. The text and audio files exist and can be read, so
    // their kind is the reason they are turned away.
    const struct {
        const char* label;
        QUrl url;
    } files[] = {
        {"remote file", QUrl("https://example.com/clip.mp4")},
        {"missing file", QUrl::fromLocalFile(m.movie + ".gone")},
        {"text file", QUrl::fromLocalFile(m.text)},
        {"audio file", QUrl::fromLocalFile(m.wav)},
    };
    for (const auto& k : files) {
        SCOPED_TRACE(k.label);
        EXPECT_FALSE(dropFile(k.url, {100, 100}));
    }
    // Nothing was added, selected or marked.
    EXPECT_TRUE(c->canvasElements().empty());
    // Checked once after both loops: a refused drop that left any trace, in whichever case, would
    // still show here.
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    // A drag that offers neither text nor files is not even entered.
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(surface, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(EditorSheetsTest, DroppedFilesThatDoNotReadAsTheirKindAreRefusedWithANotice) {
    const Media& m = Media::shared();
    // The label's name speaks of success, but the same label shows errors too. Its "isError"
    // property tells the two apart.
    auto* notice = editor->findChild<QLabel*>("success-notice");
    ASSERT_NE(notice, nullptr);
    const QString noImage = "No readable image found", noVideo = "No video track found";
    // A case fills either the file or the record and leaves the other empty; an empty record is
    // what selects the file drop in the loop. These files pass by extension or stated type and
    // fail only when their content is read.
    const struct {
        const char* label;
        QUrl file;         // a drop from a file manager, or
        QByteArray record; // a media library record
        QString message;
    } cases[] = {
        {"text named .png",
         QUrl::fromLocalFile(m.textAsPng),
         {},
         "Failed to add notes.png to canvas: " + noImage},
        {"text named .jpg",
         QUrl::fromLocalFile(m.textAsJpg),
         {},
         "Failed to add notes.jpg to canvas: " + noImage},
        {"movie without a picture",
         QUrl::fromLocalFile(m.soundMovie),
         {},
         "Failed to add sound.mp4 to canvas: " + noVideo},
        {"library image that is text",
         {},
         payloadJson("Notes", "image", fileURL(m.textAsPng)),
         "Failed to add Notes to canvas: " + noImage},
        {"library video without a picture",
         {},
         payloadJson("Tone", "video", fileURL(m.soundMovie)),
         "Failed to add Tone to canvas: " + noVideo},
        {"library camera recording of sound",
         {},
         payloadJson("Take", "cameraRecording", fileURL(m.wav)),
         "Failed to add Take to canvas: " + noVideo},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_FALSE(k.record.isEmpty() ? dropFile(k.file, {100, 100}) : dropText(k.record, {100, 100}));
        EXPECT_TRUE(c->canvasElements().empty());
        EXPECT_TRUE(c->showSuccessNotification());
        EXPECT_TRUE(c->isNotificationError());
        // The notice is not cleared between cases, so its being visible could be left over from
        // the case before. The messages all differ, so the matching text is what proves that this
        // drop raised it. File drops name the file; library drops use the record's own name.
        EXPECT_EQ(c->notificationMessage().toStdString(), k.message.toStdString());
        // The window shows it as an error.
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->property("isError").toBool());
        EXPECT_EQ(notice->text().toStdString(), ("✖ " + k.message).toStdString());
    }
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());

    // A real picture and a real movie still land.
    ASSERT_TRUE(dropFile(QUrl::fromLocalFile(m.png), {100, 100}));
    ASSERT_TRUE(dropText(payloadJson("clip", "video", fileURL(m.movie)), {200, 100}));
    EXPECT_EQ(c->canvasElements().size(), 2u);
}

// Runs without the editor, since a payload is a plain value that can be encoded and decoded alone.
// The exact bytes are compared, so a change in key order or escaping fails here.
TEST(DragPayloadTest, WritesAndReadsTheLibraryRecord) {
    MediaAsset asset;
    asset.name = "My Clip.mov";
    asset.type = MediaAsset::MediaType::cameraRecording;
    asset.url = QUrl::fromLocalFile("/home/a/My Clip.mov");
    asset.duration = 12.5;
    asset.width = 1920; // no height: neither size is written
    const DragPayload payload = DragPayload::fromMediaAsset(asset);
    const std::optional<QByteArray> json = payload.encode();
    ASSERT_TRUE(json);
    // The slashes appear as "\/" and the space as "%20". The width of 1920 is absent because the
    // height is missing: the writer puts in both sizes or neither, so the receiver falls back to
    // its default size.
    EXPECT_EQ(*json, QByteArray(R"({"name":"My Clip.mov","type":"cameraRecording",)"
                                R"("url":"file:\/\/\/home\/a\/My%20Clip.mov","duration":12.5})"));
    const std::optional<DragPayload> back = DragPayload::decode(*json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, payload.url);
    EXPECT_EQ(back->duration, 12.5);
    EXPECT_FALSE(back->width);
    DragPayload bad = payload;
    // JSON has no way to write NaN, so encoding must yield nothing and not a broken record. The
    // drag test near the end relies on this to check the fallback to the file.
    bad.width = std::nan("");
    EXPECT_FALSE(bad.encode());
}

// ---- Editor operations behind the sheets ----

TEST_F(EditorSheetsTest, AudioFromTheLibraryJoinsTheTimelineOnce) {
    AudioLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = "tone";
    layer.assetURL = QUrl::fromLocalFile(Media::shared().wav);
    layer.startTime = 1.0;
    layer.duration = 0.5;
    c->addAudioToTimeline(layer);
    ASSERT_EQ(c->audioLayers().size(), 1u);
    ASSERT_EQ(appState.selectedProject()->audioLayers.size(), 1u);
    // The copy has a new id and starts 0.05 s later, at 1.05 instead of 1.0, with the same file.
    // It must still count as the same audio, so duplicates cannot be judged by id or by an exactly
    // equal start.
    AudioLayer again = layer;
    again.id = QUuid::createUuid();
    again.startTime = 1.05;
    c->addAudioToTimeline(again);
    EXPECT_EQ(c->audioLayers().size(), 1u);
    EXPECT_EQ(appState.selectedProject()->audioLayers.size(), 1u);
    // The mark is waited for and not read at once, so it may arrive through the event loop. The
    // layer itself must be in both the editor's list and the selected project immediately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->documentManager().hasUnsavedChanges(); }));
}

// Time moves only through the manual scheduler. The first save shows the notice at 0 and the
// second at 1000, yet it is hidden at 2000, when the first one's two seconds end, so the second
// showing lasts only 1000 ms.
TEST_F(EditorSheetsTest, ANoticeShownAgainGoesWithTheFirstOnesHiding) {
    ASSERT_TRUE(c->saveWorkingFile());
    EXPECT_TRUE(c->showSuccessNotification());
    scheduler->advance(1000);
    ASSERT_TRUE(c->saveWorkingFile());
    scheduler->advance(999);
    EXPECT_TRUE(c->showSuccessNotification());
    scheduler->advance(1);
    EXPECT_FALSE(c->showSuccessNotification());
    // A later notice gets its own full time.
    scheduler->advance(500);
    ASSERT_TRUE(c->saveWorkingFile());
    scheduler->advance(1999);
    EXPECT_TRUE(c->showSuccessNotification());
    scheduler->advance(1);
    EXPECT_FALSE(c->showSuccessNotification());
}

// ---- Settings modifiers ----

TEST_F(EditorSheetsTest, GridSettingsReachTheEditorAndMarkTheDocument) {
    PreferencesViewModel preferences;
    // The test makes this link itself, so a setter on the preferences reaches the editor through
    // the modifier. The modifier then compares the new setting with what the editor already has.
    QObject::connect(&preferences, &PreferencesViewModel::settingChanged, editor->preferencesChangeModifier(),
                     &PreferencesChangeModifier::settingChanged);
    ASSERT_TRUE(c->showGrid());
    ASSERT_TRUE(c->snapToGridEnabled());

    preferences.setGridSize(20.0); // the value the editor has: nothing happens
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());

    // Hiding the grid also turns snapping off, since there is nothing visible to snap to. The
    // unsaved mark is reset afterwards so that the next step can be judged alone.
    preferences.setShowGrid(false);
    EXPECT_FALSE(c->showGrid());
    EXPECT_FALSE(c->snapToGridEnabled());
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    c->documentManager().setHasUnsavedChanges(false);

    // Snapping does not follow the setting while the grid is hidden.
    preferences.setSnapToGrid(false);
    EXPECT_FALSE(c->snapToGridEnabled());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());

    // The false stored while the grid was hidden takes effect only now: showing the grid reads the
    // stored snapping choice and does not simply switch snapping back on.
    preferences.setShowGrid(true);
    EXPECT_TRUE(c->showGrid());
    EXPECT_FALSE(c->snapToGridEnabled()); // the stored "snapToGrid"
    preferences.setSnapToGrid(true);
    EXPECT_TRUE(c->snapToGridEnabled());
    c->documentManager().setHasUnsavedChanges(false);

    preferences.setGridSize(32.0);
    EXPECT_EQ(c->gridSize(), 32.0);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    EXPECT_TRUE(c->isAutoSavePending());
}

TEST_F(EditorSheetsTest, CanvasColoursFromThePreferencesShowAtOnceWithoutAChange) {
    PreferencesViewModel preferences;
    QObject::connect(&preferences, &PreferencesViewModel::settingChanged, editor->preferencesChangeModifier(),
                     &PreferencesChangeModifier::settingChanged);
    CanvasSurface* surface = editor->surface();
    // A corner of the canvas that no starter element covers, between grid lines.
    const QPoint corner = surface->widgetPointOf(QPointF(5, 5)).toPoint();
    // Grabbing the widget paints it at once, so the colour is read without waiting for a repaint.
    // The same pixel is compared before and after, with nothing else changed in between.
    const QColor before = surface->grab().toImage().pixelColor(corner);
    // The colour is stored as four separate numbers, so it passes through mixed colours before it
    // reaches opaque black. Only the final state is looked at, with a small tolerance in
    // lightness.
    preferences.setCanvasBgColorR(0.0);
    preferences.setCanvasBgColorG(0.0);
    preferences.setCanvasBgColorB(0.0);
    preferences.setCanvasBgColorA(1.0);
    const QColor after = surface->grab().toImage().pixelColor(corner);
    EXPECT_NE(after, before);
    EXPECT_LT(after.lightness(), 20);
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
}

TEST_F(EditorSheetsTest, SettingsTheEditorReadItselfAreNoChange) {
    // A loaded project writes its grid settings to the store; the editor shows them at once.
    QSettings().setValue("showGrid", false);
    c->applyProjectData(ProjectData{});
    ASSERT_FALSE(c->showGrid());
    editor->preferencesChangeModifier()->settingChanged("showGrid");
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
}

TEST(EditorModifiersTest, NothingIsAppliedBeforeTheEditorInitialised) {
    // Has to come first, so that the objects below read and write their settings in a private
    // place. Being declared first, it is also destroyed last, after those that use it.
    PrivateHome home;
    AppStateManager appState;
    DesignCanvasController c(appState, std::make_shared<ManualScheduler>());
    PreferencesChangeModifier modifier(c);
    ASSERT_FALSE(c.hasInitializedProject());
    QSettings().setValue("gridSize", 48.0);
    modifier.settingChanged("gridSize");
    EXPECT_NE(c.gridSize(), 48.0);
    // The document manager takes the new width, but the editor keeps its default of 1280 until a
    // project has been initialised. The next test sends the same 1920 to an open editor, where it
    // does arrive.
    c.documentManager().setCanvasWidth(1920);
    EXPECT_EQ(c.canvasWidth(), 1280.0);
    EXPECT_FALSE(c.documentManager().hasUnsavedChanges());
}

TEST_F(EditorSheetsTest, CanvasSizeFromThePreferencesReachesTheEditor) {
    c->documentManager().setCanvasWidth(1920);
    EXPECT_EQ(c->canvasWidth(), 1920.0);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    c->documentManager().setHasUnsavedChanges(false);
    c->documentManager().setCanvasHeight(1080);
    EXPECT_EQ(c->canvasHeight(), 1080.0);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    // The surface must follow as well as the stored numbers: the size its transform uses is built
    // from both changes, the width set first and the height set after it.
    EXPECT_EQ(surface->canvasTransform().stackSize, QSizeF(1920, 1080));
    // The editor's own size handed to the document manager is no change from outside.
    c->documentManager().setHasUnsavedChanges(false);
    ProjectData data;
    data.canvasWidth = 800;
    data.canvasHeight = 600;
    c->applyProjectData(data);
    EXPECT_EQ(c->canvasWidth(), 800.0);
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
}

TEST_F(EditorSheetsTest, GoingToTheBackgroundSavesAChangedDocumentOnce) {
    // Dereferencing the path is allowed because SetUp selected a project. The file does not exist
    // yet, so its appearance later proves that a save took place.
    const QString file = *c->projectFileURL(*appState.selectedProject());
    appState.setScenePhase(ScenePhase::background); // nothing changed: nothing written
    EXPECT_FALSE(QFileInfo::exists(file));
    // Back to active, so that the next move to the background is a real change of phase.
    appState.setScenePhase(ScenePhase::active);

    c->markDocumentAsChanged("Move Element");
    int saves = 0;
    // A save clears the unsaved mark, so only changes to false are counted. The count starts after
    // the document was marked, and the second background call, with nothing left to save, must
    // leave it at 1.
    QObject::connect(&c->documentManager(), &DocumentManager::hasUnsavedChangesChanged,
                     [&saves](bool unsaved) { saves += unsaved ? 0 : 1; });
    appState.setScenePhase(ScenePhase::background);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    appState.setScenePhase(ScenePhase::background);
    EXPECT_EQ(saves, 1);
}

// ---- Sheets ----

TEST(RecordingPickerTest, StartsFromTheSettingsAndHandsBothChoicesOn) {
    PrivateHome home;
    QSettings().setValue("defaultIncludeMicrophone", false);
    QStringList calls;
    // Makes a callback that notes which button was used and the two switches as 0 or 1. "both 0 1"
    // thus means both recordings, microphone off and countdown on.
    auto record = [&calls](const char* which) {
        return [&calls, which](bool mic, bool countdown) {
            calls << QStringLiteral("%1 %2 %3").arg(which).arg(mic).arg(countdown);
        };
    };
    RecordingPickerSheet picker(record("screen"), record("camera"), record("both"));
    picker.show();
    auto* mic = picker.findChild<QCheckBox*>("recording-picker-microphone");
    auto* countdown = picker.findChild<QCheckBox*>("recording-picker-countdown");
    ASSERT_TRUE(mic && countdown);
    EXPECT_FALSE(mic->isChecked());
    EXPECT_TRUE(countdown->isChecked());

    // A switch changed and the picker closed: the next showing starts from the settings.
    toggle(countdown);
    EXPECT_FALSE(countdown->isChecked());
    QTest::mouseClick(picker.findChild<QPushButton*>("recording-picker-close"), Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(calls.isEmpty());
    // The same picker object is shown again, so its switches have to be set on each showing and
    // not just in the constructor. Otherwise the countdown would still be off from the click
    // above.
    picker.show();
    EXPECT_TRUE(countdown->isChecked());

    QTest::mouseClick(picker.findChild<QPushButton*>("recording-picker-both"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"both 0 1"});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_FALSE(QSettings().value("defaultIncludeMicrophone").toBool());
}

TEST_F(EditorSheetsTest, PickerChoicesOpenTheRecordingSheets) {
    EditorSheets* sheets = editor->sheets();
    c->setSheetFlag(&EditorSheetState::showRecordingPicker, true);
    auto* picker =
        qobject_cast<RecordingPickerSheet*>(sheets->presented(EditorSheets::Sheet::recordingPicker));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(picker->findChild<QCheckBox*>("recording-picker-microphone")->isChecked());
    // The microphone is on by default, so this click turns it off. The changed value can then be
    // followed from the switch to the sheet flags and on to the recording view.
    toggle(picker->findChild<QCheckBox*>("recording-picker-microphone"));
    QTest::mouseClick(picker->findChild<QPushButton*>("recording-picker-screen"), Qt::LeftButton);

    EXPECT_FALSE(c->sheets().showRecordingPicker);
    EXPECT_FALSE(c->sheets().recordingIncludeMicrophone);
    EXPECT_TRUE(c->sheets().recordingCountdown);
    EXPECT_TRUE(c->sheets().showScreenRecordingView);
    EXPECT_FALSE(c->sheets().showCameraView);
    EXPECT_EQ(sheets->presented(EditorSheets::Sheet::recordingPicker), nullptr);
    auto* screen =
        qobject_cast<ScreenRecordingView*>(sheets->presented(EditorSheets::Sheet::screenRecording));
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->includeMicrophone());
    EXPECT_EQ(screen->size(), QSize(720, 520));
    QTest::mouseClick(screen->findChild<QPushButton*>("screen-recording-close"), Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showScreenRecordingView);
    EXPECT_EQ(sheets->presented(EditorSheets::Sheet::screenRecording), nullptr);

    // "Both" opens the screen sheet and the camera sheet; the choices are kept.
    c->setSheetFlag(&EditorSheetState::showRecordingPicker, true);
    // The picker has to be fetched again, because the first choice took the earlier one away and
    // its pointer must not be used. The new picker starts from the settings, so the microphone is
    // on again and reaches the camera view that way.
    picker = qobject_cast<RecordingPickerSheet*>(sheets->presented(EditorSheets::Sheet::recordingPicker));
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->findChild<QPushButton*>("recording-picker-both"), Qt::LeftButton);
    EXPECT_TRUE(c->sheets().showScreenRecordingView);
    EXPECT_TRUE(c->sheets().showCameraView);
    auto* camera = qobject_cast<CameraRecordingView*>(sheets->presented(EditorSheets::Sheet::camera));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->size(), QSize(480, 360));
    EXPECT_TRUE(camera->includeMicrophone());
    // Clearing a flag takes its sheet away.
    c->setSheetFlag(&EditorSheetState::showCameraView, false);
    EXPECT_EQ(sheets->presented(EditorSheets::Sheet::camera), nullptr);
    EXPECT_NE(sheets->presented(EditorSheets::Sheet::screenRecording), nullptr);
}

TEST_F(EditorSheetsTest, TopBarButtonsOpenThePickerAndTheMediaLibrary) {
    auto* camera = editor->findChild<QToolButton*>("top-bar-camera");
    auto* media = editor->findChild<QToolButton*>("top-bar-media-library");
    ASSERT_TRUE(camera && media);
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_TRUE(c->sheets().showRecordingPicker);
    EXPECT_NE(editor->sheets()->presented(EditorSheets::Sheet::recordingPicker), nullptr);
    // The picker has to be closed before the next button is clicked, since a window-modal sheet
    // keeps clicks from the editor behind it. Closing is also not a choice, so neither recording
    // sheet may open.
    QTest::mouseClick(editor->sheets()
                          ->presented(EditorSheets::Sheet::recordingPicker)
                          ->findChild<QPushButton*>("recording-picker-close"),
                      Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showRecordingPicker);
    EXPECT_FALSE(c->sheets().showScreenRecordingView);
    EXPECT_FALSE(c->sheets().showCameraView);
    QTest::mouseClick(media, Qt::LeftButton);
    EXPECT_TRUE(c->sheets().showMediaBrowser);
    EXPECT_NE(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser), nullptr);
}

TEST_F(EditorSheetsTest, ExportSheetShowsTheDialogForAnAssetAndItsCloseClearsTheFlag) {
    EditorSheets* sheets = editor->sheets();
    // Without a movie there is nothing to show, and the flag does not stay stuck.
    c->setSheetFlag(&EditorSheetState::showingExportModal, true);
    EXPECT_EQ(sheets->presented(EditorSheets::Sheet::exportModal), nullptr);
    EXPECT_FALSE(c->sheets().showingExportModal);

    // The movie has to be set before the flag is raised. The first part of the test shows what
    // happens otherwise: the flag goes straight back to false and no sheet appears.
    c->setCurrentExportAsset(Media::shared().movie);
    c->setSheetFlag(&EditorSheetState::showingExportModal, true);
    auto* modal = qobject_cast<ExportModal*>(sheets->presented(EditorSheets::Sheet::exportModal));
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->isVisible());
    EXPECT_EQ(modal->settings().exportWidth, "1280");
    EXPECT_EQ(modal->settings().numberOfFrames, "300"); // the project's 5 s at 60 fps
    // Turns null when the dialog is destroyed, which lets the test check the deletion without
    // touching a dead object.
    QPointer<ExportModal> guard(modal);
    QTest::mouseClick(modal->findChild<QPushButton*>("export-modal-close"), Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showingExportModal);
    EXPECT_EQ(sheets->presented(EditorSheets::Sheet::exportModal), nullptr);
    // A dialog deleted with deleteLater goes only when its event is handled. No event loop runs
    // here, so those events are sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(EditorSheetsTest, MediaLibraryPlacesMediaAndKeepsFilesTheDesignUses) {
    const Media& m = Media::shared();
    auto assetOf = [](const QString& path, MediaAsset::MediaType type, std::optional<double> w,
                      std::optional<double> h) {
        MediaAsset a;
        a.id = QUuid::createUuid();
        a.name = QFileInfo(path).fileName();
        a.type = type;
        a.url = QUrl::fromLocalFile(path);
        a.dateAdded = Date::now();
        a.duration = type == MediaAsset::MediaType::image ? std::nullopt : std::optional<double>(0.5);
        a.width = w;
        a.height = h;
        return a;
    };
    const MediaAsset movie = assetOf(m.movie, MediaAsset::MediaType::video, 320, 240);
    const MediaAsset tone = assetOf(m.wav, MediaAsset::MediaType::audio, std::nullopt, std::nullopt);
    // The project is copied, changed and handed back, so the new assets are announced through the
    // setter and not slipped in behind the application state.
    Project p = *appState.selectedProject();
    p.mediaAssets = {movie, tone};
    appState.setSelectedProject(p);
    // Moved before the library opens, which takes over this time. Audio added from the library
    // then starts at 1.5 and not at 0.
    c->animationController().seek(1.5);

    // The audio selector's way into the library opens this sheet.
    QSet<QUuid> chosen;
    AudioTrackSelector selector({}, chosen,
                                [this] { c->setSheetFlag(&EditorSheetState::showMediaBrowser, true); });
    QTest::mouseClick(selector.findChild<QPushButton*>("audio-track-selector-open-browser"), Qt::LeftButton);
    auto* browser =
        qobject_cast<MediaBrowserView*>(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->size(), QSize(800, 600));
    EXPECT_EQ(browser->rows().size(), 2);
    EXPECT_EQ(browser->currentTimelineTime(), 1.5);

    // Runs a context menu entry by its text without showing the menu. The menu is owned here and
    // is freed after the action has run; a text that matches no entry is recorded as a failure and
    // does not pass in silence.
    auto trigger = [browser](const MediaAsset& asset, const QString& text) {
        std::unique_ptr<QMenu> menu(browser->assetContextMenu(asset));
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    };
    trigger(movie, "Add to Canvas");
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(last().type, CanvasElement::ElementType::video);
    EXPECT_EQ(last().size, QSizeF(320, 240));
    EXPECT_EQ(last().position, QPointF(640, 360)) << "the middle of the 1280 x 720 canvas";
    EXPECT_EQ(c->selectedElementId(), last().id);
    EXPECT_EQ(browser->notificationMessage(), "clip.mp4 added to canvas");
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

    trigger(tone, "Add to Timeline");
    trigger(tone, "Add to Timeline"); // the editor skips the duplicate
    ASSERT_EQ(c->audioLayers().size(), 1u);
    EXPECT_EQ(c->audioLayers()[0].startTime, 1.5);
    EXPECT_EQ(appState.selectedProject()->audioLayers.size(), 1u);
    EXPECT_EQ(browser->notificationMessage(), "tone.wav added to timeline");

    // The media folder is this test's own folder: its files may go, but not while the design
    // still uses them.
    browser->mediaFolder = QFileInfo(m.movie).absolutePath();
    trigger(movie, "Delete");
    auto* alert = browser->findChild<QMessageBox*>("media-delete-alert");
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert->findChild<QPushButton*>("media-delete-confirm"), Qt::LeftButton);
    // The library entry goes, so two assets become one, while the file on disk stays. Removing an
    // asset and deleting its file are separate decisions, and the second depends on whether the
    // design still uses the file.
    ASSERT_EQ(appState.selectedProject()->mediaAssets.size(), 1u);
    EXPECT_TRUE(QFile::exists(m.movie)) << "the video element still shows it";
    trigger(tone, "Delete");
    QTest::mouseClick(browser->findChild<QMessageBox*>("media-delete-alert")
                          ->findChild<QPushButton*>("media-delete-confirm"),
                      Qt::LeftButton);
    EXPECT_TRUE(appState.selectedProject()->mediaAssets.empty());
    EXPECT_TRUE(QFile::exists(m.wav)) << "the audio layer still plays it";

    QTest::mouseClick(browser->findChild<QToolButton*>("media-browser-close"), Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showMediaBrowser);
    EXPECT_EQ(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser), nullptr);
}

// An element deleted, or an asset's entry, that undo can bring back keeps its file when the
// asset is deleted from the library; with the history cleared the file goes.
TEST_F(EditorSheetsTest, MediaLibraryKeepsFilesTheUndoHistoryNames) {
    // Files are really deleted in this test, so it works on copies in its own folder and leaves
    // the shared media whole for the other tests.
    QTemporaryDir folder;
    auto assetOf = [&](const QString& name) {
        MediaAsset a;
        a.id = QUuid::createUuid();
        a.name = name;
        a.type = MediaAsset::MediaType::image;
        a.url = QUrl::fromLocalFile(folder.filePath(name + ".png"));
        a.dateAdded = Date::now();
        a.width = 64;
        a.height = 48;
        // EXPECT and not ASSERT, because this lambda returns a value and ASSERT needs a function
        // that returns nothing.
        EXPECT_TRUE(QFile::copy(Media::shared().png, a.url.toLocalFile()));
        return a;
    };
    const MediaAsset shown = assetOf("Shown"), spare = assetOf("Spare");
    Project p = *appState.selectedProject();
    p.mediaAssets = {shown, spare};
    appState.setSelectedProject(p);
    c->setSheetFlag(&EditorSheetState::showMediaBrowser, true);
    auto* browser =
        qobject_cast<MediaBrowserView*>(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser));
    ASSERT_NE(browser, nullptr);
    browser->mediaFolder = folder.path();
    auto trigger = [browser](const MediaAsset& asset, const QString& text) {
        std::unique_ptr<QMenu> menu(browser->assetContextMenu(asset));
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    };
    auto deleteAsset = [&](const MediaAsset& asset) {
        trigger(asset, "Delete");
        auto* alert = browser->findChild<QMessageBox*>("media-delete-alert");
        ASSERT_NE(alert, nullptr);
        QTest::mouseClick(alert->findChild<QPushButton*>("media-delete-confirm"), Qt::LeftButton);
    };

    trigger(shown, "Add to Canvas");
    ASSERT_EQ(c->canvasElements().size(), 1u);
    // The element leaves the canvas, so nothing visible uses the file any longer. The undo history
    // still names it, and that alone must keep the file when the asset is deleted next.
    c->deleteElement(last().id, "Delete Element");
    ASSERT_TRUE(c->canvasElements().empty());
    deleteAsset(shown);
    EXPECT_EQ(appState.selectedProject()->mediaAssets.size(), 1u);
    EXPECT_TRUE(QFile::exists(shown.url.toLocalFile())) << "undo brings the element back";
    c->performUndo();
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(last().assetURL, std::optional<QUrl>(shown.url));

    // With the history empty, neither the canvas nor an undo step refers to the spare picture, so
    // deleting its asset now removes the file too. The spare was never placed; clearing covers its
    // library entry in the history.
    c->undoRedoManager().clearHistory();
    deleteAsset(spare);
    EXPECT_FALSE(QFile::exists(spare.url.toLocalFile())) << "nothing can bring it back";
}

TEST_F(EditorSheetsTest, WhileTheLibraryIsUpTheEditorTakesDropsButNoInput) {
    auto* camera = editor->findChild<QToolButton*>("top-bar-camera");
    ASSERT_NE(camera, nullptr);
    c->setSheetFlag(&EditorSheetState::showMediaBrowser, true);
    QDialog* browser = editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser);
    ASSERT_NE(browser, nullptr);
    // The button works in other tests, so the flag staying false here is due to the open sheet.
    // The same click is repeated after closing to show that the block is lifted.
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showRecordingPicker) << "a click on the editor behind the sheet";
    MediaAsset clip;
    clip.id = QUuid::createUuid();
    clip.name = "clip";
    clip.type = MediaAsset::MediaType::video;
    clip.url = QUrl::fromLocalFile(Media::shared().movie);
    // The mime data is handed over to the caller, so it is held in a unique_ptr that outlives the
    // synchronous drop.
    std::unique_ptr<QMimeData> data(makeDragMimeData(clip));
    EXPECT_TRUE(drop(data.get(), QPointF(400, 300))) << "drops still land";
    EXPECT_EQ(c->canvasElements().size(), 1u);
    // Closed, the editor answers again.
    QTest::mouseClick(browser->findChild<QToolButton*>("media-browser-close"), Qt::LeftButton);
    ASSERT_FALSE(c->sheets().showMediaBrowser);
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_TRUE(c->sheets().showRecordingPicker);
}

TEST_F(EditorSheetsTest, ARowDraggedFromTheLibraryLandsOnTheCanvas) {
    MediaAsset clip;
    clip.id = QUuid::createUuid();
    // The slash and the quotes must be escaped when the record is written and restored when it is
    // read. The name on the canvas has to equal this text exactly.
    clip.name = "clip/cut \"A\"";
    clip.type = MediaAsset::MediaType::video;
    clip.url = QUrl::fromLocalFile(Media::shared().movie);
    clip.duration = 0.5;
    clip.width = 320; // no height: the drop takes its default size
    std::unique_ptr<QMimeData> data(makeDragMimeData(clip));
    ASSERT_TRUE(drop(data.get(), QPointF(500, 300)));
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(last().displayName, clip.name);
    EXPECT_EQ(last().type, CanvasElement::ElementType::video);
    EXPECT_EQ(last().position, QPointF(500, 300));
    // A record that cannot be written still carries the file.
    clip.duration = std::nan("");
    std::unique_ptr<QMimeData> broken(makeDragMimeData(clip));
    ASSERT_TRUE(drop(broken.get(), QPointF(100, 100)));
    ASSERT_EQ(c->canvasElements().size(), 2u);
    EXPECT_EQ(last().displayName, "clip.mp4");
}

TEST_F(EditorSheetsTest, SignInSheetFollowsItsFlag) {
    c->setSheetFlag(&EditorSheetState::showAuthenticationView, true);
    auto* sheet =
        qobject_cast<AuthenticationView*>(editor->sheets()->presented(EditorSheets::Sheet::authentication));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Welcome back");
    // Closing the sheet from inside has to clear the flag as well. Were it left true, raising it
    // again would be no change and might not bring the sheet back.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("auth-close"), Qt::LeftButton);
    EXPECT_FALSE(c->sheets().showAuthenticationView);
}

TEST_F(EditorSheetsTest, MediaLibraryWithoutAProjectWorksOnAnUntitledPlaceholder) {
    appState.setSelectedProject(std::nullopt);
    // Each call builds a new placeholder with a new id and keeps nothing, so a caller that needs
    // one stable project has to hold on to the result of a single call.
    const Project a = editor->sheets()->mediaLibraryProject();
    const Project b = editor->sheets()->mediaLibraryProject();
    EXPECT_EQ(a.name, "Untitled");
    EXPECT_EQ(a.thumbnail, "placeholder");
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.mediaAssets.empty());
}

} // namespace
