/*
 * Builds the starter designs in code and writes a chosen one to disk as a project file. Each
 * design is a table of rows that one builder turns into elements and canvas settings, without any
 * tracks, media or audio. Seeding looks the id up, checks the target, makes its folder, encodes
 * the design and then writes it, and the first step that fails ends the run with its error. A
 * separate helper strips a trailing UUID from a name.
 */
#include "TemplateRegistry.h"

#include "AtomicWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavrello {

namespace {
// One element of a template as plain literals. Rows are filled by position, and the last three
// fields are all doubles, so changing their order here would still compile while swapping font
// size, opacity and rotation in the tables below.
struct Row {
    const char* displayName;
    CanvasElement::ElementType type;
    QPointF position;
    QSizeF size;
    Color color;
    const char* text;
    TextAlignment alignment;
    double fontSize;
    double opacity;
    // Rows that end at opacity get 0 here; a row gives a tenth value only when its element is
    // turned.
    double rotation = 0.0;
};

// Copies the rows into elements in the order given. The texts become QStrings here, so nothing in
// the result refers to the list, which lives only as long as the call. Tracks, media assets and
// audio layers keep their empty defaults.
ProjectData makeTemplate(double duration, bool showGrid, double gridSize, std::initializer_list<Row> rows) {
    ProjectData data;
    data.duration = duration;
    // Set outright although ProjectData has the same defaults: the rows use absolute positions
    // laid out for 1280 by 720, and a changed default would otherwise shift them against the
    // canvas.
    data.canvasWidth = 1280.0;
    data.canvasHeight = 720.0;
    for (const Row& row : rows) {
        CanvasElement element(row.type, row.position, row.size, QString::fromUtf8(row.displayName));
        element.rotation = row.rotation;
        element.opacity = row.opacity;
        element.color = row.color;
        element.text = QString::fromUtf8(row.text);
        element.textAlignment = row.alignment;
        element.fontSize = row.fontSize;
        data.elements.push_back(std::move(element));
    }
    // Every field is given a value, so the defaults of CanvasPreferences never reach a template.
    // Grid visibility and spacing differ by template; the grid colour and the white background are
    // shared by all of them.
    CanvasPreferences preferences;
    preferences.showGrid = showGrid;
    preferences.gridSize = gridSize;
    preferences.gridColorR = 0.75;
    preferences.gridColorG = 0.75;
    preferences.gridColorB = 0.78;
    preferences.gridColorA = 1.0;
    preferences.canvasBgColorR = 1.0;
    preferences.canvasBgColorG = 1.0;
    preferences.canvasBgColorB = 1.0;
    preferences.canvasBgColorA = 1.0;
    data.canvasPreferences = preferences;
    return data;
}

using Type = CanvasElement::ElementType;
constexpr TextAlignment leading = TextAlignment::leading;
constexpr TextAlignment center = TextAlignment::center;
} // namespace

namespace TemplateRegistry {

// The one template that shows its grid, with a spacing of 40. The backdrop is three quarters of
// the canvas each way: 960 of 1280 and 540 of 720.
ProjectData gridTemplate() {
    return makeTemplate(
        5.0, true, 40.0,
        {
            {"Backdrop",
             Type::rectangle,
             {640, 360},
             {960, 540},
             {0.96, 0.97, 0.98, 1.0},
             "",
             leading,
             16,
             1.0},
            {"Title",
             Type::text,
             {640, 210},
             {800, 60},
             {0.1, 0.1, 0.12, 1.0},
             "Grid Template Starter",
             center,
             36,
             1.0},
            {"Accent", Type::ellipse, {640, 380}, {140, 140}, {0.2, 0.55, 0.95, 1.0}, "", leading, 16, 1.0},
        });
}

// The grid is off, yet its spacing of 20 is still stored with the design, ready for when the grid
// is shown.
ProjectData heroTemplate() {
    return makeTemplate(5.0, false, 20.0,
                        {
                            {"Backdrop",
                             Type::rectangle,
                             {640, 360},
                             {1120, 600},
                             {0.1, 0.12, 0.16, 1.0},
                             "",
                             leading,
                             16,
                             1.0},
                            {"Accent Bar",
                             Type::rectangle,
                             {640, 240},
                             {200, 8},
                             {0.25, 0.6, 0.98, 1.0},
                             "",
                             leading,
                             16,
                             1.0},
                            {"Title",
                             Type::text,
                             {640, 300},
                             {900, 80},
                             {0.96, 0.97, 0.99, 1.0},
                             "Hero Title Template",
                             center,
                             48,
                             1.0},
                            {"Subtitle",
                             Type::text,
                             {640, 370},
                             {900, 60},
                             {0.78, 0.82, 0.88, 1.0},
                             "A clean starting point for hero sections",
                             center,
                             24,
                             0.95},
                        });
}

// Runs 6 rather than 5, unlike the other two. The video placeholder shares its position with the
// frame and is smaller by 16 in width and 24 in height; 1024 by 576 keeps the 16:9 shape of the
// canvas, so moving or resizing one of the pair means adjusting the other. The pale accents get
// their faintness from the element's opacity, 0.15 and 0.12, while their colours keep an alpha of
// 1.
ProjectData videoShowcaseTemplate() {
    return makeTemplate(6.0, false, 20.0,
                        {
                            {"Page",
                             Type::rectangle,
                             {640, 360},
                             {1160, 620},
                             {0.97, 0.98, 1.0, 1.0},
                             "Text",
                             leading,
                             16,
                             1.0},
                            {"Accent Circle",
                             Type::ellipse,
                             {160, 140},
                             {180, 180},
                             {0.25, 0.6, 0.98, 1.0},
                             "",
                             leading,
                             16,
                             0.15},
                            {"Accent Block",
                             Type::rectangle,
                             {1080, 600},
                             {220, 80},
                             {0.1, 0.12, 0.16, 1.0},
                             "",
                             leading,
                             16,
                             0.12,
                             -6.0},
                            {"Title",
                             Type::text,
                             {640, 160},
                             {960, 64},
                             {0.1, 0.12, 0.16, 1.0},
                             "SaaS Video Showcase",
                             center,
                             40,
                             1.0},
                            {"Subtitle",
                             Type::text,
                             {640, 205},
                             {1000, 40},
                             {0.3, 0.34, 0.4, 1.0},
                             "Record your screen, then drop the file onto the placeholder below",
                             center,
                             18,
                             0.9},
                            {"Placeholder Frame",
                             Type::rectangle,
                             {640, 400},
                             {1040, 600},
                             {0.9, 0.92, 0.96, 1.0},
                             "",
                             leading,
                             16,
                             1.0},
                            {"Screen Recording Placeholder",
                             Type::video,
                             {640, 400},
                             {1024, 576},
                             {0.2, 0.5, 0.9, 1.0},
                             "Text",
                             leading,
                             16,
                             1.0},
                            {"Tip",
                             Type::text,
                             {640, 680},
                             {1040, 40},
                             {0.25, 0.28, 0.35, 1.0},
                             "Tip: Select the video element and replace it with your recording",
                             center,
                             16,
                             0.85},
                        });
}

// Ids must match exactly, letter case included: "Hero-Template" gives nothing. A new template
// needs a branch here before seeding can reach it.
std::optional<ProjectData> templateForID(const QString& templateID) {
    if (templateID == QLatin1String("grid-template"))
        return gridTemplate();
    if (templateID == QLatin1String("hero-template"))
        return heroTemplate();
    if (templateID == QLatin1String("video-showcase-template"))
        return videoShowcaseTemplate();
    return std::nullopt;
}

// Returns nothing on success, else an error under one domain whose code tells which step failed.
// The id is looked up first, so an unknown one leaves the disk untouched.
std::optional<AppError> seedTemplate(const QString& templateID, const QUrl& url) {
    const QString domain = QString::fromLatin1(errorDomain);
    const auto data = templateForID(templateID);
    if (!data)
        return AppError{domain, unknownTemplate, QStringLiteral("Unknown template id: ") + templateID};
    // Must come before the folder is worked out, since toLocalFile() gives an empty string for a
    // URL that is not a local file. This case shares its code with a failed write.
    if (!url.isLocalFile())
        return AppError{
            domain, writeFailed,
            QStringLiteral("Could not write \"%1\": only local files can be written").arg(url.toString())};
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    // mkpath() makes missing parents too and also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return AppError{domain, folderNotCreated,
                        QStringLiteral("Could not create the folder \"%1\".").arg(folder)};
    // The whole design is encoded in memory before the target is touched, so a number that cannot
    // be encoded ends here with the encoder's message and no file written.
    QByteArray bytes;
    try {
        bytes = data->encode(ProjectData::Format::pretty);
    } catch (const EncodingError& error) {
        return AppError{domain, invalidValue, error.message()};
    }
    return writeFileAtomically(url, bytes, domain, writeFailed);
}

} // namespace TemplateRegistry

// Takes one trailing "_UUID" off a name: "Title_1B4E28BA-2FA1-11D2-883F-0016D3CCA427" becomes
// "Title".
QString stripUUIDSuffix(const QString& name) {
    // Compiled once and kept for later calls. Only upper-case hex digits match, so a lower-case
    // UUID stays, and the anchor at the end leaves a UUID in the middle of a name alone.
    static const QRegularExpression suffix(
        QStringLiteral("_[A-F0-9]{8}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{12}$"));
    // remove() changes the string it is called on, hence the copy.
    const QString stripped = QString(name).remove(suffix);
    // A name that is nothing but the suffix is returned whole rather than left blank.
    return stripped.isEmpty() ? name : stripped;
}

} // namespace tavrello
