/*
 * Covers the way from typed text to an export request: texts are parsed strictly, the values
 * validated with a reason for the user, and the settings turned into a request for an output URL.
 * The parsing tables run twice, once plainly and once under a locale with a decimal comma, because
 * the outcome must not depend on the user's language. A helper builds settings from four raw
 * texts, so later tests can feed in unreadable input as easily as numbers. The last test keeps one
 * log across calls, since what it writes depends on the calls before.
 */
#include "export_ui/ExportSettings.h"
#include "export_ui/NumberFields.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

struct WholeCase {
    const char* text;
    std::optional<std::int64_t> value;
};

// The whole text has to be a number: one sign is allowed, but spaces, a fraction, an exponent or a
// thousands separator are refused. Both ends of the 64-bit range are read exactly, and one past
// the top, 9223372036854775808, is refused instead of wrapped or clamped.
const WholeCase wholeCases[] = {
    {"300", 300},
    {"+300", 300},
    {"-1280", -1280},
    {"0", 0},
    {"9223372036854775807", 9223372036854775807LL},
    {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    {"9223372036854775808", std::nullopt},
    {" 300", std::nullopt},
    {"300 ", std::nullopt},
    {"300.0", std::nullopt},
    {"3e2", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"+-3", std::nullopt},
    {"1,280", std::nullopt},
    {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit is no ASCII digit
};

struct RateCase {
    const char* text;
    std::optional<float> value;
};

// Unlike whole numbers, rates may have an exponent, so 2.5e1 is 25. Negative rates are parsed as
// well; the demand for more than 0 belongs to validation.
const RateCase rateCases[] = {
    {"29.97", 29.97f},     {"2.5e1", 25.0f},       {"+30", 30.0f},
    {"-30", -30.0f},       {".5", 0.5f},           {"29,97", std::nullopt},
    {" 30", std::nullopt}, {"\t30", std::nullopt}, {"30 ", std::nullopt},
    {"", std::nullopt},    {"abc", std::nullopt},  {"1e39", std::nullopt}, // beyond single precision
};

void checkParsingTables() {
    for (const WholeCase& c : wholeCases)
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.value) << "text '" << c.text << "'";
    // NaN is unequal to itself and would fail as a table row, so it is checked apart below.
    for (const RateCase& c : rateCases)
        EXPECT_EQ(parseFrameRate(QString::fromUtf8(c.text)), c.value) << "text '" << c.text << "'";
    // Parsed, but never a valid rate.
    EXPECT_TRUE(std::isnan(*parseFrameRate(QStringLiteral("nan"))));
    EXPECT_TRUE(std::isinf(*parseFrameRate(QStringLiteral("inf"))));
}

// The texts go in unparsed, so a case may hold anything a user could type. The remaining fields
// keep the defaults of initial().
ExportSettings settings(const char* width, const char* height, const char* fps, const char* frames,
                        ExportFormat format = ExportFormat::video()) {
    ExportSettings s = ExportSettings::initial(1920, 1080, 5.0, format);
    s.exportWidth = QString::fromUtf8(width);
    s.exportHeight = QString::fromUtf8(height);
    s.frameRate = QString::fromUtf8(fps);
    s.numberOfFrames = QString::fromUtf8(frames);
    return s;
}

} // namespace

TEST(NumberFields, ParsingTables) {
    checkParsingTables();
}

// The same tables while the process's C library and Qt both use a comma as the decimal
// separator: nothing may follow the user's locale.
TEST(NumberFields, ParsingTablesUnderACommaDecimalLocale) {
    QTemporaryDir localeDir;
    const QString target = QDir(localeDir.path()).filePath(QStringLiteral("de_DE.UTF-8"));
    // Built into a temporary folder, so the machine needs no German locale installed. If localedef
    // cannot be started, execute() returns a negative number and the test is skipped.
    const int built = QProcess::execute(QStringLiteral("localedef"),
                                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                         QStringLiteral("UTF-8"), target});
    if (built != 0 && built != 1) // 1: built with warnings
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    const QByteArray previousPath = qgetenv("LOCPATH");
    // Copied into a string, because a later setlocale() call may overwrite the text it returned.
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    // Has to be set before setlocale(), which looks for the locale's files there.
    qputenv("LOCPATH", localeDir.path().toLocal8Bit());
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Proves that the comma is in force; without it the tables could pass and say nothing about
    // locales.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Qt keeps its default locale apart from the C library's, so it is switched as well.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    checkParsingTables();
    const ExportSettings s = settings("1920", "1080", "29.97", "300");
    EXPECT_TRUE(s.validate().valid);
    EXPECT_EQ(s.durationLine(), QStringLiteral("Duration: 10.01 seconds @ 29.97 fps"));

    // Both locales are process-wide and would otherwise reach the tests that run afterwards.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, previousLocale.c_str());
    // A null value means the variable was not set before, so it is removed again instead of being
    // left empty.
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);
}

// Percentages are cut off, not rounded: 0.999 gives 99. Floats stay in single precision, where
// 0.57 × 100 is 57; widened to double first, the same float would give 56.99999 and so 56.
TEST(NumberFields, Percentages) {
    EXPECT_EQ(percentOf(0.0f), 0);
    EXPECT_EQ(percentOf(0.004f), 0);
    EXPECT_EQ(percentOf(0.5f), 50);
    EXPECT_EQ(percentOf(0.57f), 57); // single precision: 57 exactly
    EXPECT_EQ(percentOf(0.999f), 99);
    EXPECT_EQ(percentOf(1.0f), 100);
    EXPECT_EQ(percentOf(0.9), 90);
    EXPECT_EQ(percentOf(0.555), 55);
}

TEST(ExportSettings, DefaultsFromTheProjectAndTheInitialFormat) {
    const ExportSettings none = ExportSettings::initial(1280, 720, std::nullopt, ExportFormat::video());
    EXPECT_EQ(none.exportWidth, QStringLiteral("1280"));
    EXPECT_EQ(none.exportHeight, QStringLiteral("720"));
    EXPECT_EQ(none.frameRate, QStringLiteral("60"));
    EXPECT_EQ(none.numberOfFrames, QStringLiteral("300"));
    EXPECT_TRUE(none.includeAudio);
    EXPECT_DOUBLE_EQ(none.jpegQuality, 0.9);
    EXPECT_FALSE(none.selectedProResProfile);
    EXPECT_EQ(none.selectedImageFormat, ImageFormat::png);
    // 2.5 s × 60 fps = 150. A length whose frame count is too large for an integer, or one that is
    // not a number, falls back to 300, the same as no length at all.
    EXPECT_EQ(ExportSettings::initial(1, 1, 2.5, ExportFormat::video()).numberOfFrames,
              QStringLiteral("150"));
    EXPECT_EQ(ExportSettings::initial(1, 1, 1e300, ExportFormat::video()).numberOfFrames,
              QStringLiteral("300"));
    EXPECT_EQ(ExportSettings::initial(1, 1, std::nan(""), ExportFormat::video()).numberOfFrames,
              QStringLiteral("300"));
    const ExportSettings jpeg =
        ExportSettings::initial(1, 1, 5.0, ExportFormat::imageSequence(ImageFormat::jpeg));
    EXPECT_EQ(jpeg.selectedImageFormat, ImageFormat::jpeg);
    EXPECT_EQ(jpeg.selectedFormat, ExportFormat::imageSequence(ImageFormat::jpeg));
}

TEST(ExportSettings, ValidationTable) {
    struct Case {
        ExportSettings settings;
        bool valid;
        // A part of the message is enough. For valid rows it is empty and found in any text, so
        // there the check that the reason is empty does the work.
        const char* reasonPart;
    };
    auto proRes = [](const char* w, const char* h, VideoExporter::ProResProfile p) {
        ExportSettings s = settings(w, h, "30", "30");
        s.selectedProResProfile = p;
        return s;
    };
    // Limits are tried from both sides: 16384 passes and 16386 fails, which being even cannot fail
    // for oddness; 216000 frames pass, 216001 do not. For an odd width the message names the next
    // even one, so 1921 gives 1922.
    const Case cases[] = {
        {settings("1920", "1080", "60", "300"), true, ""},
        {settings("1920", "1080", "29.97", "+300"), true, ""},
        {settings("0", "1080", "60", "300"), false, "width must be a whole number"},
        {settings("-1280", "1080", "60", "300"), false, "width must be a whole number"},
        {settings("1920", "", "60", "300"), false, "height must be a whole number"},
        {settings("16384", "16384", "60", "300"), true, ""},
        {settings("16386", "1080", "60", "300"), false, "width can be at most 16384 pixels"},
        {settings("1920", "1080", "0", "300"), false, "frame rate must be a number greater than 0"},
        {settings("1920", "1080", "nan", "300"), false, "frame rate must be"},
        {settings("1920", "1080", "inf", "300"), false, "frame rate must be"},
        {settings("1920", "1080", "601", "300"), false, "at most 600 frames per second"},
        {settings("1920", "1080", "60", "300.0"), false, "number of frames must be"},
        {settings("1920", "1080", "60", "216000"), true, ""},
        {settings("1920", "1080", "60", "216001"), false, "at most 216000"},
        {settings("1921", "1080", "60", "300"), false,
         "H.264 movies need an even width and height (1922 × 1080"},
        {proRes("1920", "1081", VideoExporter::ProResProfile::proRes422), false,
         "ProRes 422 movies need an even"},
        {proRes("1921", "1081", VideoExporter::ProResProfile::proRes4444), false, "ProRes 4444 movies need"},
        // Image sequences take any size.
        {settings("1921", "1081", "60", "300", ExportFormat::imageSequence(ImageFormat::png)), true, ""},
        {settings("1920", "1080", "60", "300", ExportFormat::gif()), false,
         "Animated GIF export is not available"},
        {settings("1920", "1080", "60", "300", ExportFormat::projectFile()), false,
         "Project files are not written"},
    };
    for (const Case& c : cases) {
        const ExportSettings::Validation v = c.settings.validate();
        EXPECT_EQ(v.valid, c.valid) << c.settings.exportWidth.toStdString() << "x"
                                    << c.settings.exportHeight.toStdString() << " fps "
                                    << c.settings.frameRate.toStdString() << " frames "
                                    << c.settings.numberOfFrames.toStdString();
        EXPECT_TRUE(v.reason.contains(QString::fromUtf8(c.reasonPart))) << v.reason.toStdString();
        EXPECT_EQ(v.reason.isEmpty(), c.valid);
    }
}

TEST(ExportSettings, DurationAndAudioTexts) {
    EXPECT_EQ(settings("1", "1", "60", "300").durationLine(),
              QStringLiteral("Duration: 5.00 seconds @ 60 fps"));
    // A text that is not a number makes the duration 0.00, and the rate is repeated as typed, even
    // abc.
    EXPECT_EQ(settings("1", "1", "60", "x").durationLine(),
              QStringLiteral("Duration: 0.00 seconds @ 60 fps"));
    EXPECT_EQ(settings("1", "1", "abc", "300").durationLine(),
              QStringLiteral("Duration: 0.00 seconds @ abc fps"));
    EXPECT_EQ(settings("1", "1", "60", "300").durationAccessibleText(),
              QStringLiteral("Calculated duration: 5.00 seconds at 60 frames per second"));
    ExportSettings q = settings("1", "1", "60", "300");
    q.jpegQuality = 0.555;
    EXPECT_EQ(q.jpegQualityPercent(), 55);
    EXPECT_EQ(ExportSettings::audioNote(0), QStringLiteral("No audio tracks available"));
    EXPECT_EQ(ExportSettings::audioNote(1), QStringLiteral("1 audio track available"));
    EXPECT_EQ(ExportSettings::audioNote(2), QStringLiteral("2 audio tracks available"));
}

TEST(ExportSettings, RequestsCarryTheChosenValues) {
    const QUrl out = QUrl::fromLocalFile(QStringLiteral("/tmp/out"));
    // The two format fields are about to disagree: the sequence says PNG, the image format JPEG.
    // The request follows the image format. The text "+90" arrives as the number 90.
    ExportSettings jpeg =
        settings("640", "480", "29.97", "+90", ExportFormat::imageSequence(ImageFormat::png));
    jpeg.selectedImageFormat = ImageFormat::jpeg;
    jpeg.jpegQuality = 0.8;
    const auto j = jpeg.request(out);
    EXPECT_EQ(j.format, ExportFormat::imageSequence(ImageFormat::jpeg));
    EXPECT_EQ(j.imageQuality, 0.8);
    EXPECT_EQ(j.width, 640);
    EXPECT_EQ(j.height, 480);
    EXPECT_EQ(j.frameRate, 29.97f);
    EXPECT_EQ(j.numberOfFrames, 90);
    EXPECT_EQ(j.baseFilename, QStringLiteral("frame"));
    EXPECT_FALSE(j.duration);

    // The quality is still 0.8 in the settings, but a PNG request leaves it out.
    jpeg.selectedImageFormat = ImageFormat::png;
    EXPECT_EQ(jpeg.request(out).format, ExportFormat::imageSequence(ImageFormat::png));
    EXPECT_FALSE(jpeg.request(out).imageQuality);

    ExportSettings movie = settings("1280", "720", "30", "60");
    movie.selectedProResProfile = VideoExporter::ProResProfile::proRes422HQ;
    movie.includeAudio = false;
    movie.jpegQuality = 0.3;
    const auto m = movie.request(out);
    EXPECT_EQ(m.format, ExportFormat::video());
    EXPECT_EQ(m.proResProfile, VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_FALSE(m.includeAudio);
    EXPECT_FALSE(m.imageQuality);
    // Two requests that differ only in their output must have different identities.
    EXPECT_NE(m.identity(), movie.request(QUrl::fromLocalFile(QStringLiteral("/tmp/other"))).identity());
}

TEST(ExportSettings, InvalidSettingsAreLoggedOncePerChange) {
    // Asking again with unchanged invalid settings adds no line, so the check can run at every
    // redraw. The count is 0 while valid, 1 for "3e2", 2 when the text changes to "3e", and 3 when
    // "3e" returns after a valid "300".
    ExportValidationLog log;
    ExportSettings s = settings("1920", "1080", "60", "300");
    for (int redraw = 0; redraw < 5; ++redraw)
        EXPECT_FALSE(log.isExportDisabled(s));
    EXPECT_EQ(log.linesWritten(), 0);
    s.numberOfFrames = QStringLiteral("3e2");
    for (int redraw = 0; redraw < 5; ++redraw)
        EXPECT_TRUE(log.isExportDisabled(s));
    EXPECT_EQ(log.linesWritten(), 1);
    s.numberOfFrames = QStringLiteral("3e");
    EXPECT_TRUE(log.isExportDisabled(s));
    EXPECT_TRUE(log.isExportDisabled(s));
    EXPECT_EQ(log.linesWritten(), 2);
    s.numberOfFrames = QStringLiteral("300");
    EXPECT_FALSE(log.isExportDisabled(s));
    s.numberOfFrames = QStringLiteral("3e");
    EXPECT_TRUE(log.isExportDisabled(s)); // invalid again after a valid spell: reported again
    EXPECT_EQ(log.linesWritten(), 3);
}
