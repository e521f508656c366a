/*
 * Drives the media import sheet with mouse clicks and typed keys on widgets found by object name,
 * then checks what the sheet shows, which assets reach its callback and which files lie in the
 * media folder. In the fixture's tests the file dialog is replaced by a function that returns a
 * prepared answer, so a test sets the answer, clicks, and waits for mediaLoaded or importEnded
 * before it looks at results that come from another thread. Signal spies are made before the click
 * that may set off their signal. Two tests stand apart from the fixture: one holds the sound
 * filter against files that ffmpeg writes, the other lets a timer answer the real file dialog.
 */
#include "media/MediaImportView.h"
#include "MediaFixtures.h"
#include "audio/AudioWaveformView.h"
#include "audio/Waveform.h"
#include "media/MediaImporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tavrello;
using test::MediaFixtures;
using test::runFfmpeg;

namespace {

// Gives each test its own temporary folder and a shown sheet. The sheet's two callbacks capture
// the fixture and write into its fields, so the sheet has to be gone before those fields are;
// TearDown sees to that.
class MediaImportViewTest : public ::testing::Test {
protected:
    // An ASSERT that fails in here keeps the test body from running, so tests can take the sheet
    // and the media fixtures as present. GoogleTest still calls TearDown then.
    void SetUp() override {
        ASSERT_TRUE(MediaFixtures::shared().ready());
        ASSERT_TRUE(dir.isValid());
        // This is only a path: the folder is not created here, and tests that expect no files must
        // work whether or not an import has made it.
        media = dir.filePath(QStringLiteral("Media"));
        sheet = std::make_unique<MediaImportView>(
            QStringLiteral("Holiday"), [this](const MediaAsset& asset) { imported.push_back(asset); });
        sheet->setMediaFolder(media);
        // Stands in for the file dialog. It notes what the sheet asked for and returns the current
        // answer, which stays in place for later clicks until a test replaces it.
        sheet->chooseFile = [this](MediaAsset::MediaType type, const QStringList& filters) {
            askedKinds.push_back(type);
            askedFilters = filters;
            return answer;
        };
        // The tests ask widgets whether they are visible, and a child widget counts as visible
        // only when its window is shown too.
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }

    void TearDown() override {
        // The order matters: the sheet goes first, then the wait lets running jobs end while the
        // temporary folder still exists, since that member is destroyed only after TearDown.
        sheet.reset();
        // Imports stopped by Cancel finish on the pool; their clean-up is part of what is checked.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Gives null when the sheet has no child of that type and name. Tests use this to show that a
    // widget does not exist, which is more than being hidden.
    template <class T> T* child(const char* name) const {
        return sheet->findChild<T*>(QString::fromLatin1(name));
    }
    // ASSERT needs a function that returns void and leaves only this helper when it fails; the
    // calling test is marked as failed but runs on.
    void click(const char* name) const {
        QAbstractButton* button = child<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Chooses a file through the "Choose File..." button and waits for its duration.
    void choose(const QString& file, bool waitForLoading = true) {
        // The first part of the answer is an error text, absent here, and the second the list of
        // chosen files.
        answer = MediaImportView::FileSelection{std::nullopt, {file}};
        // Made before the click, so that a signal sent during the click itself is counted.
        QSignalSpy loaded(sheet.get(), &MediaImportView::mediaLoaded);
        click("media-import-choose-file");
        if (waitForLoading) {
            // QSignalSpy::wait returns true only for a signal that arrives while it waits, so one
            // that came earlier has to be found through the count. Without the first half, a quick
            // load would look like a ten-second timeout.
            ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        }
    }
    // Presses OK if the alert is up and does nothing if there is none. Either way it ends by
    // checking that the sheet no longer reports an alert, so the next step starts from a clear
    // sheet.
    void closeAlert() const {
        auto* alert = child<QMessageBox>("media-import-alert");
        if (alert && alert->isVisible())
            QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
        ASSERT_FALSE(sheet->isShowingAlert());
    }
    // Presses Import and waits up to 20 seconds for importEnded. The signal marks the end of a
    // failed import as well as a successful one, so callers must check the outcome themselves.
    void importAndWait() const {
        QSignalSpy ended(sheet.get(), &MediaImportView::importEnded);
        click("media-import-confirm");
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    }

    // Declared first and therefore destroyed last of the members; the folder and what was written
    // into it are removed at that point.
    QTemporaryDir dir;
    QString media;
    std::unique_ptr<MediaImportView> sheet;
    // Assets in the order the sheet handed them over; the extraction test relies on that order.
    std::vector<MediaAsset> imported;
    // As constructed it holds neither an error nor a file, which is how a cancelled dialog is
    // expressed.
    MediaImportView::FileSelection answer;
    // Grows by one entry for each request, so back() belongs to the latest click, while
    // askedFilters keeps just the latest list.
    std::vector<MediaAsset::MediaType> askedKinds;
    QStringList askedFilters;
    const MediaFixtures& fixtures = MediaFixtures::shared();
};

} // namespace

// Goes through the three kinds and checks that title, format note and dialog filters follow the
// picked one.
TEST_F(MediaImportViewTest, KindPickerAndChooseArea) {
    EXPECT_EQ(sheet->projectName(), QStringLiteral("Holiday"));
    EXPECT_EQ(sheet->selectedMediaType(), MediaAsset::MediaType::video);
    QStringList segments;
    for (const char* name : {"media-type-video", "media-type-audio", "media-type-image"}) {
        auto* segment = child<QPushButton>(name);
        ASSERT_TRUE(segment) << name;
        segments << segment->text();
    }
    EXPECT_EQ(segments, (QStringList{"Video", "Audio", "Image"}));
    EXPECT_TRUE(child<QPushButton>("media-type-video")->isChecked());
    // The kind must have no button at all: the lookup gives null rather than a hidden widget.
    EXPECT_FALSE(child<QPushButton>("media-type-cameraRecording"));

    struct Case {
        const char* segment;
        const char* title;
        const char* note;
        const char* firstFilter;
    };
    // The sheet starts with video, so video comes last here: going audio, image, video, each click
    // really changes the kind, and the last one proves that the texts of the start come back.
    const Case cases[] = {
        {"media-type-audio", "Select a audio file to import",
         "Supported formats: MP3, WAV, AAC\nMax file size: 500MB", "*.mp3"},
        {"media-type-image", "Select a image file to import",
         "Supported formats: JPG, PNG, TIFF\nMax file size: 100MB", "*.png"},
        {"media-type-video", "Select a video file to import",
         "Supported formats: MP4, MOV, AVI\nMax file size: 2GB", "*.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        click(c.segment);
        EXPECT_EQ(child<QLabel>("media-import-choose-title")->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(child<QLabel>("media-import-format-note")->text(), QString::fromUtf8(c.note));
        // The dialog is asked for the chosen kind's files; cancelling it changes nothing.
        answer = {};
        click("media-import-choose-file");
        EXPECT_EQ(askedKinds.back(), sheet->selectedMediaType());
        // Guards the call to first() below, which must not be made on an empty list.
        ASSERT_FALSE(askedFilters.isEmpty());
        EXPECT_TRUE(askedFilters.first().contains(QString::fromUtf8(c.firstFilter)));
        EXPECT_FALSE(sheet->selectedFile());
        // The prompt to choose a file is still showing, so the cancelled dialog did not move the
        // sheet on to its view of a chosen file.
        EXPECT_TRUE(child<QLabel>("media-import-choose-title")->isVisible());
    }
}

// Takes three failures in turn on one sheet: the dialog reports an error, the file does not exist,
// and the file exists but cannot be read as media. The first two leave no file selected, the third
// keeps it.
TEST_F(MediaImportViewTest, FileChoiceFailuresAreAlerts) {
    answer = MediaImportView::FileSelection{QStringLiteral("the panel broke"), {}};
    click("media-import-choose-file");
    EXPECT_TRUE(sheet->isShowingAlert());
    EXPECT_EQ(sheet->alertMessage(), QStringLiteral("File selection failed: the panel broke"));
    auto* alert = child<QMessageBox>("media-import-alert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Import"));
    EXPECT_EQ(alert->text(), sheet->alertMessage());
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(sheet->isShowingAlert());

    // No wait for loading here: the missing file is refused during the click, so the alert text
    // can be read straight afterwards.
    choose(dir.filePath(QStringLiteral("gone.mp4")), false);
    EXPECT_EQ(sheet->alertMessage(), QStringLiteral("Cannot access the selected file."));
    EXPECT_FALSE(sheet->selectedFile());
    closeAlert();

    // A file whose length cannot be read stays chosen and can still be imported.
    const QString broken = dir.filePath(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    // Closing flushes the buffered bytes, so the sheet reads the full text and not an empty file.
    file.close();
    // This waits for mediaLoaded, which therefore has to be sent when reading fails as well.
    choose(broken);
    // Only the start of the message is fixed here; what follows the colon describes the particular
    // error and is left open.
    EXPECT_TRUE(sheet->alertMessage().startsWith(QStringLiteral("Failed to load media: ")));
    EXPECT_EQ(sheet->selectedFile(), broken);
    closeAlert();
    EXPECT_TRUE(child<QPushButton>("media-import-confirm")->isEnabled());
}

// An image has no length and no options, so the sheet must hide both and show the picture itself.
// The second half clears and retypes the name to see when Import can be pressed.
TEST_F(MediaImportViewTest, AChosenImageShowsNameAndNoOptions) {
    click("media-type-image");
    choose(fixtures.picture());
    EXPECT_EQ(sheet->selectedFile(), fixtures.picture());
    EXPECT_EQ(sheet->assetName(), QStringLiteral("picture"));
    EXPECT_EQ(child<QLineEdit>("media-import-name")->text(), QStringLiteral("picture"));
    EXPECT_EQ(child<QLabel>("media-import-file-name")->text(), QStringLiteral("picture.png"));
    EXPECT_FALSE(child<QLabel>("media-import-duration")->isVisible());
    EXPECT_FALSE(child<QWidget>("media-import-options")->isVisible());
    EXPECT_EQ(sheet->assetDuration(), 0.0);
    // The picture itself, not a symbol: the dark green 64 x 48 picture fills the 160 x 120 box.
    EXPECT_EQ(sheet->thumbnailImage().size(), QSize(64, 48));
    // Grabbing the label renders what is on show, with the picture already scaled up, whereas
    // thumbnailImage() above is still 64 x 48.
    const QImage shown = child<QLabel>("media-import-thumbnail")->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    int green = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Adds 1 for a pixel near (0, 100, 0): red and blue below 30 and green from 71 to 129,
            // which leaves room for small shifts from scaling.
            green += c.red() < 30 && std::abs(c.green() - 100) < 30 && c.blue() < 30;
        }
    // More than eight tenths of the pixels must match. A 160 x 120 grab has 19200 pixels, so more
    // than 15360 must be green, which a small symbol on a background would not reach.
    EXPECT_GT(green, shown.width() * shown.height() * 8 / 10) << "dark green pixels of the picture";

    // The name decides whether Import can be pressed.
    auto* name = child<QLineEdit>("media-import-name");
    auto* import = child<QPushButton>("media-import-confirm");
    EXPECT_TRUE(import->isEnabled());
    // With the whole text selected, one Backspace empties the field and sends the same edit
    // signals as a user's typing.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(sheet->assetName(), QString());
    EXPECT_FALSE(import->isEnabled());
    // Three spaces count as a name: the button asks for a text that is not empty and does not trim
    // it.
    QTest::keyClicks(name, QStringLiteral("   "));
    EXPECT_TRUE(import->isEnabled());
}

// Checks length, first look and options of a video, then switches the kind without choosing again,
// to show that switching does not throw the file away.
TEST_F(MediaImportViewTest, AChosenVideoShowsItsLengthFrameAndOptions) {
    choose(fixtures.clipWithSound());
    EXPECT_NEAR(sheet->assetDuration(), 1.0, 0.08);
    EXPECT_EQ(child<QLabel>("media-import-duration")->text(), QStringLiteral("Duration: 0:00:01"));
    EXPECT_EQ(sheet->thumbnailImage().size(), QSize(320, 240));
    EXPECT_FALSE(child<QLabel>("media-import-thumbnail")->pixmap().isNull());
    EXPECT_TRUE(child<QCheckBox>("media-import-extract-audio")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("media-import-show-waveform")->isVisible());
    EXPECT_FALSE(sheet->isShowingAlert());

    // Another kind keeps the file, the name and the frame; only the options follow the kind.
    click("media-type-audio");
    EXPECT_TRUE(child<QCheckBox>("media-import-show-waveform")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("media-import-extract-audio")->isVisible());
    click("media-type-image");
    // For an image the whole options area is hidden, not just the single check boxes.
    EXPECT_FALSE(child<QWidget>("media-import-options")->isVisible());
    EXPECT_FALSE(child<QLabel>("media-import-duration")->isVisible());
    EXPECT_FALSE(sheet->thumbnailImage().isNull());
    EXPECT_EQ(sheet->selectedFile(), fixtures.clipWithSound());
}

TEST_F(MediaImportViewTest, AChosenSoundShowsItsLengthOnceReadAndNoFrame) {
    click("media-type-audio");
    // This test needs a spy of its own: choose() is told not to wait, so that the duration label
    // can be looked at while the file may still be loading.
    QSignalSpy loaded(sheet.get(), &MediaImportView::mediaLoaded);
    choose(fixtures.song(), false);
    auto* duration = child<QLabel>("media-import-duration");
    // Loading may already be over by now, so the placeholder is checked only if it is not. The
    // placeholder has a two-digit hour, 00:00:00, unlike a real length such as 0:00:01.
    if (!sheet->hasLoadedDuration()) {
        EXPECT_EQ(duration->text(), QStringLiteral("Duration: 00:00:00"));
    }
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_EQ(duration->text(), QStringLiteral("Duration: 0:00:01"));
    EXPECT_TRUE(sheet->thumbnailImage().isNull());
    EXPECT_TRUE(child<QCheckBox>("media-import-show-waveform")->isVisible());

    // The waveform switch shows the sound's waveform in the preview, and changes nothing in
    // the import.
    auto* waveform = child<QCheckBox>("media-import-show-waveform");
    // The waveform view is not made until its switch is turned on, so the lookup finds nothing
    // yet.
    EXPECT_EQ(child<QWidget>("media-import-waveform"), nullptr);
    // Clicks 8 pixels from the left edge, on the box itself. QTest would otherwise click the
    // middle, which in a check box stretched wide can lie beyond its text and have no effect.
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(8, waveform->height() / 2));
    EXPECT_TRUE(sheet->showAudioWaveform());
    auto* view = child<AudioWaveformView>("media-import-waveform");
    ASSERT_NE(view, nullptr);
    // The samples arrive later than the view, so this keeps events running until both are there;
    // grabbing sooner could catch an empty drawing.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible() && !view->samples().empty(); }, 10000));
    EXPECT_FALSE(view->error());
    const QImage drawn = view->grab().toImage();
    int green = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Counts pixels within 39 of red 52, green 199 and blue 89, a range wide enough for
            // softened edges.
            green +=
                std::abs(c.red() - 52) < 40 && std::abs(c.green() - 199) < 40 && std::abs(c.blue() - 89) < 40;
        }
    // Asks for more green pixels than half the width: a drawing 300 pixels wide needs over 150. A
    // full outline passes easily, a few stray pixels do not.
    EXPECT_GT(green, drawn.width() / 2) << "the green outline of a 440 Hz tone";
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(8, waveform->height() / 2));
    EXPECT_FALSE(sheet->showAudioWaveform());
    // Turning the switch off removes the view at once instead of hiding it, so the lookup gives
    // null again.
    EXPECT_EQ(child<QWidget>("media-import-waveform"), nullptr);
    // Switched on once more, so that the import below runs with the waveform showing and must
    // still hand back just the one sound.
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(8, waveform->height() / 2));
    ASSERT_TRUE(child<QWidget>("media-import-waveform"));
    importAndWait();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].type, MediaAsset::MediaType::audio);
    EXPECT_EQ(imported[0].name, QStringLiteral("song"));
    EXPECT_NEAR(imported[0].duration.value_or(0), 1.0, 0.08);
}

// Follows a full import with extraction: one choice gives two assets and two files, and the sheet
// closes as accepted.
TEST_F(MediaImportViewTest, ImportWithExtractionHandsBackVideoThenSoundAndCloses) {
    choose(fixtures.clipWithSound());
    auto* extract = child<QCheckBox>("media-import-extract-audio");
    QTest::mouseClick(extract, Qt::LeftButton, {}, QPoint(8, extract->height() / 2));
    EXPECT_TRUE(sheet->extractAudioTrack());
    // The field already holds the file's stem, "clip", and typing adds to its end, which makes
    // "clip 2". The sound's name is built from this edited name, not from the file.
    QTest::keyClicks(child<QLineEdit>("media-import-name"), QStringLiteral(" 2"));
    importAndWait();
    // Checked before the elements are read, because indexing a shorter vector would be undefined.
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].type, MediaAsset::MediaType::video);
    EXPECT_EQ(imported[0].name, QStringLiteral("clip 2"));
    EXPECT_EQ(imported[0].size(), QSizeF(320, 240));
    EXPECT_EQ(imported[1].type, MediaAsset::MediaType::audio);
    EXPECT_EQ(imported[1].name, QStringLiteral("clip 2 - Audio"));
    EXPECT_FLOAT_EQ(sheet->importProgress(), 1.0f);
    EXPECT_FALSE(sheet->isImporting());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(test::filesIn(media).size(), 2u);
}

// The video is worth keeping even if its sound cannot be taken out, so the sheet closes and the
// problem travels as a signal to whoever opened it.
TEST_F(MediaImportViewTest, AFailedExtractionIsReportedToThePresenter) {
    QSignalSpy errors(sheet.get(), &MediaImportView::importErrorOccurred);
    choose(fixtures.silentClip());
    // Sets the option through its setter; the click on the check box is covered by the extraction
    // test.
    sheet->setExtractAudioTrack(true);
    importAndWait();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].type, MediaAsset::MediaType::video);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(errors.count(), 1);
    // The error text is the first argument of the first signal received, hence at(0).at(0).
    EXPECT_EQ(
        errors.at(0).at(0).toString(),
        QStringLiteral("Imported video, but failed to extract audio: No audio track found in the video"));
    // Nothing pops up over a sheet that has gone.
    EXPECT_FALSE(sheet->isShowingAlert());
}

TEST_F(MediaImportViewTest, AFailedImportKeepsTheSheetOpenWithItsAlert) {
    // A file that does not decode as the chosen kind: a sound file imported as a video has
    // no picture, and a text file named as a picture is none.
    const QString notes = dir.filePath(QStringLiteral("notes.png"));
    {
        // The inner braces end the file's life here, which closes and flushes it before the sheet
        // gets to read it.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just words\n");
    }
    const struct {
        const char* kind;
        QString file;
        bool loads; // a video's length and frame are read when it is chosen
        const char* alert;
    } cases[] = {
        {"media-type-video", fixtures.song(), true, "Failed to read media metadata: No video track found"},
        {"media-type-image", notes, false, "Failed to read media metadata: No readable image found"},
    };
    // Both cases run on the same sheet, so the second also shows that a failed import leaves the
    // sheet usable. The alert has to be closed at the end of each round for that.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        click(k.kind);
        choose(k.file, k.loads);
        importAndWait();
        // The vector is never cleared between rounds, so it must stay empty throughout.
        EXPECT_TRUE(imported.empty());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(sheet->isImporting());
        EXPECT_EQ(sheet->alertMessage(), QString::fromUtf8(k.alert));
        EXPECT_TRUE(sheet->isShowingAlert());
        EXPECT_TRUE(child<QPushButton>("media-import-confirm")->isEnabled());
        EXPECT_TRUE(test::filesIn(media).isEmpty());
        closeAlert();
    }
}

// Cancels while the copy is under way and checks, after the worker has ended, that neither an
// asset nor a file came of it.
TEST_F(MediaImportViewTest, CancelDuringAnImportAddsNothingAndLeavesNoFile) {
    // A large file that begins as a picture, so that the copy starts: a small PNG followed
    // by 64 MB of zeros.
    const QString big = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(QFile::copy(fixtures.picture(), big));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Growing a file with resize() fills the new part with zeros. 64 << 20 is 67108864 bytes,
        // added after the picture's own, so the beginning still reads as a PNG.
        ASSERT_TRUE(file.resize(file.size() + (64 << 20)));
    }
    click("media-type-image");
    choose(big, false);
    QTest::mouseClick(child<QPushButton>("media-import-confirm"), Qt::LeftButton);
    // Checked straight after the click, without waiting for a signal: the sheet must be in its
    // importing state as soon as Import is pressed.
    EXPECT_TRUE(sheet->isImporting());
    EXPECT_TRUE(child<QProgressBar>("media-import-progress")->isVisible());
    EXPECT_FALSE(child<QPushButton>("media-import-confirm")->isEnabled());
    click("media-import-cancel");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    // Cancel closes the sheet before the worker has necessarily stopped. The folder can be judged
    // only once the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers whatever the worker has queued for this thread; a late hand-over would then show up
    // in the vector checked below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(imported.empty());
    EXPECT_TRUE(test::filesIn(media).isEmpty()) << test::filesIn(media).join(' ').toStdString();
}

// Calls importMedia() directly, so the method's own check for a missing file is tested whatever
// state the button is in.
TEST_F(MediaImportViewTest, ImportWithoutAFileAsksForOne) {
    sheet->importMedia();
    EXPECT_EQ(sheet->alertMessage(), QStringLiteral("No file selected"));
    EXPECT_FALSE(sheet->isImporting());
}

// The audio kind's first filter lists every sound file the decoder reads, the desktop's own event
// sounds (Ogg's .oga) among them: each extension it lists is read into a waveform from a file
// of that name (or, where no encoder is at hand, has its decoder in FFmpeg), and no file of the
// desktop's sound theme is hidden by it.
TEST(MediaImportSoundFilter, ListsEverySoundTheDecoderReads) {
    struct Case {
        const char* extension;
        QStringList encode; // ffmpeg's output options; empty where only a decoder is checked
        const char* decoder = nullptr;
    };
    // Where "-f" is given it names the container outright, so several extensions can share one
    // format, such as aif, aiff and aifc. Speex is resampled to 16000 Hz because its encoder does
    // not take the tone's 44100 Hz.
    const Case cases[] = {
        {"mp3", {"-c:a", "libmp3lame"}},
        {"wav", {"-c:a", "pcm_s16le"}},
        {"m4a", {"-c:a", "aac"}},
        {"aac", {"-c:a", "aac"}},
        {"aif", {"-f", "aiff"}},
        {"aiff", {"-f", "aiff"}},
        {"aifc", {"-f", "aiff"}},
        {"caf", {"-f", "caf"}},
        {"flac", {"-c:a", "flac"}},
        {"ogg", {"-c:a", "libvorbis"}},
        {"oga", {"-c:a", "libvorbis", "-f", "ogg"}},
        {"opus", {"-c:a", "libopus"}},
        {"spx", {"-c:a", "libspeex", "-ar", "16000", "-f", "ogg"}},
        {"mka", {"-c:a", "libvorbis", "-f", "matroska"}},
        {"weba", {"-c:a", "libopus", "-f", "webm"}},
        {"wma", {"-c:a", "wmav2", "-f", "asf"}},
        {"ac3", {"-c:a", "ac3"}},
        {"mp2", {"-c:a", "mp2"}},
        {"au", {"-f", "au"}},
        {"snd", {"-f", "au"}},
        {"wv", {"-c:a", "wavpack"}},
        {"tta", {"-c:a", "tta"}},
        {"ape", {}, "ape"},
        {"mpc", {}, "mpc8"},
        {"amr", {}, "amrnb"},
        {"dts", {}, "dca"},
    };
    const QStringList filters = MediaImportView::allowedContentTypes(MediaAsset::MediaType::audio);
    ASSERT_FALSE(filters.isEmpty());
    // Cuts the patterns out of a filter text: from "Sound (*.mp3 *.wav)" the part after the first
    // bracket is "*.mp3 *.wav)", chopped(1) drops the closing bracket, and the split gives two
    // patterns.
    QStringList listed = filters.first().section('(', 1).chopped(1).split(' ');
    QStringList tested;
    for (const Case& c : cases)
        tested << QStringLiteral("*.") + c.extension;
    // Sorting both sides makes the order in the filter irrelevant, while a missing, extra or
    // doubled extension still makes the joined texts differ.
    listed.sort();
    tested.sort();
    EXPECT_EQ(listed.join(' ').toStdString(), tested.join(' ').toStdString())
        << "every extension listed is tried here, and every one tried is listed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        if (c.encode.isEmpty()) {
            // FFmpeg gives null for a decoder its build does not have, so this shows that the
            // format can be decoded without needing a sample file.
            EXPECT_NE(avcodec_find_decoder_by_name(c.decoder), nullptr);
            continue;
        }
        const QString file = dir.filePath(QStringLiteral("tone.") + c.extension);
        ASSERT_TRUE(
            runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3:sample_rate=44100"} +
                      c.encode + QStringList{file}));
        const WaveformResult read = readWaveform(file);
        EXPECT_FALSE(read.error.has_value());
        // The margin is wide because lossy codecs work in whole frames and may pad the ends; an
        // AAC frame of 1024 samples alone is about 0.02 s at this rate.
        EXPECT_NEAR(read.duration, 0.3, 0.1);
    }

    // The desktop's sound theme (scripts/setup.sh installs it).
    const QDir desktopSounds(QStringLiteral("/usr/share/sounds/freedesktop/stereo"));
    // A folder that does not exist gives an empty list, and the loop below would then pass without
    // having tested a single file.
    EXPECT_FALSE(desktopSounds.entryList(QDir::Files).isEmpty());
    const QStringList patterns = listed;
    for (const QString& sound : desktopSounds.entryList(QDir::Files))
        EXPECT_TRUE(QDir::match(patterns, sound)) << sound.toStdString() << " is hidden";
}

namespace {

// Answers the next file dialog to show: notes the folder it opened in, then chooses the file
// (or cancels when none is given).
class DialogAnswer {
public:
    // Must be built before the click that opens the dialog: the dialog runs its own event loop
    // inside that click, so the test's next line is not reached until it closes. The timer keeps
    // firing in that inner loop, every 20 ms.
    explicit DialogAnswer(QString file) : file_(std::move(file)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // With no modal widget, or one of another type, the cast gives null and the next tick
            // tries again.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before answering, so one object answers one dialog, even if accepting it
            // lets further events run.
            timer_.stop();
            opened = dialog->directory().absolutePath();
            if (file_.isEmpty()) {
                dialog->reject();
            } else {
                // The name typed in the dialog's field, as a person would.
                if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    field->setText(file_);
                // Called by name because accept() is protected in QFileDialog.
                QMetaObject::invokeMethod(dialog, "accept");
                if (dialog->isVisible()) // not taken: the test fails rather than waits for ever
                    dialog->reject();
            }
        });
        timer_.start();
    }
    // Stays empty if no dialog was answered, which makes the comparison with an expected folder
    // fail.
    QString opened;

private:
    QString file_;
    QTimer timer_;
};

} // namespace

// The import's file dialog opens where that kind of file was last chosen, else in the user
// folder of its kind: Music for sound, Pictures for images, Videos for movies.
TEST(MediaImportFolders, TheDialogOpensInTheKindsUserFolderThenWhereTheLastFileWasChosen) {
    ASSERT_TRUE(MediaFixtures::shared().ready());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The user folders are looked up beneath HOME, so the test points it at a temporary folder and
    // keeps the old value to put back at the end.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // A folder remembered from an earlier run would win over the user folder that the first round
    // expects.
    QSettings().clear();
    const QDir homeDir(home.path());
    for (const char* folder : {"Music", "Pictures", "Videos"})
        ASSERT_TRUE(homeDir.mkpath(folder));
    {
        MediaImportView sheet(QStringLiteral("Folders"), [](const MediaAsset&) {});
        sheet.setMediaFolder(homeDir.filePath("Media"));
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const struct {
            const char* segment;
            const char* folder;
        } cases[] = {
            {"media-type-audio", "Music"}, {"media-type-image", "Pictures"}, {"media-type-video", "Videos"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.segment);
            QTest::mouseClick(sheet.findChild<QPushButton*>(c.segment), Qt::LeftButton);
            // An empty file name means cancel, so this round does not choose a file.
            DialogAnswer cancel{QString()};
            QTest::mouseClick(sheet.findChild<QPushButton*>("media-import-choose-file"), Qt::LeftButton);
            // The folder can be compared at once, as the click above returns only after the dialog
            // has closed.
            EXPECT_EQ(cancel.opened, homeDir.filePath(c.folder));
        }
        // A sound chosen from elsewhere: the next sound dialog opens there, a movie's does not.
        QTest::mouseClick(sheet.findChild<QPushButton*>("media-type-audio"), Qt::LeftButton);
        const QString song = MediaFixtures::shared().song();
        QSignalSpy loaded(&sheet, &MediaImportView::mediaLoaded);
        {
            DialogAnswer choose{song};
            QTest::mouseClick(sheet.findChild<QPushButton*>("media-import-choose-file"), Qt::LeftButton);
            // Waits until the song has been read, so the dialogs that follow open on a sheet that
            // is no longer loading.
            ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        }
        // Shows that the last folder is kept per kind: sound now opens in the song's folder, while
        // video still opens in Videos.
        for (const auto& [segment, folder] : {std::pair{"media-type-audio", QFileInfo(song).absolutePath()},
                                              std::pair{"media-type-video", homeDir.filePath("Videos")}}) {
            QTest::mouseClick(sheet.findChild<QPushButton*>(segment), Qt::LeftButton);
            DialogAnswer cancel{QString()};
            QTest::mouseClick(sheet.findChild<QPushButton*>("media-import-choose-file"), Qt::LeftButton);
            EXPECT_EQ(cancel.opened, folder) << segment;
        }
    }
    qputenv("HOME", previousHome);
    // Removes the song's folder from the settings, so that later tests do not start with it.
    QSettings().clear();
}
