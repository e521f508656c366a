/*
 * Checks the starter projects built by TemplateRegistry against one table of expected values. The
 * same comparison, expectMatches, runs on the data as built in memory and on data that went to
 * disk and came back through DocumentManager, so both routes are held to the same numbers. The
 * remaining seeding tests cover fresh element ids, an unknown template id, a folder that cannot be
 * made and a write cut short. Seeded files go into a temporary directory per test, while QSettings
 * is shared state that has to be cleared between passes. A last test covers stripUUIDSuffix on
 * plain strings.
 */
#include "document/TemplateRegistry.h"
#include "DocumentTestSupport.h"
#include "document/CanvasPreferencesStore.h"
#include "document/DocumentManager.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;
using Type = CanvasElement::ElementType;

namespace {

// One expected element. Rows stand in the order of data.elements, because expectMatches pairs the
// two by index.
struct Row {
    const char* name;
    Type type;
    QPointF position;
    QSizeF size;
    Color color;
    // Compared for shapes and videos too, not just text elements: the "Page" rectangle must hold
    // "Text" while "Backdrop" must hold an empty string.
    const char* text;
    TextAlignment alignment;
    // Also compared where no text shows, which is why rectangles and ellipses carry 16 here.
    double fontSize;
    double opacity;
    double rotation;
};

// The id is what seedTemplate is given; the other fields are what the resulting project must
// contain.
struct TemplateCase {
    const char* id;
    double duration;
    bool showGrid;
    // Checked even when showGrid is false, so a hidden grid still needs its size of 20.
    double gridSize;
    std::vector<Row> rows;
};

// The order matters: TemplatesMatchTheirTables picks entries by index 0, 1 and 2, while the
// seeding test goes by id. A new template belongs at the end, with its own line in the first test.
const TemplateCase templates[] = {
    {"grid-template",
     5.0,
     true,
     40,
     {
         {"Backdrop",
          Type::rectangle,
          {640, 360},
          {960, 540},
          {0.96, 0.97, 0.98, 1},
          "",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Title",
          Type::text,
          {640, 210},
          {800, 60},
          {0.1, 0.1, 0.12, 1},
          "Grid Template Starter",
          TextAlignment::center,
          36,
          1,
          0},
         {"Accent",
          Type::ellipse,
          {640, 380},
          {140, 140},
          {0.2, 0.55, 0.95, 1},
          "",
          TextAlignment::leading,
          16,
          1,
          0},
     }},
    {"hero-template",
     5.0,
     false,
     20,
     {
         {"Backdrop",
          Type::rectangle,
          {640, 360},
          {1120, 600},
          {0.1, 0.12, 0.16, 1},
          "",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Accent Bar",
          Type::rectangle,
          {640, 240},
          {200, 8},
          {0.25, 0.6, 0.98, 1},
          "",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Title",
          Type::text,
          {640, 300},
          {900, 80},
          {0.96, 0.97, 0.99, 1},
          "Hero Title Template",
          TextAlignment::center,
          48,
          1,
          0},
         {"Subtitle",
          Type::text,
          {640, 370},
          {900, 60},
          {0.78, 0.82, 0.88, 1},
          "A clean starting point for hero sections",
          TextAlignment::center,
          24,
          0.95,
          0},
     }},
    {"video-showcase-template",
     6.0,
     false,
     20,
     {
         {"Page",
          Type::rectangle,
          {640, 360},
          {1160, 620},
          {0.97, 0.98, 1, 1},
          "Text",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Accent Circle",
          Type::ellipse,
          {160, 140},
          {180, 180},
          {0.25, 0.6, 0.98, 1},
          "",
          TextAlignment::leading,
          16,
          0.15,
          0},
         {"Accent Block",
          Type::rectangle,
          {1080, 600},
          {220, 80},
          {0.1, 0.12, 0.16, 1},
          "",
          TextAlignment::leading,
          16,
          0.12,
          -6},
         {"Title",
          Type::text,
          {640, 160},
          {960, 64},
          {0.1, 0.12, 0.16, 1},
          "SaaS Video Showcase",
          TextAlignment::center,
          40,
          1,
          0},
         {"Subtitle",
          Type::text,
          {640, 205},
          {1000, 40},
          {0.3, 0.34, 0.4, 1},
          "Record your screen, then drop the file onto the placeholder below",
          TextAlignment::center,
          18,
          0.9,
          0},
         {"Placeholder Frame",
          Type::rectangle,
          {640, 400},
          {1040, 600},
          {0.9, 0.92, 0.96, 1},
          "",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Screen Recording Placeholder",
          Type::video,
          {640, 400},
          {1024, 576},
          {0.2, 0.5, 0.9, 1},
          "Text",
          TextAlignment::leading,
          16,
          1,
          0},
         {"Tip",
          Type::text,
          {640, 680},
          {1040, 40},
          {0.25, 0.28, 0.35, 1},
          "Tip: Select the video element and replace it with your recording",
          TextAlignment::center,
          16,
          0.85,
          0},
     }},
};

// Numbers are compared exactly, without a tolerance, so the file format has to bring back the same
// doubles. The ASSERT lines leave this function only; the calling test carries on after them.
void expectMatches(const ProjectData& data, const TemplateCase& c) {
    EXPECT_EQ(data.canvasWidth, 1280.0);
    EXPECT_EQ(data.canvasHeight, 720.0);
    EXPECT_EQ(data.duration, c.duration);
    EXPECT_TRUE(data.tracks.empty());
    EXPECT_TRUE(data.mediaAssets.empty());
    EXPECT_TRUE(data.audioLayers.empty());
    // Must stop here when the preferences are missing, since the next line dereferences the
    // optional.
    ASSERT_TRUE(data.canvasPreferences);
    const CanvasPreferences& p = *data.canvasPreferences;
    EXPECT_EQ(p.showGrid, c.showGrid);
    EXPECT_EQ(p.gridSize, c.gridSize);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((Color{p.gridColorR, p.gridColorG, p.gridColorB, p.gridColorA}),
              (Color{0.75, 0.75, 0.78, 1.0}));
    EXPECT_EQ((Color{p.canvasBgColorR, p.canvasBgColorG, p.canvasBgColorB, p.canvasBgColorA}),
              Color::white());
    // Equal sizes are a precondition of the loop, which indexes data.elements with the row number.
    ASSERT_EQ(data.elements.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const Row& r = c.rows[i];
        const CanvasElement& e = data.elements[i];
        // Adds the element's name to each failure in this pass; the checks below would otherwise
        // not tell which row they belong to.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(e.displayName, QString::fromUtf8(r.name));
        EXPECT_EQ(e.type, r.type);
        EXPECT_EQ(e.position, r.position);
        EXPECT_EQ(e.size, r.size);
        EXPECT_EQ(e.color, r.color);
        EXPECT_EQ(e.text, QString::fromUtf8(r.text));
        EXPECT_EQ(e.textAlignment, r.alignment);
        EXPECT_EQ(e.fontSize, r.fontSize);
        EXPECT_EQ(e.opacity, r.opacity);
        EXPECT_EQ(e.rotation, r.rotation);
        // The last three values are the same for all rows, so they are written here instead of in
        // the table. The video placeholder has no asset either.
        EXPECT_EQ(e.scale, 1.0);
        EXPECT_TRUE(e.isAspectRatioLocked);
        EXPECT_FALSE(e.assetURL);
    }
}

} // namespace

// Compares the projects straight from their builder functions, so a failure here points at the
// template itself and not at saving or loading.
TEST(TemplateRegistryTest, TemplatesMatchTheirTables) {
    expectMatches(TemplateRegistry::gridTemplate(), templates[0]);
    expectMatches(TemplateRegistry::heroTemplate(), templates[1]);
    expectMatches(TemplateRegistry::videoShowcaseTemplate(), templates[2]);
}

// Follows a template through the whole route: seedTemplate writes the file, loadProject reads it,
// and the grid settings are then found in QSettings.
TEST(TemplateRegistryTest, SeededFilesLoadBackAndSetTheGridSettings) {
    QTemporaryDir dir;
    for (const TemplateCase& c : templates) {
        SCOPED_TRACE(c.id);
        // Without this, values left by the previous template could satisfy the checks: the hero
        // and video templates both expect a hidden grid of size 20.
        QSettings().clear();
        // Neither "new" nor "deeper" exists on the first pass, so seedTemplate has to create
        // nested folders itself.
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("new/deeper/%1.quennet").arg(c.id)));
        // seedTemplate returns an optional error, so an empty result means success.
        ASSERT_EQ(TemplateRegistry::seedTemplate(QString::fromLatin1(c.id), url), std::nullopt);

        // Declared before the manager, which is given its address, so that it is destroyed after
        // the manager.
        SettingsCanvasPreferencesStore settings;
        DocumentManager manager;
        manager.configure({}, nullptr, std::nullopt, {}, &settings, QSizeF(1280, 720));
        const auto loaded = manager.loadProject(url);
        ASSERT_TRUE(loaded.project);
        // Repacks the loaded project so expectMatches can be reused. The preferences are taken
        // from the settings store and not from the loaded project, which ties the check to what
        // this pass stored.
        ProjectData data;
        data.elements = loaded.project->elements;
        data.tracks = loaded.project->tracks;
        data.duration = loaded.project->duration;
        data.canvasWidth = loaded.project->canvasWidth;
        data.canvasHeight = loaded.project->canvasHeight;
        data.canvasPreferences = settings.canvasPreferences();
        expectMatches(data, c);
        // Reads the raw keys, so renaming one in the store fails here. A missing gridSize would
        // read as 0, which matches neither 20 nor 40.
        EXPECT_EQ(QSettings().value(QStringLiteral("showGrid")).toBool(), c.showGrid);
        EXPECT_EQ(QSettings().value(QStringLiteral("gridSize")).toDouble(), c.gridSize);
    }
}

// Ids fixed inside the template would make two projects share them; seeding the same template
// twice brings that out.
TEST(TemplateRegistryTest, EverySeedGetsNewElementIds) {
    QTemporaryDir dir;
    const QUrl a = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.quennet")));
    const QUrl b = QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.quennet")));
    ASSERT_FALSE(TemplateRegistry::seedTemplate(QStringLiteral("grid-template"), a));
    ASSERT_FALSE(TemplateRegistry::seedTemplate(QStringLiteral("grid-template"), b));
    const auto first = ProjectData::decode(test::readAll(a.toLocalFile()));
    const auto second = ProjectData::decode(test::readAll(b.toLocalFile()));
    // Both files come from one template, so index i stands for the same element in each.
    for (std::size_t i = 0; i < first.elements.size(); ++i)
        EXPECT_NE(first.elements[i].id, second.elements[i].id);
}

TEST(TemplateRegistryTest, UnknownIdsFailWithoutWriting) {
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("x/t.quennet")));
    // Differs from a known id in letter case alone, which pins the lookup as case-sensitive.
    const auto error = TemplateRegistry::seedTemplate(QStringLiteral("Grid-Template"), url);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, QStringLiteral("TemplateRegistry"));
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(error->message, QStringLiteral("Unknown template id: Grid-Template"));
    // The missing folder shows that the id is rejected before anything is created on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));

    // A folder that cannot be made (a file stands in its place).
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // Opening for writing is enough to create the file, even with nothing written. The valid hero
    // id below then gets past the id check and fails at the folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto blocked = TemplateRegistry::seedTemplate(
        QStringLiteral("hero-template"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("file/t.quennet"))));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->code, int(TemplateRegistry::folderNotCreated));
}

TEST(TemplateRegistryTest, AFailedWriteLeavesTheEarlierFile) {
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("t.quennet")));
    {
        // The block closes the file before seeding starts, so the seven bytes are on disk by then.
        QFile earlier(url.toLocalFile());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    std::optional<AppError> error;
    {
        // Confined to a block so that the limit is gone before the checks below read files again.
        test::FileSizeLimit full(64); // the disk fills up mid-write
        error = TemplateRegistry::seedTemplate(QStringLiteral("video-showcase-template"), url);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, int(TemplateRegistry::writeFailed));
    EXPECT_EQ(test::readAll(url.toLocalFile()), QByteArray("earlier"));
    // Comparing the full listing also catches a half-written temporary file left beside the
    // target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.quennet")});
}

TEST(StripUUIDSuffixTest, DropsOnlyAFinalUpperCaseUuid) {
    // The underscore goes together with the id. Lower-case ids stay, as do ids followed by more
    // text and ids with no name before them. Where two ids follow each other only the last is
    // dropped, so one call does not strip repeatedly.
    const std::pair<const char*, const char*> cases[] = {
        {"Poster_3F2504E0-4F89-11D3-9A0C-0305E82C3301", "Poster"},
        {"Poster_3f2504e0-4f89-11d3-9a0c-0305e82c3301", "Poster_3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
        {"_3F2504E0-4F89-11D3-9A0C-0305E82C3301", "_3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"A_3F2504E0-4F89-11D3-9A0C-0305E82C3301_3F2504E0-4F89-11D3-9A0C-0305E82C3301",
         "A_3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"A_3F2504E0-4F89-11D3-9A0C-0305E82C3301 copy", "A_3F2504E0-4F89-11D3-9A0C-0305E82C3301 copy"},
        {"Plain name", "Plain name"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripUUIDSuffix(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
