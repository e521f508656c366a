/*
 * Tests the import itself, without a window: a request goes into runMediaImport, and the outcome
 * is compared with the files left in the media folder. As these tests show, images and sounds that
 * cannot be recognised are refused before anything is made, then the source is copied under a
 * fresh name, the copy is read, and a video's sound is extracted if asked for. Failing or
 * cancelling later on takes the copy away again. The progress callback serves as a hook into the
 * run as well, for deleting the source or setting the cancel flag at a known stage. Naming,
 * duration texts, copying, extracting and probing are also called on their own.
 */
#include "media/MediaImporter.h"
#include "ExportTestSupport.h"
#include "MediaFixtures.h"
#include "support/LargePictures.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;
using test::MediaFixtures;

namespace {

// An upper-case UUID without braces, 32 hex digits and 4 hyphens making 36 characters, then an
// optional extension. The extension needs at least one character after its dot, so a name that
// ends in a bare dot does not match.
const QRegularExpression
    copyName(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(\\..+)?$"));

// Gives each test an empty temporary folder and helpers to build requests and files. No window or
// event loop is involved: runMediaImport returns when the work is done.
class MediaImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MediaFixtures::shared().ready());
        ASSERT_TRUE(dir.isValid());
        // Neither Documents nor Media exists at this point, so a successful import has to create
        // the whole path and not just its last folder.
        media = dir.filePath(QStringLiteral("Documents/Media"));
    }

    // Builds a request with the same asset name throughout, so a test can tell the given name
    // apart from one taken from the file. Tests change single fields afterwards where they need a
    // faulty request.
    MediaImportRequest request(const QString& source, MediaAsset::MediaType type,
                               bool extract = false) const {
        MediaImportRequest r;
        r.sourcePath = source;
        r.mediaFolder = media;
        r.name = QStringLiteral("My media");
        r.type = type;
        r.extractAudioTrack = extract;
        return r;
    }

    // A file of the test's folder holding the bytes.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The byte count is compared too, so a short write is noticed. The file is closed
        // when it goes out of scope at the return.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    static QByteArray contents(const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives the same empty array as an empty file. The tests that
        // cut bytes into pieces therefore check the size first.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString media;
    const MediaFixtures& fixtures = MediaFixtures::shared();
};

} // namespace

TEST(MediaImportNames, ExtensionsAndCopyNames) {
    struct Case {
        const char* path;
        const char* extension;
        const char* stem;
    };
    // The last dot decides: my.holiday.mov has the stem my.holiday. A leading dot starts no
    // extension, so .profile is all stem, and a trailing dot belongs to neither part.
    const Case cases[] = {
        {"/a/clip.mp4", "mp4", "clip"},
        {"/a/CLIP.MOV", "MOV", "CLIP"},
        {"/a/my.holiday.mov", "mov", "my.holiday"},
        {"/a/README", "", "README"},
        {"/a/.profile", "", ".profile"},
        {"/a/trailing.", "", "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension));
        EXPECT_EQ(fileNameWithoutExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.stem));
        const QString name = importedFileName(QString::fromUtf8(c.path));
        EXPECT_TRUE(copyName.match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QLatin1Char('.')));
        const QString expectedEnd =
            *c.extension ? QStringLiteral(".") + QString::fromUtf8(c.extension) : QString();
        // The first 36 characters are the UUID, so the rest must be the dot and extension, such as
        // ".mp4", or nothing. The extension's case is kept: CLIP.MOV ends in ".MOV".
        EXPECT_EQ(name.mid(36), expectedEnd);
    }
    // Two calls with the same path must differ, which keeps copies of one source from meeting in
    // the media folder.
    EXPECT_NE(importedFileName(QStringLiteral("x.png")), importedFileName(QStringLiteral("x.png")));
}

// Covers rounding, hours and values that are not a length.
TEST(MediaImportNames, DurationTexts) {
    // 3725 s is 1 hour, 2 minutes and 5 seconds. 59.6 s is rounded to 60 before it is split,
    // giving 0:01:00 and not 0:00:60. Negative and not-a-number values give 00:00:00, which
    // differs from the 0:00:00 of a real zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"},      {65, "0:01:05"},  {3725, "1:02:05"},         {59.6, "0:01:00"},
        {36000, "10:00:00"}, {-1, "00:00:00"}, {std::nan(""), "00:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(mediaDurationText(seconds), QString::fromUtf8(text)) << seconds;
}

// Runs one import per kind, plus a rotated clip, into the same folder and checks the asset's
// fields and the copied bytes.
TEST_F(MediaImporterTest, EachKindIsCopiedAndDescribed) {
    struct Case {
        QString source;
        MediaAsset::MediaType type;
        const char* thumbnail;
        double duration;
        std::optional<QSizeF> size;
    };
    // The rotated clip must report 240 x 320, its size as shown upright. Sound has no size at all,
    // while an image has a length of 0 rather than none, as the check on the duration below
    // requires.
    const Case cases[] = {
        {fixtures.clipWithSound(), MediaAsset::MediaType::video, "video_thumbnail", 1.0, QSizeF(320, 240)},
        {fixtures.rotatedClip(), MediaAsset::MediaType::video, "video_thumbnail", 1.0, QSizeF(240, 320)},
        {fixtures.song(), MediaAsset::MediaType::audio, "audio_thumbnail", 1.0, std::nullopt},
        {fixtures.picture(), MediaAsset::MediaType::image, "image_thumbnail", 0.0, QSizeF(64, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // Taken anew in each round, so dateAdded is compared with a moment just before its own
        // import.
        const Date before = Date::now();
        float lastProgress = 0;
        const MediaImportOutcome outcome =
            runMediaImport(request(c.source, c.type), nullptr, [&](float value) { lastProgress = value; });
        // The text after << is evaluated only when the assertion fails, that is when there is a
        // failure, so reading the optional there is sound.
        ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
        ASSERT_EQ(outcome.assets.size(), 1u);
        // Without an extraction the run's last report is the mark for a finished copy, so a caller
        // must not wait for a higher value to learn that it is over.
        EXPECT_FLOAT_EQ(lastProgress, importProgressCopied);
        const MediaAsset& asset = outcome.assets.front();
        EXPECT_FALSE(asset.id.isNull());
        EXPECT_EQ(asset.name, QStringLiteral("My media"));
        EXPECT_EQ(asset.type, c.type);
        EXPECT_EQ(asset.thumbnail, QString::fromUtf8(c.thumbnail));
        ASSERT_TRUE(asset.duration);
        EXPECT_NEAR(*asset.duration, c.duration, 0.08);
        EXPECT_EQ(asset.size(), c.size);
        EXPECT_GE(asset.dateAdded, before);
        // The copy lies in the media folder under a fresh name with the source's extension.
        const QFileInfo copy(asset.url.toLocalFile());
        EXPECT_EQ(copy.absolutePath(), QDir(media).absolutePath());
        EXPECT_TRUE(copyName.match(copy.fileName()).hasMatch());
        EXPECT_EQ(copy.suffix(), QFileInfo(c.source).suffix());
        // The copy is compared byte by byte: an import does not convert or rewrite the media.
        EXPECT_EQ(contents(copy.filePath()), contents(c.source));
    }
    // One file per case: the imports left nothing else in the folder, such as a partial copy.
    EXPECT_EQ(test::filesIn(media).size(), std::size(cases));
}

// Imports one file twice and the same picture without an extension once, to check that names stay
// apart and follow the source's spelling.
TEST_F(MediaImporterTest, SameFileTwiceGivesTwoCopiesAndNamesKeepTheirCase) {
    const QString upper = dir.filePath(QStringLiteral("SHOT.PNG"));
    const QString bare = dir.filePath(QStringLiteral("shot"));
    ASSERT_TRUE(QFile::copy(fixtures.picture(), upper));
    // This copy has no extension, so the importer can recognise it as a picture only by its
    // content.
    ASSERT_TRUE(QFile::copy(fixtures.picture(), bare));
    const MediaImportOutcome first = runMediaImport(request(upper, MediaAsset::MediaType::image), nullptr);
    const MediaImportOutcome second = runMediaImport(request(upper, MediaAsset::MediaType::image), nullptr);
    const MediaImportOutcome third = runMediaImport(request(bare, MediaAsset::MediaType::image), nullptr);
    ASSERT_EQ(first.assets.size(), 1u);
    ASSERT_EQ(second.assets.size(), 1u);
    ASSERT_EQ(third.assets.size(), 1u);
    EXPECT_NE(first.assets[0].id, second.assets[0].id);
    EXPECT_NE(first.assets[0].url, second.assets[0].url);
    EXPECT_TRUE(first.assets[0].url.toLocalFile().endsWith(QStringLiteral(".PNG")));
    const QString bareName = QFileInfo(third.assets[0].url.toLocalFile()).fileName();
    // Exactly the 36 characters of the UUID: with no extension in the source, no dot is added
    // either.
    EXPECT_EQ(bareName.size(), 36) << bareName.toStdString();
    EXPECT_EQ(third.assets[0].size(), QSizeF(64, 48));
}

// Runs an import with extraction on two clips and looks into the resulting sound file with
// ffprobe, so the importer's own reader does not vouch for its writer.
TEST_F(MediaImporterTest, ExtractedSoundIsOneAacStreamOfTheClipsLength) {
    // AAC sound is copied as it is; uncompressed sound is encoded.
    for (const QString& clip : {fixtures.clipWithSound(), fixtures.clipWithPcmSound()}) {
        SCOPED_TRACE(clip.toStdString());
        // The original goes away once copied: the sound comes from the copy.
        const QString source = dir.filePath(QStringLiteral("chosen.") + QFileInfo(clip).suffix());
        ASSERT_TRUE(QFile::copy(clip, source));
        const MediaImportOutcome outcome =
            runMediaImport(request(source, MediaAsset::MediaType::video, true), nullptr, [&](float value) {
                // Deletes the source as soon as the copy is reported finished, which is before the
                // extraction starts. An extraction that went back to the source would fail below.
                if (value >= importProgressCopied)
                    QFile::remove(source);
            });
        // Proves that the callback did reach the mark and delete the file; otherwise the rest
        // would show nothing about where the sound came from.
        EXPECT_FALSE(QFile::exists(source));
        ASSERT_FALSE(outcome.failure);
        ASSERT_FALSE(outcome.extractionFailure) << outcome.extractionFailure->toStdString();
        ASSERT_EQ(outcome.assets.size(), 2u);
        const MediaAsset& video = outcome.assets[0];
        const MediaAsset& audio = outcome.assets[1];
        EXPECT_EQ(video.type, MediaAsset::MediaType::video);
        EXPECT_EQ(audio.type, MediaAsset::MediaType::audio);
        EXPECT_EQ(audio.name, QStringLiteral("My media - Audio"));
        EXPECT_EQ(audio.thumbnail, QStringLiteral("audio_thumbnail"));
        // The two lengths are equal exactly, not just nearly: the sound asset carries the video's
        // length.
        EXPECT_EQ(audio.duration, video.duration);
        EXPECT_FALSE(audio.width);
        EXPECT_FALSE(audio.height);
        EXPECT_NE(audio.id, video.id);
        const QFileInfo file(audio.url.toLocalFile());
        EXPECT_EQ(file.absolutePath(), QDir(media).absolutePath());
        EXPECT_EQ(file.suffix(), QStringLiteral("m4a"));
        EXPECT_TRUE(copyName.match(file.fileName()).hasMatch());

        const test::ProbedMedia probed = test::probeWithFfprobe(file.filePath());
        // A single stream means that the picture was left out of the file and not carried along
        // with the sound.
        ASSERT_EQ(probed.streams.size(), 1u);
        EXPECT_EQ(probed.streams[0].codecType, QStringLiteral("audio"));
        EXPECT_EQ(probed.streams[0].codecName, QStringLiteral("aac"));
        // Encoding works in whole frames, so the file can be slightly longer or shorter than the
        // clip.
        EXPECT_NEAR(probed.duration, 1.0, 0.1);
    }
}

TEST_F(MediaImporterTest, EachExtractionWritesANewFileAndCopiesNeverReplaceOne) {
    // Here extractAudio is called without runMediaImport, which would have made the folder, so the
    // test makes it.
    ASSERT_TRUE(QDir().mkpath(media));
    const ExtractionOutcome first = extractAudio(fixtures.clipWithSound(), media);
    const ExtractionOutcome second = extractAudio(fixtures.clipWithSound(), media);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // Both calls read the same clip, so the name has to come from something other than the source.
    EXPECT_NE(first.path, second.path);
    EXPECT_EQ(test::filesIn(media).size(), 2u);

    const QString taken = dir.filePath(QStringLiteral("taken.png"));
    // The target holds the song's bytes, not a picture's, so that any overwriting would be visible
    // in the contents.
    ASSERT_TRUE(QFile::copy(fixtures.song(), taken));
    const StepOutcome copied = copyMediaFile(fixtures.picture(), taken, nullptr);
    EXPECT_TRUE(copied.error);
    // Besides reporting an error, the refused copy must leave the file that was there as it was.
    EXPECT_EQ(contents(taken), contents(fixtures.song()));
}

// Tries a silent clip first with extractAudio alone, for the exact error, and then through a full
// import, where the same message is put behind a prefix and the video is still handed back.
TEST_F(MediaImporterTest, AClipWithoutSoundIsImportedAloneWithTheExtractionError) {
    const ExtractionOutcome direct = extractAudio(fixtures.silentClip(), media);
    ASSERT_TRUE(direct.error);
    EXPECT_EQ(direct.error->domain, QStringLiteral("MediaImportView"));
    // Domain and code are compared as well as the text, so changing any of the three breaks this
    // test.
    EXPECT_EQ(direct.error->code, 2);
    EXPECT_EQ(direct.error->message, QStringLiteral("No audio track found in the video"));
    // No path comes with an error, so a caller cannot take up a file that was not written.
    EXPECT_TRUE(direct.path.isEmpty());

    const MediaImportOutcome outcome =
        runMediaImport(request(fixtures.silentClip(), MediaAsset::MediaType::video, true), nullptr);
    ASSERT_EQ(outcome.assets.size(), 1u);
    EXPECT_EQ(outcome.assets[0].type, MediaAsset::MediaType::video);
    // The extraction has its own field in the outcome: a problem there does not make the import as
    // a whole a failure.
    EXPECT_EQ(
        outcome.extractionFailure,
        QStringLiteral("Imported video, but failed to extract audio: No audio track found in the video"));
    // The video's copy stays (it has its asset); no sound file was left.
    EXPECT_EQ(test::filesIn(media), QStringList{QFileInfo(outcome.assets[0].url.toLocalFile()).fileName()});
}

// The request asks for extraction although its kind is audio. The kind decides, so the wish is
// ignored without an error.
TEST_F(MediaImporterTest, ExtractionIsOnlyForVideos) {
    // A movie imported as audio keeps no picture size and extracts nothing.
    const MediaImportOutcome outcome =
        runMediaImport(request(fixtures.clipWithSound(), MediaAsset::MediaType::audio, true), nullptr);
    ASSERT_EQ(outcome.assets.size(), 1u);
    EXPECT_EQ(outcome.assets[0].type, MediaAsset::MediaType::audio);
    EXPECT_EQ(outcome.assets[0].thumbnail, QStringLiteral("audio_thumbnail"));
    EXPECT_FALSE(outcome.assets[0].size());
    // One file, the copy of the movie itself; an extraction would have added a second.
    EXPECT_EQ(test::filesIn(media).size(), 1u);
}

// Each case breaks a different step: no picture track, unreadable content, no source, no folder
// given, and a folder that cannot be made. The message names the step, and the folder must be
// empty each time.
TEST_F(MediaImporterTest, FailuresLeaveNoFileBehind) {
    const QString garbage = dir.filePath(QStringLiteral("broken.mp4"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a movie");
    }
    struct Case {
        MediaImportRequest request;
        QString message; // the failure begins with it
    };
    MediaImportRequest noFolder = request(fixtures.picture(), MediaAsset::MediaType::image);
    // An empty folder name stands for a documents folder that could not be found, and gets its own
    // message.
    noFolder.mediaFolder.clear();
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    MediaImportRequest folderUnderFile = request(fixtures.picture(), MediaAsset::MediaType::image);
    // A folder cannot be made beneath a regular file, so this makes the folder step fail whatever
    // rights the test runs with.
    folderUnderFile.mediaFolder = blocker + QStringLiteral("/Media");
    const Case cases[] = {
        {request(fixtures.song(), MediaAsset::MediaType::video),
         QStringLiteral("Failed to read media metadata: No video track found")},
        {request(garbage, MediaAsset::MediaType::video), QStringLiteral("Failed to read media metadata: ")},
        {request(dir.filePath(QStringLiteral("missing.mov")), MediaAsset::MediaType::video),
         QStringLiteral("Failed to import media: No such file")},
        {noFolder, QStringLiteral("Could not access documents directory")},
        {folderUnderFile, QStringLiteral("Failed to create media directory: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const MediaImportOutcome outcome = runMediaImport(c.request, nullptr);
        ASSERT_TRUE(outcome.failure);
        // Compared by its start because the system or the decoder may supply the rest of the text.
        EXPECT_TRUE(outcome.failure->startsWith(c.message)) << outcome.failure->toStdString();
        EXPECT_TRUE(outcome.assets.empty());
        EXPECT_TRUE(test::filesIn(media).isEmpty()) << test::filesIn(media).join(' ').toStdString();
    }
}

// Separates files refused at first sight from one that is found out after copying, and ends with
// pictures that must pass in spite of a misleading name.
TEST_F(MediaImporterTest, AFileThatIsNoPictureIsRefusedAsAPictureAndLeavesNothing) {
    const QByteArray png = contents(fixtures.picture());
    // Half of an empty array would be an empty file, and the cut-off case would then test the
    // wrong thing.
    ASSERT_FALSE(png.isEmpty());
    const QString refused = QStringLiteral("Failed to read media metadata: No readable image found");
    struct Case {
        const char* label;
        QString source;
        bool copied; // the copy was made before the refusal (and removed again)
    };
    // The cut-off picture has to stay last. The others must leave the media folder unmade, while
    // this one gets as far as the copy, which creates the folder; removing the copy does not
    // remove the folder again.
    const Case cases[] = {
        {"text named .png", write(QStringLiteral("notes.png"), "just words\n"), false},
        {"text named .jpg", write(QStringLiteral("notes.jpg"), "just words\n"), false},
        {"empty file", write(QStringLiteral("empty.png"), {}), false},
        // Its header reads; its pixels only decode once the copy is read in full.
        {"cut-off picture", write(QStringLiteral("cut.png"), png.left(png.size() / 2)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        float lastProgress = 0;
        const MediaImportOutcome outcome =
            runMediaImport(request(c.source, MediaAsset::MediaType::image), nullptr,
                           [&](float value) { lastProgress = value; });
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(*outcome.failure, refused);
        EXPECT_TRUE(outcome.assets.empty());
        // A refusal is a failure and not a cancellation; callers can tell the two apart by these
        // fields.
        EXPECT_FALSE(outcome.cancelled);
        // The last progress value shows how far the run got: the start mark for a refusal before
        // copying, the copied mark when the pixels turned out to be incomplete.
        EXPECT_FLOAT_EQ(lastProgress, c.copied ? importProgressCopied : importProgressStart);
        // Refused before anything was made, or the copy removed again.
        EXPECT_EQ(QFileInfo::exists(media), c.copied);
        EXPECT_TRUE(test::filesIn(media).isEmpty()) << test::filesIn(media).join(' ').toStdString();
    }

    // A picture is known by its content: a PNG named .jpg imports, as the small PNG does.
    for (const QString& source : {fixtures.picture(), write(QStringLiteral("photo.jpg"), png)}) {
        SCOPED_TRACE(source.toStdString());
        const MediaImportOutcome outcome =
            runMediaImport(request(source, MediaAsset::MediaType::image), nullptr);
        ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
        ASSERT_EQ(outcome.assets.size(), 1u);
        EXPECT_EQ(outcome.assets[0].size(), QSizeF(64, 48));
        // The PNG named .jpg is kept byte for byte, so it is neither converted nor re-encoded to
        // suit its name.
        EXPECT_EQ(contents(outcome.assets[0].url.toLocalFile()), png);
    }
    // The two good imports account for both files, so the four refusals before them left none.
    EXPECT_EQ(test::filesIn(media).size(), 2u);
}

// Two very large pictures must pass, and one just over the limit must be refused with its size in
// the message.
TEST_F(MediaImporterTest, LargePhotosImportAndAPictureLargerThanAnExportSaysItsSize) {
    test::LargePictures& pictures = test::LargePictures::shared();
    const QSizeF poster(test::LargePictures::posterSide, test::LargePictures::posterSide);
    for (const auto& [source, size] : {std::pair{pictures.photo(), QSizeF(test::LargePictures::photoSize)},
                                       std::pair{pictures.poster(), poster}}) {
        SCOPED_TRACE(source.toStdString());
        const MediaImportOutcome outcome =
            runMediaImport(request(source, MediaAsset::MediaType::image), nullptr);
        ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
        ASSERT_EQ(outcome.assets.size(), 1u);
        EXPECT_EQ(outcome.assets[0].size(), size);
    }
    EXPECT_EQ(test::filesIn(media).size(), 2u);

    // The limit holds for each side and not for the area: this picture has only 16 rows, but its
    // width of 16385 is one pixel over 16384.
    const MediaImportOutcome refused =
        runMediaImport(request(pictures.tooWide(), MediaAsset::MediaType::image), nullptr);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(*refused.failure,
              QStringLiteral("Failed to read media metadata: The image is 16385 × 16 pixels; "
                             "images can be at most 16384 × 16384 pixels"));
    EXPECT_TRUE(refused.assets.empty());
    // Still the two files from the loop above, so the refused picture added none.
    EXPECT_EQ(test::filesIn(media).size(), 2u);
}

// Offers files that hold no playable sound, then two that do in spite of damage or a wrong
// extension.
TEST_F(MediaImporterTest, AFileThatIsNoSoundIsRefusedAsSoundAndLeavesNothing) {
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    // Has ffmpeg write half a second of a tone; the damaged files further down are cut from its
    // bytes.
    ASSERT_TRUE(test::runMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i",
                                                              "sine=frequency=440:duration=0.5", wav})
                    .ok);
    const QByteArray tone = contents(wav);
    // Makes sure that there is enough data for the cuts to be meaningful, as a file that could not
    // be read would come back empty.
    ASSERT_GT(tone.size(), 1000);
    const QString passwordLink = dir.filePath(QStringLiteral("passwd.wav"));
    // A link is followed to what it points at, so the text behind it decides and not the .wav in
    // the link's name.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), passwordLink));
    struct Case {
        const char* label;
        QString source;
    };
    const Case cases[] = {
        {"empty file", write(QStringLiteral("empty.wav"), {})},
        {"text named .wav", write(QStringLiteral("notes.wav"), "just words\n")},
        {"text named .mp3", write(QStringLiteral("notes.mp3"), "just words\n")},
        {"link to a system text file", passwordLink},
        // The header of a WAV file and no sample after it.
        {"header only", write(QStringLiteral("header.wav"), tone.left(44))},
        {"picture named .wav", write(QStringLiteral("picture.wav"), contents(fixtures.picture()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MediaImportOutcome outcome =
            runMediaImport(request(c.source, MediaAsset::MediaType::audio), nullptr);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(*outcome.failure, QStringLiteral("Failed to read media metadata: No readable sound found"));
        EXPECT_TRUE(outcome.assets.empty());
        // Stricter than an empty folder: the refusal comes before the folder is made. This works
        // only while no import has succeeded, so the good files have to come after this loop.
        EXPECT_FALSE(QFileInfo::exists(media)) << "nothing is made or copied";
    }

    // Sound is known by its content: a cut-off WAV still plays what it holds, an MP3 named
    // .wav plays, and both are copied as they are.
    for (const QString& source : {write(QStringLiteral("cut.wav"), tone.left(tone.size() / 4 * 2)),
                                  write(QStringLiteral("song.wav"), contents(fixtures.song()))}) {
        // The cut keeps size / 4 * 2 bytes, about half and always an even number: 1001 bytes would
        // give 250 * 2 = 500. The length in the file's header is then larger than the data that
        // follows.
        SCOPED_TRACE(source.toStdString());
        const MediaImportOutcome outcome =
            runMediaImport(request(source, MediaAsset::MediaType::audio), nullptr);
        ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
        ASSERT_EQ(outcome.assets.size(), 1u);
        // The cut-off file stays cut off: its header is not repaired on the way into the folder.
        EXPECT_EQ(contents(outcome.assets[0].url.toLocalFile()), contents(source));
    }
}

// Cancels at two stages, in the middle of the copy and after it, by setting the flag from inside
// the progress callback. That makes the moment exact, with no need for a second thread or for
// timing.
TEST_F(MediaImporterTest, CancellingLeavesNothing) {
    // A file large enough to be copied in several chunks.
    const QString big = dir.filePath(QStringLiteral("big.mov"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 24 << 20 is 25165824 bytes of zeros. They are no movie, but the run is stopped while
        // copying, before the copy is read as one.
        ASSERT_TRUE(file.resize(24 << 20));
    }
    // The run is given a pointer to this flag and looks at it as it works; the tests that pass
    // null cannot be cancelled.
    std::atomic<bool> cancel{false};
    std::vector<float> seen;
    const MediaImportOutcome midCopy =
        runMediaImport(request(big, MediaAsset::MediaType::video), &cancel, [&](float value) {
            seen.push_back(value);
            // The first report is the start mark itself, so only a larger value shows that bytes
            // have been copied.
            if (value > importProgressStart)
                cancel = true;
        });
    EXPECT_TRUE(midCopy.cancelled);
    // Cancelling is reported through its own field; no error text is set that a caller might show
    // to the user.
    EXPECT_FALSE(midCopy.failure);
    EXPECT_TRUE(midCopy.assets.empty());
    // At least the start mark and one value within the copy were seen. As the last of them lies
    // below the copied mark, the copy really was interrupted and not finished first.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen.back(), importProgressCopied);
    EXPECT_TRUE(test::filesIn(media).isEmpty());

    // Cancelled once the copy is made, during the extraction.
    cancel = false;
    // This clip's sound is uncompressed and has to be encoded. The flag is set at the copied mark,
    // so the run has to notice it after the copying loop is over.
    const MediaImportOutcome afterCopy = runMediaImport(
        request(fixtures.clipWithPcmSound(), MediaAsset::MediaType::video, true), &cancel, [&](float value) {
            if (value >= importProgressCopied)
                cancel = true;
        });
    EXPECT_TRUE(afterCopy.cancelled);
    EXPECT_TRUE(afterCopy.assets.empty());
    // The finished copy of the video goes too: a cancelled import leaves no file without an asset.
    EXPECT_TRUE(test::filesIn(media).isEmpty());
}

// Checks the length and the still frame that a probe returns: the frame's size, which moment it
// shows and which way up it is.
TEST_F(MediaImporterTest, ProbingGivesLengthAndAnUprightFrame) {
    // The second argument asks for a still frame. The probe of the song below passes false and
    // gets a length without a picture.
    const MediaProbe clip = probeMedia(fixtures.clipWithSound(), true);
    EXPECT_FALSE(clip.error);
    EXPECT_NEAR(clip.duration.value_or(0), 1.0, 0.08);
    EXPECT_EQ(clip.thumbnail.size(), QSize(320, 240));

    // The frame shown at 0.5 s: frame 15 of a clip at 30 frames a second.
    const MediaProbe counted = probeMedia(test::solidColourClip(30, 30, 10), true);
    // Stops here if there is no frame, since reading a pixel from a null image would say nothing
    // useful.
    ASSERT_FALSE(counted.thumbnail.isNull());
    // In this clip the colour tells the frame's number, so one pixel is enough to know which frame
    // was taken: 0.5 s times 30 frames a second is 15.
    EXPECT_EQ(test::frameIndexOfColour(test::pixel(counted.thumbnail, 160, 120)), 15);

    const MediaProbe song = probeMedia(fixtures.song(), false);
    EXPECT_NEAR(song.duration.value_or(0), 1.0, 0.08);
    EXPECT_TRUE(song.thumbnail.isNull());

    // The quarter-turned clip: red half and blue half land where ffmpeg shows them.
    const QString rotated = test::rotatedClip();
    const MediaProbe turned = probeMedia(rotated, true);
    ASSERT_FALSE(turned.error);
    ASSERT_EQ(turned.thumbnail.size(), QSize(240, 320));
    // ffmpeg turns the frame by itself, so its picture serves as an independent reference for the
    // direction of the turn. The size alone would be 240 x 320 for a turn either way.
    const QImage expected = test::decodeFirstFrameWithFfmpeg(rotated);
    ASSERT_EQ(expected.size(), QSize(240, 320));
    // Both points lie in the middle column, 40 pixels from the top and from the bottom of 320
    // rows, well away from the edge between the halves. A turn in the wrong direction would swap
    // their colours.
    for (const QPoint at : {QPoint(120, 40), QPoint(120, 280)})
        EXPECT_TRUE(test::near(test::pixel(turned.thumbnail, at.x(), at.y()),
                               test::pixel(expected, at.x(), at.y()), 8))
            << at.x() << "," << at.y();

    // The file was never made. The probe reports an error and leaves the duration unset instead of
    // giving 0, which is the value images have.
    const MediaProbe broken = probeMedia(dir.filePath(QStringLiteral("nothing.mp4")), true);
    EXPECT_TRUE(broken.error);
    EXPECT_FALSE(broken.duration);
}
