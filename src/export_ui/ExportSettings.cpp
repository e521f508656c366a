/*
 * Turns the dialog's typed texts and choices into defaults, a verdict and finally an export
 * request. The number fields stay text: validate(), calculatedDuration() and request() each parse
 * them afresh, so a parsed value cannot lag behind an edit. validate() stops at the first problem
 * and returns its reason. request() relies on a passing verdict, because it replaces unparsable
 * texts with zeros instead of refusing them. The validation log wraps validate() for repeated
 * queries and remembers the last line it wrote.
 */
#include "ExportSettings.h"

#include "ExportLogging.h"
#include "NumberFields.h"

#include <cmath>

namespace tavrello {

namespace {

// The reason a whole-number field is refused, or an empty text.
QString sideProblem(const QString& text, const QString& name) {
    const std::optional<std::int64_t> value = parseWholeNumber(text);
    // Empty or non-numeric text that yields no value shares one message with zero and negative
    // numbers.
    if (!value || *value <= 0)
        return QStringLiteral("The %1 must be a whole number greater than 0.").arg(name);
    // The limit is compared in 64 bits, before request() narrows the side to int, so an oversized
    // entry is refused rather than cut down.
    if (*value > ExportSettings::maxSide)
        return QStringLiteral("The %1 can be at most %2 pixels, the largest frame the encoders accept.")
            .arg(name)
            .arg(ExportSettings::maxSide);
    return {};
}

} // namespace

VideoExporter::ProResProfile ExportSettings::proResProfileOf(ExportFormat::ProResProfile profile) {
    switch (profile) {
    case ExportFormat::ProResProfile::proxy:
        return VideoExporter::ProResProfile::proRes422Proxy;
    case ExportFormat::ProResProfile::lt:
        return VideoExporter::ProResProfile::proRes422LT;
    case ExportFormat::ProResProfile::standard:
        return VideoExporter::ProResProfile::proRes422;
    case ExportFormat::ProResProfile::hq:
        return VideoExporter::ProResProfile::proRes422HQ;
    case ExportFormat::ProResProfile::fourFourFourFour:
        return VideoExporter::ProResProfile::proRes4444;
    case ExportFormat::ProResProfile::fourFourFourFourXQ:
        return VideoExporter::ProResProfile::proRes4444XQ;
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so
    // compilers can warn when a new profile lacks a case.
    return VideoExporter::ProResProfile::proRes422;
}

ExportSettings ExportSettings::initial(int canvasWidth, int canvasHeight,
                                       std::optional<double> timelineLength,
                                       const ExportFormat& initialFormat) {
    ExportSettings s;
    s.selectedFormat = initialFormat;
    if (initialFormat.imageFormat())
        s.selectedImageFormat = *initialFormat.imageFormat();
    // A ProRes format opens on the movie entry with its profile chosen in the profile picker.
    if (const std::optional<ExportFormat::ProResProfile> profile = initialFormat.proResProfile()) {
        // From here on the profile alone tells ProRes from H.264: validate() names the codec by
        // it, and request() passes it beside the format.
        s.selectedFormat = ExportFormat::video();
        s.selectedProResProfile = proResProfileOf(*profile);
    }
    s.exportWidth = QString::number(canvasWidth);
    s.exportHeight = QString::number(canvasHeight);
    if (timelineLength) {
        // The factor matches the default frame rate text of 60: 12.5 seconds give "750", and the
        // cast drops fractions, so 2.51 seconds give "150". A zero length becomes "0", which
        // validate() refuses. The bound below lies just under 2^63, because casting a larger
        // double to long long is undefined.
        const double frames = *timelineLength * 60.0;
        // Only a finite product that fits the counter becomes the default.
        if (std::isfinite(frames) && std::fabs(frames) < 9.2e18)
            s.numberOfFrames = QString::number(static_cast<long long>(frames));
    }
    return s;
}

std::optional<QString> ExportSettings::unavailableReason(const ExportFormat& format) {
    switch (format.kind()) {
    case ExportFormat::Case::gif:
        return QStringLiteral("Animated GIF export is not available yet: the export engine cannot write GIF "
                              "files.");
    case ExportFormat::Case::projectFile:
        return QStringLiteral("Project files are not written by this dialog: use Export Project in the File "
                              "menu.");
    case ExportFormat::Case::batchExport:
        return QStringLiteral("Several formats at once are exported from the batch export sheet, not from "
                              "this dialog.");
    case ExportFormat::Case::video:
    case ExportFormat::Case::videoProRes:
    case ExportFormat::Case::imageSequence:
        break;
    }
    return std::nullopt;
}

ExportSettings::Validation ExportSettings::validate() const {
    const auto refuse = [](QString reason) { return Validation{false, std::move(reason)}; };
    if (QString problem = sideProblem(exportWidth, QStringLiteral("width")); !problem.isEmpty())
        return refuse(problem);
    if (QString problem = sideProblem(exportHeight, QStringLiteral("height")); !problem.isEmpty())
        return refuse(problem);
    const std::optional<float> fps = parseFrameRate(frameRate);
    // The finiteness test is needed for NaN, which would pass both range checks because its
    // comparisons are false.
    if (!fps || !std::isfinite(*fps) || *fps <= 0.0f)
        return refuse(QStringLiteral("The frame rate must be a number greater than 0, such as 30 or 29.97."));
    if (*fps > maxFrameRate)
        return refuse(
            QStringLiteral("The frame rate can be at most %1 frames per second.").arg(maxFrameRate));
    const std::optional<std::int64_t> frames = parseWholeNumber(numberOfFrames);
    if (!frames || *frames <= 0)
        return refuse(QStringLiteral("The number of frames must be a whole number greater than 0."));
    // The limit counts frames whatever the rate, so at 30 fps it allows two hours.
    if (*frames > maxFrameCount)
        return refuse(QStringLiteral("The number of frames can be at most %1 (one hour at 60 fps).")
                          .arg(maxFrameCount));
    // Checked after the numbers, so a GIF with a bad width reports the width first.
    if (std::optional<QString> reason = unavailableReason(selectedFormat))
        return refuse(*reason);
    // Movies keep their colour at half the horizontal (and for H.264 half the vertical)
    // resolution, so the encoders take even sides only; refusing here beats a failure
    // after the user has chosen a file.
    if (isMovie(selectedFormat)) {
        // sideProblem() has already accepted both texts, so the optionals hold values here, and
        // both are positive.
        const std::int64_t width = *parseWholeNumber(exportWidth);
        const std::int64_t height = *parseWholeNumber(exportHeight);
        if (width % 2 != 0 || height % 2 != 0) {
            QString codec = QStringLiteral("H.264");
            // Without a profile the movie is H.264, so that name stands unless one is chosen.
            if (selectedProResProfile) {
                const bool is4444 = *selectedProResProfile == VideoExporter::ProResProfile::proRes4444 ||
                                    *selectedProResProfile == VideoExporter::ProResProfile::proRes4444XQ;
                codec = is4444 ? QStringLiteral("ProRes 4444") : QStringLiteral("ProRes 422");
            }
            // Adding the remainder raises an odd side by one and leaves an even side alone: 1919 ×
            // 1080 suggests 1920 × 1080.
            return refuse(QStringLiteral("%1 movies need an even width and height (%2 × %3 would do).")
                              .arg(codec)
                              .arg(width + width % 2)
                              .arg(height + height % 2));
        }
    }
    return Validation{true, QString()};
}

double ExportSettings::calculatedDuration() const {
    const std::optional<std::int64_t> frames = parseWholeNumber(numberOfFrames);
    const std::optional<double> fps = parseFrameRateDouble(frameRate);
    // The negated comparison refuses NaN as well as zero and negative rates, which keeps the
    // division defined. With 300 frames, 60 fps gives 5.0 seconds.
    if (!frames || !fps || !(*fps > 0.0))
        return 0.0;
    return double(*frames) / *fps;
}

QString ExportSettings::durationLine() const {
    // Both values go into one arg() call, which substitutes in a single pass, so a "%1" typed as
    // the frame rate is shown literally.
    return QStringLiteral("Duration: %1 seconds @ %2 fps")
        .arg(QString::asprintf("%.2f", calculatedDuration()), frameRate);
}

QString ExportSettings::durationAccessibleText() const {
    return QStringLiteral("Calculated duration: %1 seconds at %2 frames per second")
        .arg(QString::asprintf("%.2f", calculatedDuration()), frameRate);
}

long long ExportSettings::jpegQualityPercent() const {
    return percentOf(jpegQuality);
}

QString ExportSettings::audioNote(long long audioLayerCount) {
    if (audioLayerCount <= 0)
        return QStringLiteral("No audio tracks available");
    return QStringLiteral("%1 audio track%2 available")
        .arg(QString::asprintf("%lld", audioLayerCount),
             audioLayerCount == 1 ? QString() : QStringLiteral("s"));
}

ExportFormat ExportSettings::requestFormat() const {
    // The chosen image format is held apart from selectedFormat, so the sequence is rebuilt with
    // the current choice.
    if (isImageSequence(selectedFormat))
        return ExportFormat::imageSequence(selectedImageFormat);
    return selectedFormat;
}

ExportCoordinator::ExportConfiguration ExportSettings::request(const QUrl& outputURL) const {
    ExportCoordinator::ExportConfiguration c;
    c.format = requestFormat();
    c.width = int(parseWholeNumber(exportWidth).value_or(0));
    c.height = int(parseWholeNumber(exportHeight).value_or(0));
    c.frameRate = parseFrameRate(frameRate).value_or(0.0f);
    // The length travels as a frame count alone, leaving no second value in seconds that could
    // disagree with it.
    c.duration = std::nullopt;
    c.numberOfFrames = parseWholeNumber(numberOfFrames);
    c.outputURL = outputURL;
    c.proResProfile = selectedProResProfile;
    c.includeAudio = includeAudio;
    c.baseFilename = QStringLiteral("frame");
    // Compares the format built above, so the quality is set for JPEG sequences only; other
    // requests keep the configuration's own default.
    if (c.format == ExportFormat::imageSequence(ImageFormat::jpeg))
        c.imageQuality = jpegQuality;
    return c;
}

bool ExportValidationLog::isExportDisabled(const ExportSettings& settings) {
    const ExportSettings::Validation validation = settings.validate();
    if (validation.valid) {
        // Forgetting the last line lets a repeated mistake be logged again: widths "0", "10", "0"
        // write two lines.
        lastReported_.clear();
        return false;
    }
    const QString line =
        QStringLiteral("Invalid export settings: width=%1, height=%2, fps=%3, frames=%4 (%5)")
            .arg(settings.exportWidth, settings.exportHeight, settings.frameRate, settings.numberOfFrames,
                 validation.reason);
    // The reason is part of the compared line, so switching an odd-sized movie from H.264 to
    // ProRes 422 logs anew although the four texts are unchanged.
    if (line != lastReported_) {
        qCWarning(lcExportModal).noquote() << line;
        lastReported_ = line;
        ++lines_;
    }
    return true;
}

} // namespace tavrello
