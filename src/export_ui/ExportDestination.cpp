/*
 * Turns the export settings into a runnable request by validating them, asking the user for a
 * target and combining the two. Image sequences go through a folder panel and a loop that settles
 * on a subfolder name, movies through a save panel. An empty optional means invalid settings, a
 * cancelled panel or a confirmation without a path, and the caller should then start nothing.
 * Apart from remembering the chosen folder for later panels, nothing is written: the sequence
 * folder is only named here, not created.
 */
#include "ExportDestination.h"

#include "ExportLogging.h"
#include "document/DialogFolders.h"
#include "export/FrameExporter.h"
#include "export/SequenceSwap.h"

#include <QDir>
#include <QFileInfo>

namespace tavrello {

namespace {

// What "Overwrite" does to the folder: the frames an earlier export left there give way to this
// export's, the rest stays.
QString overwriteText(const QString& folder, const QString& base, ImageFormat format) {
    // Looks only for frames of the format now being exported, so the count and the first and last
    // names in the alert leave out frames of the other image format.
    const QStringList older = sequenceFrameNames(folder, base, format);
    if (older.isEmpty())
        return QStringLiteral("The folder \"%1\" already exists. Overwrite writes this export's frames "
                              "into it; the files in it are kept.")
            .arg(folder);
    return QStringLiteral("The folder \"%1\" already exists and holds %2 frames of an earlier export "
                          "(%3 to %4). Overwrite removes them and writes this export's frames; other files "
                          "in the folder are kept.")
        .arg(folder)
        .arg(older.size())
        .arg(older.first(), older.last());
}

// Asks for a parent folder and returns the path of a subfolder in it, or nothing if no parent was
// chosen. The frames never go straight into the folder the user picked.
std::optional<QString> imageSequenceFolder(const ExportSettings& settings, ExportDesktopServices& services) {
    qCInfo(lcExportModal) << "Showing open panel for parent directory selection";
    const ExportDesktopServices::PanelAnswer answer =
        services.chooseFolder({QStringLiteral("Select Export Folder"), QStringLiteral("Choose"), true,
                               dialogStartFolder(DialogFileKind::imageSequence)});
    if (!answer.confirmed || answer.path.isEmpty()) {
        qCWarning(lcExportModal) << "No parent directory selected for image sequence export";
        return std::nullopt;
    }
    const QString parent = QDir::cleanPath(answer.path);
    rememberDialogFolder(DialogFileKind::imageSequence, parent, true);
    qCInfo(lcExportModal).noquote() << QStringLiteral("Selected parent directory: %1").arg(parent);
    const ImageFormat imageFormat = settings.selectedImageFormat;
    QString candidate = QDir(parent).filePath(QStringLiteral("image_sequence"));
    // Runs until a name is free or the user accepts an existing one. The counter goes up before it
    // is used, so the names tried are image_sequence, image_sequence_2, image_sequence_3 and so
    // on, with no _1.
    for (int counter = 1; QFileInfo::exists(candidate);) {
        const int choice =
            services.runAlert({ExportDesktopServices::Alert::Style::warning,
                               QStringLiteral("Folder Exists"),
                               overwriteText(candidate, QStringLiteral("frame"), imageFormat),
                               {QStringLiteral("Overwrite"), QStringLiteral("Choose New Name")}});
        // Only an explicit press of the first button overwrites. Closing the alert in another way
        // gives 1 or -1, and both move on to the next name.
        if (choice == 0) {
            qCInfo(lcExportModal).noquote()
                << QStringLiteral("Existing folder will be overwritten: %1").arg(candidate);
            break;
        }
        ++counter;
        candidate = QDir(parent).filePath(QStringLiteral("image_sequence_%1").arg(counter));
    }
    qCInfo(lcExportModal).noquote() << QStringLiteral("Final export folder: %1").arg(candidate);
    return candidate;
}

} // namespace

ExportDesktopServices::SavePanelRequest moviePanelRequest(const ExportSettings& settings) {
    // A chosen profile makes the movie ProRes even while selectedFormat is still plain video,
    // because the dialog's profile box changes only selectedProResProfile. Type and proposed name
    // both follow this flag, so the extension matches the container.
    const bool proRes = settings.selectedProResProfile.has_value() ||
                        settings.selectedFormat.kind() == ExportFormat::Case::videoProRes;
    ExportDesktopServices::SavePanelRequest request;
    request.title = QStringLiteral("Export Video");
    request.nameFieldLabel = QStringLiteral("Export As:");
    request.contentType = proRes ? movFileType() : mp4FileType();
    request.proposedName = proRes ? QStringLiteral("export.mov") : QStringLiteral("export.mp4");
    request.directory = dialogStartFolder(DialogFileKind::movie);
    return request;
}

std::optional<ExportCoordinator::ExportConfiguration>
chooseExportDestination(const ExportSettings& settings, ExportDesktopServices& services) {
    // Checked before any panel opens, so the user is not asked for a target that could not be
    // used.
    if (!settings.validate().valid) {
        qCWarning(lcExportModal).noquote()
            << QStringLiteral("Invalid export settings: width=%1, height=%2, fps=%3, frames=%4")
                   .arg(settings.exportWidth, settings.exportHeight, settings.frameRate,
                        settings.numberOfFrames);
        return std::nullopt;
    }
    // Built with an empty URL just to log the parsed numbers; the request that is returned is
    // built at the end, once the target is known.
    const ExportCoordinator::ExportConfiguration preview = settings.request(QUrl());
    qCInfo(lcExportModal).noquote() << QString::asprintf(
        "Starting export with format: %s, resolution: %dx%d, fps: %f, frames: %lld",
        qUtf8Printable(settings.selectedFormat.description()), preview.width, preview.height,
        double(preview.frameRate), static_cast<long long>(preview.numberOfFrames.value_or(0)));
    QString output;
    // The format decides before the profile is looked at, so a ProRes profile left over from an
    // earlier movie choice does not affect an image sequence.
    if (ExportSettings::isImageSequence(settings.selectedFormat)) {
        std::optional<QString> folder = imageSequenceFolder(settings, services);
        if (!folder)
            return std::nullopt;
        output = *folder;
    } else {
        qCInfo(lcExportModal).noquote()
            << QStringLiteral("Showing save panel for format: %1").arg(settings.selectedFormat.description());
        const ExportDesktopServices::PanelAnswer answer =
            services.chooseSaveFile(moviePanelRequest(settings));
        if (!answer.confirmed) {
            qCInfo(lcExportModal) << "Export cancelled by user";
            return std::nullopt;
        }
        if (answer.path.isEmpty()) {
            qCWarning(lcExportModal) << "No output URL selected";
            return std::nullopt;
        }
        // The path is cleaned before it is remembered and turned into a URL, so both uses see the
        // same spelling.
        output = QDir::cleanPath(answer.path);
        rememberDialogFolder(DialogFileKind::movie, output);
        qCInfo(lcExportModal).noquote() << QStringLiteral("Selected output URL: %1").arg(output);
    }
    ExportCoordinator::ExportConfiguration request = settings.request(QUrl::fromLocalFile(output));
    qCInfo(lcExportModal).noquote()
        << QStringLiteral("Configured export with format: %1").arg(request.format.description());
    return request;
}

} // namespace tavrello
