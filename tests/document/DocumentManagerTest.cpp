/*
 * Drives DocumentManager from outside: real files are written to a temporary folder and read back,
 * with scripted dialogs in front of it. A typical path configures elements, a controller and a
 * settings store, saves them as JSON, then decodes the bytes or loads the file again. The failure
 * tests check the error code, that the file on disk kept its bytes and, where a document is open,
 * that its state did not move. QSettings and HOME are shared by the whole process, so tests that
 * change them clear or restore them. The full-disk and locking tests rely on Linux namespaces and
 * the flock tool.
 */
#include "document/DocumentManager.h"
#include "DocumentTestSupport.h"
#include "FakeDialogs.h"
#include "GoldenProject.h"
#include "animation/AnimationController.h"
#include "document/AnimationPropertyManager.h"
#include "document/AtomicWrite.h"
#include "document/CanvasPreferencesStore.h"
#include "document/DialogFolders.h"
#include "document/TrackRebuild.h"
#include "support/Fifo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrello;

namespace {

// Gives each test its own folder, dialogs, controller and manager. The manager starts
// unconfigured, so a test sees the built-in defaults (1280 by 720, 5 s) until it calls configure
// or configureWith.
class DocumentManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works without its
    // folder. QSettings outlives a single test, hence the clear: a grid size left by one test
    // would otherwise show up as a stored preference in the next.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QSettings().clear();
        manager.setDialogs(&dialogs);
    }

    // Builds a URL for a name inside the temporary folder without creating the file, so it also
    // serves for targets that are meant to be missing.
    QUrl fileUrl(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // Replaces the elements and keeps the same controller, with no project, no audio layers and a
    // 1920 by 1080 canvas. Calling it again is how tests change the design between two saves; the
    // working file and the unsaved flag survive that. Without a store, the saved data carries no
    // canvas settings.
    void configureWith(std::vector<CanvasElement> elements, CanvasPreferencesStore* store = nullptr) {
        manager.configure(std::move(elements), &controller, std::nullopt, {}, store, QSizeF(1920, 1080));
    }

    // Valid in every field the encoder checks, so a save of it succeeds; a test that needs a bad
    // element breaks one field of the result. The x argument makes neighbouring elements differ in
    // position.
    static CanvasElement rectangle(double x = 10) {
        return CanvasElement(CanvasElement::ElementType::rectangle, QPointF(x, 20), QSizeF(30, 40),
                             QStringLiteral("Rect"));
    }

    QTemporaryDir dir;
    test::FakeDialogs dialogs;
    AnimationController controller;
    SettingsCanvasPreferencesStore settingsStore;
    // Declared last so that it is destroyed first: the manager is given raw pointers to the
    // dialogs, the controller and the store above it, and those must still exist while it is torn
    // down.
    DocumentManager manager;
};

} // namespace

// Without a working file there is nowhere to write, so the call returns false but emits no
// saveFailed. That separates "nothing to save to" from a write that went wrong, and the empty
// folder shows that no default name was made up.
TEST_F(DocumentManagerTest, SavingTheWorkingFileNeedsOne) {
    configureWith({rectangle()});
    QSignalSpy failures(&manager, &DocumentManager::saveFailed);
    EXPECT_FALSE(manager.saveWorkingFile());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(failures.count(), 0);
}

// No configure call has run here, so the values read back are the manager's own fallbacks: no
// elements or tracks, 5 s, 1280 by 720 and no canvas settings. The save also clears the unsaved
// flag that was set just before it.
TEST_F(DocumentManagerTest, AnUnconfiguredManagerSavesAnEmptyDesign) {
    manager.setProjectURL(fileUrl(QStringLiteral("empty.quennet")));
    manager.setHasUnsavedChanges(true);
    EXPECT_TRUE(manager.saveWorkingFile());
    EXPECT_FALSE(manager.hasUnsavedChanges());
    const ProjectData saved =
        ProjectData::decode(test::readAll(dir.filePath(QStringLiteral("empty.quennet"))));
    EXPECT_TRUE(saved.elements.empty());
    EXPECT_TRUE(saved.tracks.empty());
    EXPECT_EQ(saved.duration, 5.0);
    EXPECT_EQ(saved.canvasWidth, 1280.0);
    EXPECT_EQ(saved.canvasHeight, 720.0);
    EXPECT_FALSE(saved.canvasPreferences);
}

TEST_F(DocumentManagerTest, ProjectDataTakesTheLiveStateAndSettings) {
    controller.setDuration(8.0);
    // The setter does nothing because this test looks at what is recorded, not at playback. One
    // keyframe is enough for the track to be counted in the project data.
    controller.addTrack<double>(QStringLiteral("X_opacity"), [](const double&) {})->addKeyframe({0, 0.5, {}});
    Project project;
    project.id = QUuid::createUuid();
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.url = QUrl::fromLocalFile(QStringLiteral("/a.png"));
    project.mediaAssets = {asset};
    AudioLayer layer;
    layer.id = QUuid::createUuid();
    manager.configure({rectangle()}, &controller, project, {layer}, &settingsStore, QSizeF(1920, 1080));
    // The size recorded is the width and height the preferences edit, not the configured size.
    ASSERT_TRUE(manager.setCanvasWidth(800));
    EXPECT_EQ(manager.canvasSize(), QSizeF(1920, 1080));

    // Width and height come from different places: 800 was set through setCanvasWidth, while 1080
    // is still the configured height. A save therefore records 800 by 1080 although canvasSize
    // still answers 1920 by 1080.
    const ProjectData data = manager.createProjectData();
    EXPECT_EQ(data.elements.size(), 1u);
    EXPECT_EQ(data.tracks.size(), 1u);
    EXPECT_EQ(data.duration, 8.0);
    EXPECT_EQ(data.canvasWidth, 800.0);
    EXPECT_EQ(data.canvasHeight, 1080.0);
    EXPECT_EQ(data.mediaAssets.size(), 1u);
    EXPECT_EQ(data.audioLayers.size(), 1u);
    ASSERT_TRUE(data.canvasPreferences);
    EXPECT_EQ(*data.canvasPreferences, CanvasPreferences()); // the settings' defaults

    // Without a controller: no tracks, 5 s and no settings, whatever is configured.
    manager.configure({rectangle()}, nullptr, project, {}, &settingsStore, QSizeF(1920, 1080));
    const ProjectData bare = manager.createProjectData();
    EXPECT_TRUE(bare.tracks.empty());
    EXPECT_EQ(bare.duration, 5.0);
    EXPECT_FALSE(bare.canvasPreferences);
    // An undo snapshot needs a controller, unlike createProjectData, which falls back to defaults.
    // Callers have to handle the empty result.
    EXPECT_EQ(manager.encodeProjectState(), std::nullopt);
}

TEST_F(DocumentManagerTest, SizesThatAreNotFinitePositiveLengthsAreRefused) {
    // Nor is a side larger than any export writes (it would save a file that does not open), or
    // under one pixel (no export can draw it).
    for (double bad :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          maxExportSide + 0.5, 1e308, 0.4, std::numeric_limits<double>::denorm_min(), 0.999}) {
        EXPECT_FALSE(manager.setCanvasWidth(bad));
        EXPECT_FALSE(manager.setCanvasHeight(bad));
        // configure returns no verdict, so a bad width is tried here and its effect checked after
        // the loop. The size is refused as a whole: the height of 500 is valid on its own, yet the
        // canvas height stays 720.
        manager.configure({}, &controller, std::nullopt, {}, nullptr, QSizeF(bad, 500));
    }
    EXPECT_EQ(manager.canvasWidth(), 1280.0);
    EXPECT_EQ(manager.canvasHeight(), 720.0);
    EXPECT_EQ(manager.canvasSize(), QSizeF(1280, 720));
    // Both ends of the range are included: 16384 is accepted where 16384.5 was refused, and 1.0 is
    // accepted where 0.999 was refused.
    EXPECT_TRUE(manager.setCanvasWidth(maxExportSide));
    EXPECT_EQ(manager.canvasWidth(), 16384.0);
    EXPECT_TRUE(manager.setCanvasHeight(1.0));
    EXPECT_EQ(manager.canvasHeight(), 1.0);
}

// Bad values are replaced one by one, not by dropping the whole set. A grid size of -4, a red of
// "nan" and a green of "red" read as their defaults, while the background alpha of 0.5 is valid
// and survives.
TEST_F(DocumentManagerTest, StoredCanvasSettingsThatCannotBeSavedReadAsDefaults) {
    QSettings settings;
    settings.setValue(QStringLiteral("gridSize"), -4.0);
    settings.setValue(QStringLiteral("gridColorR"), QStringLiteral("nan"));
    settings.setValue(QStringLiteral("gridColorG"), QStringLiteral("red"));
    settings.setValue(QStringLiteral("canvasBgColorA"), 0.5);
    settings.sync();
    CanvasPreferences expected;
    expected.canvasBgColorA = 0.5;
    EXPECT_EQ(settingsStore.canvasPreferences(), expected);

    // The same rule seen from the writing side: an infinite grid size and a NaN blue are handed to
    // the store, and reading back gives the defaults for them. The switch changed in the same call
    // is kept, so one bad number does not cost the other settings.
    CanvasPreferences bad = expected;
    bad.gridSize = std::numeric_limits<double>::infinity();
    bad.gridColorB = std::numeric_limits<double>::quiet_NaN();
    bad.showGrid = false;
    settingsStore.setCanvasPreferences(bad);
    expected.showGrid = false;
    EXPECT_EQ(settingsStore.canvasPreferences(), expected);
    // So a file saved with these settings always encodes.
    configureWith({rectangle()}, &settingsStore);
    EXPECT_TRUE(manager.encodeProjectState());
}

// Walks through cancel, choose, save and choose again. A cancelled dialog must leave the working
// file unset; a chosen one becomes the target that saveWorkingFile writes to from then on.
TEST_F(DocumentManagerTest, ExportAsMakesTheChosenFileTheWorkingFile) {
    configureWith({rectangle()});
    manager.setHasUnsavedChanges(true);

    // An empty answer is how the scripted dialogs report that the user cancelled. The request is
    // recorded all the same, which lets the proposed name and message be checked.
    dialogs.answer.reset();
    EXPECT_FALSE(manager.exportProjectAs());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].proposedFileName, QStringLiteral("Tavrello Project.quennet"));
    EXPECT_EQ(dialogs.requests[0].message, QStringLiteral("Export your Tavrello project"));
    EXPECT_EQ(dialogs.requests[0].fileExtension, QStringLiteral("quennet"));
    EXPECT_TRUE(manager.projectURL().isEmpty());

    const QUrl chosen = fileUrl(QStringLiteral("Chosen.quennet"));
    dialogs.answer = chosen;
    // Created after the cancelled attempt, so the single change counted below belongs to the
    // accepted one.
    QSignalSpy urlChanges(&manager, &DocumentManager::projectURLChanged);
    EXPECT_TRUE(manager.exportProjectAs());
    EXPECT_EQ(manager.projectURL(), chosen);
    EXPECT_EQ(urlChanges.count(), 1);
    EXPECT_TRUE(manager.hasUnsavedChanges()); // Export As leaves the flag alone
    EXPECT_EQ(ProjectData::decode(test::readAll(chosen.toLocalFile())).elements.size(), 1u);

    // A second element makes the next write distinguishable from the first: the file held one
    // element after Export As and holds two after saveWorkingFile, which also clears the flag.
    configureWith({rectangle(), rectangle(50)});
    EXPECT_TRUE(manager.saveWorkingFile());
    EXPECT_FALSE(manager.hasUnsavedChanges());
    EXPECT_EQ(ProjectData::decode(test::readAll(chosen.toLocalFile())).elements.size(), 2u);

    // With a working file set, the dialog proposes that file's own name and folder instead of the
    // generic project name. Cancelling here does not matter, only the request is read.
    dialogs.answer.reset();
    manager.exportProjectAs();
    EXPECT_EQ(dialogs.requests.back().proposedFileName, QStringLiteral("Chosen.quennet"));
    EXPECT_EQ(dialogs.requests.back().directory, QDir(dir.path()).absolutePath());
}

TEST_F(DocumentManagerTest, ExportAsGivesTheFileTheProjectExtension) {
    configureWith({rectangle()});
    // The extension is appended unless the name already ends in it, compared with case. "Reel
    // v1.2" has a suffix, but not the project's, so it becomes "Reel v1.2.quennet";
    // "Shouting.QUENNET" differs in case and gets a second one.
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"Poster", "Poster.quennet"},
                 {"Reel v1.2", "Reel v1.2.quennet"},
                 {"Kept.quennet", "Kept.quennet"},
                 {"Shouting.QUENNET", "Shouting.QUENNET.quennet"}};
    for (const auto& c : cases) {
        dialogs.answer = fileUrl(QString::fromUtf8(c.typed));
        ASSERT_TRUE(manager.exportProjectAs()) << c.typed;
        const QUrl written = fileUrl(QString::fromUtf8(c.written));
        EXPECT_EQ(manager.projectURL(), written) << c.typed;
        EXPECT_EQ(ProjectData::decode(test::readAll(written.toLocalFile())).elements.size(), 1u) << c.typed;
        // When the name was completed, nothing may be left under the name as typed; a stray empty
        // file there would look like a second project.
        if (QString::fromUtf8(c.typed) != QString::fromUtf8(c.written)) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.typed)))) << c.typed;
        }
    }
}

// Loading has a side effect on the user's settings: the canvas settings in the file are written
// through the configured store. A file that has none must not reset what the user chose. The
// project name is the file name without its extension.
TEST_F(DocumentManagerTest, LoadingCopiesTheFilesCanvasSettings) {
    const ProjectData golden = test::goldenProject();
    const QUrl withPrefs = fileUrl(QStringLiteral("with.quennet"));
    ASSERT_TRUE(QFile::copy(test::goldenProjectPath(), withPrefs.toLocalFile()));
    configureWith({}, &settingsStore);

    const auto result = manager.loadProject(withPrefs);
    // The message after << is evaluated only when the assertion fails, and that is the case in
    // which result.error holds a value.
    ASSERT_TRUE(result.project) << result.error->message.toStdString();
    EXPECT_EQ(settingsStore.canvasPreferences(), *golden.canvasPreferences);
    // Read through a separate QSettings object to show that the value went into the stored
    // settings under this key and is not merely held by the store.
    EXPECT_EQ(QSettings().value(QStringLiteral("gridSize")).toDouble(), 40.0);
    EXPECT_EQ(result.project->projectName, QStringLiteral("with"));
    EXPECT_EQ(manager.projectURL(), withPrefs);
    EXPECT_EQ(manager.canvasSize(), QSizeF(1280, 720));

    // A file without canvas settings leaves the user's as they are.
    ProjectData without = golden;
    // Only the settings and the width are changed from the golden project, so the 640 read at the
    // end can have come from this file alone.
    without.canvasPreferences.reset();
    without.canvasWidth = 640;
    const QUrl plain = fileUrl(QStringLiteral("Poster_3F2504E0-4F89-11D3-9A0C-0305E82C3301.quennet"));
    QFile file(plain.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(without.encode(ProjectData::Format::pretty));
    file.close();
    CanvasPreferences mine;
    mine.gridSize = 12;
    settingsStore.setCanvasPreferences(mine);
    const auto second = manager.loadProject(plain);
    ASSERT_TRUE(second.project);
    EXPECT_EQ(settingsStore.canvasPreferences(), mine);
    // The identifier at the end of the file name is part of the project name; nothing is trimmed
    // from it.
    EXPECT_EQ(second.project->projectName, QStringLiteral("Poster_3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(manager.canvasWidth(), 640.0);
}

// The strictest round trip here: load, hand everything to the live editor objects, save, and
// compare bytes. A field that is dropped, rounded or reordered on the way shows up as a
// difference.
TEST_F(DocumentManagerTest, TheGoldenFileLoadedIntoALiveEditorStateSavesByteIdentical) {
    const QUrl source = fileUrl(QStringLiteral("golden.quennet"));
    ASSERT_TRUE(QFile::copy(test::goldenProjectPath(), source.toLocalFile()));
    // The store has to be configured before the load, because loadProject copies the file's canvas
    // settings into it and the save further down reads them back from there.
    manager.configure({}, &controller, std::nullopt, {}, &settingsStore, QSizeF(1280, 720));
    const auto result = manager.loadProject(source);
    ASSERT_TRUE(result.project);

    // What the editor does with a loaded file: rebuild the tracks, configure, save.
    const auto& loaded = *result.project;
    // The tracks are rebuilt in the controller because a save takes tracks and duration from the
    // live controller, not from the loaded project. Skipping this step or the duration would write
    // an unanimated design.
    rebuildTracks(controller, loaded.tracks, loaded.elements);
    controller.setDuration(loaded.duration);
    Project project;
    // A fresh random id on purpose: the bytes still have to match, so the project id is not
    // something the saved file contains.
    project.id = QUuid::createUuid();
    project.mediaAssets = loaded.mediaAssets;
    manager.configure(loaded.elements, &controller, project, loaded.audioLayers, &settingsStore,
                      QSizeF(loaded.canvasWidth, loaded.canvasHeight));
    const QUrl copy = fileUrl(QStringLiteral("copy.quennet"));
    ASSERT_TRUE(manager.save(copy));
    // The golden file is indented, as files were written before; a save writes the same JSON
    // without indentation.
    const std::string compact = Json::parse(test::readAll(test::goldenProjectPath()).toStdString()).dump();
    // Parsing the golden text and dumping it without an indent gives the expected bytes, so the
    // comparison ignores the layout of the golden file but not its values or key order.
    EXPECT_EQ(test::readAll(copy.toLocalFile()), QByteArray::fromStdString(compact));
    // Guards against a return to indented output: the saved copy must be under three quarters of
    // the golden file's size.
    EXPECT_LT(test::readAll(copy.toLocalFile()).size(),
              test::readAll(test::goldenProjectPath()).size() * 3 / 4);
}

namespace {
// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// local list. The test clears it before installing the handler.
QStringList elementLines;
// Keeps the lines of the element category and swallows the rest while it is installed. The
// category pointer is tested first, since QLatin1String would otherwise be built from a null
// pointer.
void keepElementLines(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category &&
        QLatin1String(context.category) == QLatin1String("com.app.Tavrello.CanvasElement"))
        elementLines << message;
}
} // namespace

// Snapshots are taken for undo, where a log line for every element would flood the output. The
// save that follows is the counter-check: it must print at least two lines for the two elements,
// otherwise an empty list would prove only that the capture failed.
TEST_F(DocumentManagerTest, UndoSnapshotsPrintNoLineForEachElementWhileASavePrintsThem) {
    configureWith({rectangle(10), rectangle(50)});
    elementLines.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepElementLines);
    const std::optional<QByteArray> snapshot = manager.encodeProjectState();
    const std::optional<ProjectData> restored =
        snapshot ? DocumentManager::decodeProjectState(*snapshot) : std::nullopt;
    // Copied before the save, because the handler keeps appending to the same list and the save is
    // expected to add lines.
    const QStringList duringUndo = elementLines;
    ASSERT_TRUE(manager.save(fileUrl(QStringLiteral("lines.quennet"))));
    qInstallMessageHandler(before);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->elements.size(), 2u);
    EXPECT_TRUE(duringUndo.isEmpty()) << duringUndo.join('\n').toStdString();
    EXPECT_GE(elementLines.size(), 2) << "a save no longer says what it writes";
}

// Checks the promise behind largestEditedSize: a file accepted on opening must still fit after the
// editor has added its tracks and the numbers have grown to their longest text. The design is
// opened, edited to the extreme, saved and measured again.
TEST_F(DocumentManagerTest, ADesignThatOpensStillFitsOnceTheEditorFillsItInAndSavesIt) {
    // A design written as briefly as the reader takes it: no optional field, short numbers,
    // a track of the editor's own with two keyframes and a text track of another writer.
    const QUuid textId = QUuid::createUuid();
    QByteArray elements;
    for (const CanvasElement::ElementType type : CanvasElement::allElementTypes) {
        // The text element gets an id chosen beforehand because the two tracks below name it; the
        // others need ids that are merely distinct. Image elements also get an asset URL.
        const QUuid id = type == CanvasElement::ElementType::text ? textId : QUuid::createUuid();
        elements +=
            QByteArray(elements.isEmpty() ? "" : ",") + "{\"id\":\"" + id.toByteArray(QUuid::WithoutBraces) +
            "\",\"type\":\"" + CanvasElement::rawValue(type).toUtf8() +
            "\",\"position\":\"1,1\",\"size\":\"1,1\",\"rotation\":0,\"opacity\":1,\"text\":\"Héllo\","
            "\"textAlignment\":\"center\",\"displayName\":\"\\n\",\"isAspectRatioLocked\":false" +
            (type == CanvasElement::ElementType::image ? ",\"assetURL\":\"file:///a%20b.png\"" : "") + "}";
    }
    const QByteArray tracks = "{\"id\":\"" + uuidText(textId).toUtf8() +
                              "_position\",\"valueType\":\"CGPoint\",\"keyframes\":[{\"time\":0,\"value\":\"{"
                              "1,1}\",\"easing\":\"x\"},"
                              "{\"time\":1,\"value\":\"{2,2}\",\"easing\":\"customCubicBezier(0,0,1,1)\"}]},"
                              "{\"id\":\"" +
                              uuidText(textId).toUtf8() +
                              "_text\",\"valueType\":\"String\",\"keyframes\":[{\"time\":0,\"value\":\"Hi\","
                              "\"easing\":\"linear\"}]}";
    const QUrl brief = fileUrl(QStringLiteral("brief.quennet"));
    {
        QFile file(brief.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "{\"elements\":[" + elements + "],\"tracks\":[" + tracks +
            "],\"duration\":1,\"canvasWidth\":9,\"canvasHeight\":9,\"mediaAssets\":[],\"audioLayers\":[]}");
    }
    const DocumentManager::ReadResult read = DocumentManager::readProjectFile(brief);
    ASSERT_TRUE(read.contents) << read.error->message.toStdString();
    // The upper bound is computed from the brief file before any edit. The size written after the
    // edits is compared with it, so it has to foresee tracks that do not exist yet.
    const qint64 bound = read.contents->data.largestEditedSize();

    // The editor at its most: every element selected and edited in every field it animates,
    // to numbers of the longest text, each edit realigning the time-0 keyframe.
    std::vector<CanvasElement> live = read.contents->data.elements;
    rebuildTracks(controller, read.contents->data.tracks, live);
    // Passes the local vector itself to each edit, so changes land in the elements that are saved
    // later. The loop below walks the same vector, which means an edit may change elements but
    // must not add or remove them. The edit's result is not needed here.
    const ElementListBinding binding = [&](const std::function<bool(std::vector<CanvasElement>&)>& edit) {
        edit(live);
    };
    // Chosen for its length as text: a sign, 17 significant digits and a three-digit negative
    // exponent, 24 characters in all. A number such as 1 in the brief file can thus grow by 23
    // characters.
    constexpr double longest = -2.2250738585072014e-308;
    for (CanvasElement& element : live) {
        // The first call comes before the changes so that the element has its tracks; the second,
        // after them, carries the extreme values into the keyframes.
        AnimationPropertyManager(controller).updateAnimationProperties(&element, binding, {});
        element.position = QPointF(longest, longest);
        element.size = QSizeF(longest, longest);
        element.rotation = element.opacity = element.scale = element.fontSize = longest;
        element.color = Color::rgba(longest, longest, longest, longest);
        // A copy, so that the values handed to the second call stay fixed even though the binding
        // gives that call write access to the element in the vector.
        const CanvasElement edited = element;
        AnimationPropertyManager(controller).updateAnimationProperties(&edited, binding);
    }
    manager.configure(live, &controller, std::nullopt, {}, &settingsStore, QSizeF(9, 9));
    const QUrl saved = fileUrl(QStringLiteral("saved.quennet"));
    ASSERT_TRUE(manager.save(saved));
    const qint64 written = QFileInfo(saved.toLocalFile()).size();
    EXPECT_LE(written, bound);
    // Keeps the upper bound meaningful: had the editor added next to nothing, the size check above
    // would pass without testing anything. Growth beyond three times the brief file shows that the
    // fields and tracks were really filled in.
    EXPECT_GT(written, test::readAll(brief.toLocalFile()).size() * 3) << "the editor filled in little";
    EXPECT_EQ(controller.trackCount(), 5 * 5 + 1 + 1);

    // Read again, the design measures as before: edited so again, it fits again.
    const DocumentManager::ReadResult again = DocumentManager::readProjectFile(saved);
    ASSERT_TRUE(again.contents) << again.error->message.toStdString();
    // The measure must not creep upwards with each cycle. If the filled-in file measured larger
    // than the brief one, repeated saving and opening could push an accepted design over the
    // limit.
    EXPECT_EQ(again.contents->data.largestEditedSize(), bound);
}

// One damaged input. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores; mentions is a piece of text the error message must contain.
struct BadFileCase {
    const char* name;
    QByteArray bytes;
    int code;
    const char* mentions;
};

class BadProjectFileTest : public DocumentManagerTest, public ::testing::WithParamInterface<BadFileCase> {};

// Follows one bad file through three stages: the load fails and leaves the open document alone, an
// ordinary save to that path is refused, and an explicit Export As to it succeeds. It runs once
// for each input listed below.
TEST_P(BadProjectFileTest, GivesAClearErrorAndChangesNothing) {
    const BadFileCase c = GetParam();
    // An open document with a working file, unsaved changes and canvas settings.
    const QUrl working = fileUrl(QStringLiteral("working.quennet"));
    configureWith({rectangle()}, &settingsStore);
    manager.setProjectURL(working);
    manager.setHasUnsavedChanges(true);
    CanvasPreferences mine;
    mine.gridSize = 24;
    settingsStore.setCanvasPreferences(mine);

    const QUrl bad = fileUrl(QStringLiteral("bad.quennet"));
    {
        QFile file(bad.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    // The spies start after the setup, whose own calls already changed the URL and the flag; the
    // zero counts below then speak for the load alone.
    QSignalSpy urlChanges(&manager, &DocumentManager::projectURLChanged);
    QSignalSpy flagChanges(&manager, &DocumentManager::hasUnsavedChangesChanged);
    const auto result = manager.loadProject(bad);
    ASSERT_FALSE(result.project);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, QStringLiteral("DocumentManager"));
    EXPECT_EQ(result.error->code, c.code);
    EXPECT_TRUE(result.error->message.contains(QString::fromUtf8(c.mentions)))
        << result.error->message.toStdString();
    // Whoever shows the message names the file ("Could not open the project file at …"); the
    // message does not name it again.
    EXPECT_FALSE(result.error->message.contains(bad.toLocalFile())) << result.error->message.toStdString();
    // However long a value the file holds, the message quotes a short piece of it: an alert
    // laying out a megabyte would hold the window for minutes.
    EXPECT_LE(result.error->message.size(), 300) << result.error->message.left(400).toStdString();
    EXPECT_EQ(manager.projectURL(), working);
    EXPECT_TRUE(manager.hasUnsavedChanges());
    EXPECT_EQ(urlChanges.count(), 0);
    EXPECT_EQ(flagChanges.count(), 0);
    EXPECT_EQ(settingsStore.canvasPreferences(), mine);
    EXPECT_EQ(manager.canvasElements().size(), 1u);

    // Whatever the editor does next, a save never replaces the file that failed to load.
    manager.setProjectURL(bad);
    QSignalSpy failures(&manager, &DocumentManager::saveFailed);
    // The path of the bad file is now the working file, which is the way an ordinary save could
    // overwrite it. The manager remembers the failed load and refuses with protectedFile, leaving
    // the bytes as they were.
    EXPECT_FALSE(manager.saveWorkingFile());
    EXPECT_EQ(test::readAll(bad.toLocalFile()), c.bytes);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].value<AppError>().code, int(DocumentManager::protectedFile));
    // Exactly one alert exists at this point, and it is the one for the refused save. The failed
    // load showed none; it hands its error to the caller instead.
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(dialogs.alerts[0].second.message.contains(QStringLiteral("Save As")));

    // Choosing that file in Export As is the user's knowing decision.
    dialogs.answer = bad;
    EXPECT_TRUE(manager.exportProjectAs());
    // decode throws on contents that are not a project, so getting through shows that the damaged
    // bytes were replaced by a real save.
    EXPECT_NO_THROW(ProjectData::decode(test::readAll(bad.toLocalFile())));
}

// Applies one change to the parsed golden project, so the rest of the file stays valid and the
// error can only concern that change. The indent of 2 also puts a space after each colon, which
// the text replacements in the cases below rely on.
QByteArray goldenWith(const std::function<void(Json&)>& damage) {
    Json json = Json::parse(test::readAll(test::goldenProjectPath()).toStdString());
    damage(json);
    return QByteArray::fromStdString(json.dump(2));
}

// Repeatable noise: the start value is fixed, so a failure can be reproduced. The product wraps at
// 32 bits and the top byte is taken, because the low bits of such a generator repeat quickly. The
// first step gives state 87628868, whose top byte is 5, a control character that no JSON text can
// start with.
QByteArray randomBytes() {
    QByteArray bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// The cases fall into groups: text that is not JSON, JSON of the wrong shape, numbers outside
// their range, and oversized or deeply nested values. Where a path such as elements[1].rotation is
// expected, the reader must say where the fault lies. Some cases edit the golden text directly,
// because a parsed Json value could not hold a number like 1e999 or a malformed one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadProjectFileTest,
    ::testing::Values(
        BadFileCase{"notJson", "This is not a project.", DocumentManager::notProjectFile, "not valid JSON"},
        BadFileCase{"empty", "", DocumentManager::notProjectFile, "not valid JSON"},
        BadFileCase{"missingKey", goldenWith([](Json& j) { j.erase("audioLayers"); }),
                    DocumentManager::notProjectFile, "audioLayers"},
        BadFileCase{"wrongType", goldenWith([](Json& j) { j["elements"][1]["rotation"] = "-6"; }),
                    DocumentManager::notProjectFile, "elements[1].rotation"},
        BadFileCase{
            "nonFinite",
            test::readAll(test::goldenProjectPath()).replace("\"duration\": 6.0", "\"duration\": 1e999"),
            DocumentManager::notProjectFile, "1e999"},
        BadFileCase{"negativeWidth", goldenWith([](Json& j) { j["canvasWidth"] = -1; }),
                    DocumentManager::notProjectFile, "canvasWidth is -1"},
        BadFileCase{"zeroHeight", goldenWith([](Json& j) { j["canvasHeight"] = 0; }),
                    DocumentManager::notProjectFile, "canvasHeight is 0"},
        BadFileCase{"negativeDuration", goldenWith([](Json& j) { j["duration"] = -3; }),
                    DocumentManager::notProjectFile, "duration is -3"},
        BadFileCase{"hugeCanvas", goldenWith([](Json& j) { j["canvasWidth"] = 1e308; }),
                    DocumentManager::notProjectFile,
                    "canvasWidth is 1e+308, but a canvas side can be at most 16384"},
        BadFileCase{"canvasBeyondExport", goldenWith([](Json& j) { j["canvasHeight"] = 16384.5; }),
                    DocumentManager::notProjectFile, "canvasHeight is 16384.5"},
        BadFileCase{"canvasUnderAPixel", goldenWith([](Json& j) { j["canvasWidth"] = 0.4; }),
                    DocumentManager::notProjectFile,
                    "canvasWidth is 0.4, but a canvas side must be at least 1 pixel"},
        BadFileCase{"canvasOfTheSmallestNumber", goldenWith([](Json& j) { j["canvasHeight"] = 4.9e-324; }),
                    DocumentManager::notProjectFile, "but a canvas side must be at least 1 pixel"},
        // 100 KB: a value nested 50,000 deep before the next key exhausted the stack.
        BadFileCase{"deeplyNested",
                    "{\"elements\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + ",\"tracks\":[]}",
                    DocumentManager::notProjectFile, "nested more than 64 levels deep"},
        BadFileCase{"truncated", test::readAll(test::goldenProjectPath()).left(900),
                    DocumentManager::notProjectFile, "not valid JSON"},
        BadFileCase{"randomBytes", randomBytes(), DocumentManager::notProjectFile, "not valid JSON"},
        BadFileCase{"array", "[]", DocumentManager::notProjectFile, "object"},
        // A megabyte where a short value belongs: the message quotes its start and says where.
        BadFileCase{"megabyteId",
                    goldenWith([](Json& j) { j["elements"][1]["id"] = std::string(1 << 20, 'f'); }),
                    DocumentManager::notProjectFile,
                    "elements[1].id: attempted to decode a UUID from invalid text 'ffffffffff"},
        BadFileCase{"megabyteNumber",
                    test::readAll(test::goldenProjectPath())
                        .replace("\"duration\": 6.0", "\"duration\": 1" + QByteArray(1 << 20, '0')),
                    DocumentManager::notProjectFile, "in duration: number overflow parsing '1000000000"},
        BadFileCase{"megabyteNumberThatDoesNotRead",
                    goldenWith([](Json& j) {
                        // A marker that the replacement can find in the dumped text. It turns into
                        // a 1, about a million zeros and an "e" with no exponent digits, which no
                        // JSON number allows, so the value fails while it is being scanned.
                        j["elements"][1]["rotation"] = 777;
                    }).replace("\"rotation\": 777", "\"rotation\": 1" + QByteArray(1 << 20, '0') + "e"),
                    DocumentManager::notProjectFile, "in elements[1].rotation"},
        BadFileCase{"megabyteString",
                    goldenWith([](Json& j) { j["elements"][0]["displayName"] = "marker"; })
                        .replace("\"displayName\": \"marker\"",
                                 "\"displayName\": \"" + QByteArray(1 << 20, 'y') + "\x01\""),
                    DocumentManager::notProjectFile, "in elements[0].displayName"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Replaces whatever the path held before and answers true only if the file opened and took all the
// bytes, so callers wrap it in ASSERT_TRUE.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The golden project followed by blanks until the file is `size` bytes: JSON that reads as the
// golden design whatever its size.
QByteArray goldenOfSize(qint64 size) {
    QByteArray bytes = test::readAll(test::goldenProjectPath());
    // JSON allows blanks after the last value, so the padding changes the size but not the design.
    // If the golden file is already larger than the requested size, the count becomes 0 and the
    // file comes back unpadded.
    bytes.append(QByteArray(std::max<qint64>(size - bytes.size(), 0), ' '));
    return bytes;
}

// Tests the limit from both sides: one byte over is refused, exactly the limit loads. The size
// check has to come before the read, or a huge file would first be pulled into memory.
TEST_F(DocumentManagerTest, AProjectFileBeyondTheSizeLimitIsRefusedBeforeItIsRead) {
    configureWith({rectangle()});
    const QUrl working = fileUrl(QStringLiteral("working.quennet"));
    manager.setProjectURL(working);

    // A file one byte too large, and a file of 200 MB (sparse: nothing of it is ever written
    // to the disk, and nothing of it may be read).
    const QByteArray oneByteTooMany = goldenOfSize(DocumentManager::maxProjectFileSize + 1);
    ASSERT_EQ(oneByteTooMany.size(), DocumentManager::maxProjectFileSize + 1);
    const QUrl tooLarge = fileUrl(QStringLiteral("large.quennet"));
    ASSERT_TRUE(writeFile(tooLarge.toLocalFile(), oneByteTooMany));
    const QUrl huge = fileUrl(QStringLiteral("huge.quennet"));
    {
        QFile file(huge.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(200LL * 1024 * 1024));
    }
    // The size in the message is rounded up to a tenth of a megabyte. The limit plus one byte thus
    // reads as 128.1 MB and not as 128.0, which would contradict "at most 128.0 MB" in the same
    // message.
    const struct {
        QUrl url;
        const char* size;
    } cases[] = {{tooLarge, "128.1 MB"}, {huge, "200.0 MB"}};
    for (const auto& c : cases) {
        const auto result = manager.loadProject(c.url);
        ASSERT_TRUE(result.error) << c.size;
        EXPECT_EQ(result.error->domain, QStringLiteral("DocumentManager"));
        EXPECT_EQ(result.error->code, int(DocumentManager::fileTooLarge));
        EXPECT_FALSE(result.error->message.contains(c.url.toLocalFile()))
            << "whoever shows it names the file";
        EXPECT_TRUE(result.error->message.contains(
            QStringLiteral("too large to be a project file: it holds ") + QLatin1String(c.size)))
            << result.error->message.toStdString();
        EXPECT_TRUE(result.error->message.contains(QStringLiteral("at most 128.0 MB")));
        EXPECT_EQ(manager.projectURL(), working);
        EXPECT_EQ(manager.lastError(), result.error);
    }
    // Refused files are protected like any other that failed to load.
    EXPECT_FALSE(manager.save(tooLarge));
    EXPECT_EQ(test::readAll(tooLarge.toLocalFile()), oneByteTooMany);

    // A file of exactly the limit is still a project.
    const QUrl atLimit = fileUrl(QStringLiteral("at-limit.quennet"));
    ASSERT_TRUE(writeFile(atLimit.toLocalFile(), goldenOfSize(DocumentManager::maxProjectFileSize)));
    const auto loaded = manager.loadProject(atLimit);
    ASSERT_TRUE(loaded.project) << loaded.error->message.toStdString();
    // Comparing with the golden elements shows that the padded file was read in full and not cut
    // at the limit.
    EXPECT_EQ(loaded.project->elements, test::goldenProject().elements);
}

// Opening a pipe for reading normally blocks until somebody opens it for writing, which would
// freeze the program on such a path. The read has to notice the file type first and report it as
// unreadable.
TEST_F(DocumentManagerTest, AProjectPathThatIsAPipeIsRefusedWithoutWaitingForAWriter) {
    const test::Fifo fifo(dir.filePath(QStringLiteral("pipe.quennet")));
    ASSERT_TRUE(fifo.isMade());
    // Declared outside the lambda so that the result outlives the timed call and can be examined
    // after it.
    DocumentManager::ReadResult read;
    EXPECT_TRUE(fifo.returnsWithoutWriter([&] {
        read = DocumentManager::readProjectFile(fileUrl(QStringLiteral("pipe.quennet")));
    })) << "reading the project waited in the pipe until a writer came";
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code, int(DocumentManager::fileUnreadable));
    EXPECT_TRUE(read.error->message.contains(QStringLiteral("Not a regular file")))
        << read.error->message.toStdString();
    // Whoever shows it names the file; the reason does not name it again.
    EXPECT_FALSE(read.error->message.contains(fifo.path())) << read.error->message.toStdString();
}

// A save that ends in a rename would put a regular file where the pipe was. The target's type is
// therefore checked beforehand, and the link case shows that the check looks at what the link
// points to.
TEST_F(DocumentManagerTest, ASaveToAPipeOrAFolderIsRefusedAndLeavesItWhereItWas) {
    const test::Fifo fifo(dir.filePath(QStringLiteral("pipe.quennet")));
    ASSERT_TRUE(fifo.isMade());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.quennet")));
    ASSERT_TRUE(QFile::link(fifo.path(), dir.filePath(QStringLiteral("link.quennet"))));
    configureWith({rectangle()});
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"pipe.quennet", "it is not a regular file"},
                 {"link.quennet", "it is not a regular file"},
                 {"folder.quennet", "it is a folder"}};
    for (const auto& k : cases) {
        const QString name = QString::fromLatin1(k.name);
        ASSERT_FALSE(manager.save(fileUrl(name))) << k.name;
        ASSERT_TRUE(manager.lastError()) << k.name;
        EXPECT_EQ(manager.lastError()->code, int(DocumentManager::writeFailed)) << k.name;
        EXPECT_TRUE(manager.lastError()->message.contains(QLatin1String(k.reason)))
            << manager.lastError()->message.toStdString();
    }
    // Each is what it was, and no working file is left beside them.
    struct stat status {};
    // lstat describes the entry itself and does not follow links, so a pipe replaced by something
    // else under the same name would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo.path()).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.quennet"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.quennet"))).isDir());
    // Hidden and System are needed for a complete count: the first shows names starting with a
    // dot, the second shows pipes. Three entries are the pipe, the link and the folder; a fourth
    // would be a leftover working file.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .size(),
              3);
}

// The working file named here does not exist on disk either; only the URL is compared, to show
// that the failed load did not switch the document to the missing file.
TEST_F(DocumentManagerTest, AMissingFileFailsWithoutTouchingTheDocument) {
    manager.setProjectURL(fileUrl(QStringLiteral("open.quennet")));
    const auto result = manager.loadProject(fileUrl(QStringLiteral("nowhere.quennet")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, int(DocumentManager::fileUnreadable));
    EXPECT_EQ(manager.projectURL(), fileUrl(QStringLiteral("open.quennet")));
}

// A write that breaks off halfway must leave the earlier file whole, remove its own partial file,
// keep the unsaved flag and report itself once through the signal, once as an alert and through
// lastError.
TEST_F(DocumentManagerTest, AFailedWriteKeepsThePreviousFileAndIsReported) {
    const QUrl url = fileUrl(QStringLiteral("project.quennet"));
    configureWith({rectangle()});
    manager.setProjectURL(url);
    ASSERT_TRUE(manager.saveWorkingFile());
    const QByteArray before = test::readAll(url.toLocalFile());

    // Fifty elements make the new file far longer than the 256 bytes allowed below, so the write
    // is certain to be cut off.
    std::vector<CanvasElement> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(rectangle(i));
    configureWith(many);
    manager.setHasUnsavedChanges(true);
    QSignalSpy failures(&manager, &DocumentManager::saveFailed);
    {
        // The limit holds as long as this object lives. The inner block ends it before the checks,
        // which run under normal conditions again.
        test::FileSizeLimit full(256); // the disk fills up mid-write
        EXPECT_FALSE(manager.saveWorkingFile());
    }
    EXPECT_EQ(test::readAll(url.toLocalFile()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("project.quennet")});
    EXPECT_TRUE(manager.hasUnsavedChanges());
    ASSERT_EQ(failures.count(), 1);
    const auto error = failures[0][0].value<AppError>();
    EXPECT_EQ(error.code, int(DocumentManager::writeFailed));
    EXPECT_TRUE(error.message.contains(url.toLocalFile()));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(manager.lastError(), error);

    // A folder that does not exist.
    EXPECT_FALSE(manager.save(fileUrl(QStringLiteral("missing/folder/x.quennet"))));
    EXPECT_EQ(failures.count(), 2);
}

// The accepted end of the range as read from a file: a width of exactly 16384 opens, where the
// cases above refuse 1e308 for the width and 16384.5 for the height.
TEST_F(DocumentManagerTest, ACanvasAsLargeAsAnExportWritesOpens) {
    const QUrl url = fileUrl(QStringLiteral("wide.quennet"));
    ASSERT_TRUE(writeFile(url.toLocalFile(), goldenWith([](Json& j) {
                              j["canvasWidth"] = maxExportSide;
                              j["canvasHeight"] = 2;
                          })));
    const auto loaded = manager.loadProject(url);
    ASSERT_TRUE(loaded.project) << loaded.error->message.toStdString();
    EXPECT_EQ(loaded.project->canvasWidth, 16384.0);
    EXPECT_EQ(manager.canvasWidth(), 16384.0);
}

TEST_F(DocumentManagerTest, WhateverASaveWritesOpensAgainAndALargerDesignIsNotWritten) {
    const QUrl url = fileUrl(QStringLiteral("long.quennet"));
    CanvasElement element = rectangle();
    element.text.clear();
    configureWith({element});
    // Measured with an empty text, so base is what everything else in the design costs. A plain
    // letter adds one byte to the measure, so a text of limit minus base letters brings the total
    // to exactly the limit, which the assertion after it confirms.
    const qint64 base = manager.createProjectData().largestEditedSize();
    // A text that makes the design exactly as large as a design that opens may be.
    element.text = QString(qsizetype(DocumentManager::maxProjectFileSize - base), QLatin1Char('x'));
    configureWith({element});
    ASSERT_EQ(manager.createProjectData().largestEditedSize(), DocumentManager::maxProjectFileSize);
    ASSERT_TRUE(manager.save(url));
    const QByteArray atLimit = test::readAll(url.toLocalFile());
    // The file itself is smaller than the measure, which also reserves room for later edits. It
    // still holds the whole text of limit minus base letters, so it must exceed the limit minus
    // twice the base.
    EXPECT_GT(atLimit.size(), DocumentManager::maxProjectFileSize - 2 * base);
    const auto loaded = manager.loadProject(url);
    ASSERT_TRUE(loaded.project) << loaded.error->message.toStdString();
    EXPECT_EQ(loaded.project->elements, std::vector<CanvasElement>{element});

    // One character more, and the design would never open: nothing is written, over the old
    // file or as a new one.
    element.text += QLatin1Char('x');
    configureWith({element});
    QSignalSpy failures(&manager, &DocumentManager::saveFailed);
    const QUrl fresh = fileUrl(QStringLiteral("fresh.quennet"));
    // Two targets, because the refusal must hold both for replacing an existing file and for
    // creating a new one. The design is measured before anything is opened for writing, and one
    // byte over the limit is again shown as 128.1 MB.
    for (const QUrl& target : {url, fresh}) {
        EXPECT_FALSE(manager.save(target));
        ASSERT_TRUE(manager.lastError());
        const AppError& error = *manager.lastError();
        EXPECT_EQ(error.code, int(DocumentManager::fileTooLarge));
        EXPECT_TRUE(error.message.contains(target.toLocalFile()));
        EXPECT_TRUE(error.message.contains(QStringLiteral("could take 128.1 MB with the tracks")))
            << error.message.toStdString();
        EXPECT_TRUE(error.message.contains(QStringLiteral("at most 128.0 MB to open again")));
    }
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(dialogs.alerts.size(), 2u);
    EXPECT_EQ(test::readAll(url.toLocalFile()), atLimit);
    // Hidden files are listed as well, so neither the new target nor a working file of the refused
    // saves can go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("long.quennet")});

    // Written by another program, the same design is refused as it opens, before the editor
    // shows what it could not save.
    const QUrl written = fileUrl(QStringLiteral("written.quennet"));
    ASSERT_TRUE(
        writeFile(written.toLocalFile(), manager.createProjectData().encode(ProjectData::Format::compact)));
    // This file passes the check on its size in bytes, since its encoding is shorter than the
    // measure. It is refused by the second check, after decoding, hence the same code with a
    // different message.
    const DocumentManager::ReadResult refused = DocumentManager::readProjectFile(written);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, int(DocumentManager::fileTooLarge));
    EXPECT_TRUE(refused.error->message.contains(QStringLiteral("too large a design to be edited")))
        << refused.error->message.toStdString();
}

namespace {

// Holds the lock of a file in another process (util-linux's flock) until released.
class LockHolder {
public:
    // flock runs the shell command while it holds the lock. "held" is printed once the lock is
    // taken, and cat then waits for input, which keeps the lock. Waiting for that word avoids a
    // race with the test; if the tool is not there or too slow, held_ stays false and the test
    // stops at its assertion.
    explicit LockHolder(const QString& path) {
        process_.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), path, QStringLiteral("-c"),
                                                 QStringLiteral("echo held; cat")});
        held_ = process_.waitForReadyRead(10000) && process_.readAll().startsWith("held");
    }
    ~LockHolder() { release(); }
    bool isHeld() const { return held_; }
    // Closing the write channel gives cat its end of input, so the command ends and the lock goes
    // with it. Waiting for the process to finish matters: a save started earlier could still find
    // the lock taken.
    void release() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    bool held_ = false;
};

} // namespace

// Leftovers are recognised by two things together: the name must be a working name of this very
// project, and nobody may hold the file's lock. The first rule protects the files in kept, the
// second a save that is still running.
TEST_F(DocumentManagerTest, ASaveRemovesWhatAKilledSaveLeftButNeverTheFileOfAWriteStillRunning) {
    const QUrl url = fileUrl(QStringLiteral("Reel.quennet"));
    const QString path = url.toLocalFile();
    configureWith({rectangle()});
    ASSERT_TRUE(manager.save(url));
    const QByteArray saved = test::readAll(path);

    // A save killed before its rename leaves a complete copy under its working name; another
    // process saving the same project holds the lock of its own.
    const QString killed = workingFilePath(path, QStringLiteral("0F6A2C1E-6B1D-4C8A-9E0B-2D7F1A3B4C5D"));
    const QString running = workingFilePath(path, QStringLiteral("7C3E9A10-2B4D-4F6A-8C1E-3A5B7D9F0E21"));
    ASSERT_TRUE(writeFile(killed, saved));
    ASSERT_TRUE(writeFile(running, saved.left(100)));
    // Files that are not this project's working files stay whatever their state: another
    // project's, and names a person gives (a copy named like QSaveFile's, too).
    const QStringList kept = {
        QFileInfo(workingFilePath(dir.filePath(QStringLiteral("Other.quennet")),
                                  QStringLiteral("11111111-2222-4333-8444-555555555555")))
            .fileName(),
        QStringLiteral(".Reel.quennet.backup.saving"), QStringLiteral("Reel.quennet.backup"),
        QStringLiteral("Reel.quennet.AbCdEf")};
    for (const QString& name : kept)
        ASSERT_TRUE(writeFile(dir.filePath(name), saved));

    LockHolder holder(running);
    ASSERT_TRUE(holder.isHeld());
    configureWith({rectangle(), rectangle(50)});
    // The same save does two jobs: it writes the new design with two elements and clears away the
    // abandoned file. The locked file must survive with its 100 bytes unchanged.
    ASSERT_TRUE(manager.save(url));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_EQ(test::readAll(running), saved.left(100));
    EXPECT_EQ(ProjectData::decode(test::readAll(path)).elements.size(), 2u);

    // Once that write is gone, its file is a leftover like any other.
    holder.release();
    ASSERT_TRUE(manager.save(url));
    QStringList expected = kept;
    expected.append(QStringLiteral("Reel.quennet"));
    // entryList returns names in sorted order and the lists are compared position by position, so
    // the expected one has to be sorted too.
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

namespace {

// Runs body in a child process in which folder is a fresh tmpfs of the given size (a private
// mount namespace: as root, or in a user namespace of its own), and returns what body
// returned; nothing when the system allows no such namespace (whyNot says why).
std::optional<QByteArray> onSmallDisk(const QString& folder, const char* size,
                                      const std::function<QByteArray()>& body, QString* whyNot) {
    // Carries the result from the child to the parent. After fork the two have separate memory, so
    // a variable set by body in the child would not reach the caller.
    int channel[2];
    if (::pipe(channel) != 0) {
        *whyNot = QStringLiteral("no pipe");
        return std::nullopt;
    }
    const QByteArray mountPoint = QFile::encodeName(folder);
    const QByteArray options = QByteArray("size=") + size;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Read before unshare: in a new user namespace without a mapping, the calls would answer
        // with the overflow id and the map written below would be wrong.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // A mount namespace of its own needs privileges, which root has. Otherwise a user
        // namespace is created along with it, in which the process gains them. Exit codes 10 to 13
        // name the setup step that failed, and the parent turns them into a skipped test.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit(10);
            // The whole text has to go out in a single write, because the kernel accepts an id map
            // only once and in one piece. For user 1000 the map reads "0 1000 1": id 0 inside
            // stands for 1000 outside, for a range of one. setgroups must be denied first, or an
            // unprivileged process may not write gid_map.
            const auto put = [](const char* file, const QByteArray& text) {
                const int fd = ::open(file, O_WRONLY);
                return fd >= 0 && ::write(fd, text.constData(), std::size_t(text.size())) == text.size() &&
                       ::close(fd) == 0;
            };
            if (!put("/proc/self/setgroups", "deny") ||
                !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                ::_exit(11);
        }
        // Mounts are often shared between namespaces. Making the tree private first keeps the
        // tmpfs from appearing in the parent's view of the system.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(12);
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(13);
        // Runs with the small disk in place. Failed test assertions inside the child would not be
        // counted by the parent, so body reports through the bytes it returns. The child leaves
        // with _exit, which skips the destructors and exit handlers it inherited, such as the one
        // that removes the temporary folder.
        const QByteArray out = body();
        const bool sent = ::write(channel[1], out.constData(), std::size_t(out.size())) == out.size();
        ::_exit(sent ? 0 : 14);
    }
    ::close(channel[1]);
    QByteArray out;
    char buffer[4096];
    // Reads until the end of the pipe, which arrives when the child exits, because the parent
    // closed its own write end just before. Reading comes before waitpid: a child blocked on a
    // full pipe would never finish if the parent waited first.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    // A failed fork also ends here, since the read loop then finds the pipe closed at once. An
    // empty array and not nullopt is returned, so the caller treats it as a failure and not as a
    // reason to skip.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        *whyNot = QStringLiteral("the child process did not finish");
        return QByteArray();
    }
    if (WEXITSTATUS(status) >= 10 && WEXITSTATUS(status) <= 13) {
        *whyNot =
            QStringLiteral("no private mount namespace with a tmpfs (step %1)").arg(WEXITSTATUS(status));
        return std::nullopt;
    }
    // The setup worked but the child failed later, for instance with 14 when the report could not
    // be sent. whyNot is filled although a value is returned, and the caller checks it for being
    // empty.
    if (WEXITSTATUS(status) != 0)
        *whyNot = QStringLiteral("the child process failed (%1)").arg(WEXITSTATUS(status));
    return out;
}

} // namespace

// The disk holds 64 KiB and the large text alone takes 200 KiB, so the second design cannot fit,
// while the first one easily does. The disk exists only inside the child, so all reading of its
// files happens there too.
TEST_F(DocumentManagerTest, ASaveOnAFullDiskSaysTheDiskIsFullAndKeepsTheOldFile) {
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QUrl url = QUrl::fromLocalFile(disk + QStringLiteral("/Reel.quennet"));
    CanvasElement large = rectangle();
    large.text = QString(200 * 1024, QLatin1Char('x'));

    // Each line: the save's result, whether the old file is as it was, the folder's files,
    // and the error message.
    const auto body = [&]() -> QByteArray {
        QByteArray report;
        configureWith({rectangle()});
        if (!manager.save(url))
            return "the first save failed: " + manager.lastError()->message.toUtf8();
        const QByteArray before = test::readAll(url.toLocalFile());
        // Writes one line of four fields separated by tabs. The listing includes hidden files, so
        // a partial working file left by the failed save would appear in it.
        const auto attempt = [&] {
            const bool saved = manager.save(url);
            report += (saved ? "saved" : "refused") + QByteArray("\t") +
                      (test::readAll(url.toLocalFile()) == before ? "kept" : "changed") + "\t" +
                      QDir(disk).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(' ').toUtf8() + "\t" +
                      (saved ? QByteArray() : manager.lastError()->message.toUtf8()) + "\n";
        };
        configureWith({large});
        // The disk fills up during the write...
        attempt();
        // ... or is full before it starts.
        QFile filler(disk + QStringLiteral("/filler"));
        // Unbuffered, so each page goes straight to the disk and a full disk shows in the return
        // value. The loop stops at the first page that is not taken whole, when less than 4096
        // bytes are free.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        filler.close();
        attempt();
        return report;
    };
    QString whyNot;
    const std::optional<QByteArray> report = onSmallDisk(disk, "64k", body, &whyNot);
    if (!report)
        GTEST_SKIP() << whyNot.toStdString();
    ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
    // trimmed removes the final line break, which would otherwise add an empty third line. Both
    // lines end in an error message, so no field at the end is lost with it.
    const QList<QByteArray> lines = report->trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << report->toStdString();
    // The expected files after each attempt: the project alone, then the project and the filler
    // that used up the space.
    const char* listings[] = {"Reel.quennet", "Reel.quennet filler"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QList<QByteArray> fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields[0], "refused");
        EXPECT_EQ(fields[1], "kept");
        EXPECT_EQ(fields[2], listings[i]);
        EXPECT_TRUE(fields[3].contains(QFile::encodeName(url.toLocalFile())));
        EXPECT_TRUE(fields[3].contains("the disk is full (No space left on device)"));
    }
}

// JSON has no way to write NaN, so the encoder refuses it. The error names the place: the broken
// element is the second, hence elements[1].opacity. The refusal comes before the file is touched,
// and a snapshot of the same design fails as well, without an exception reaching the caller.
TEST_F(DocumentManagerTest, ANumberThatIsNotFiniteFailsTheSaveVisiblyAndKeepsTheFile) {
    const QUrl url = fileUrl(QStringLiteral("project.quennet"));
    configureWith({rectangle()});
    manager.setProjectURL(url);
    ASSERT_TRUE(manager.saveWorkingFile());
    const QByteArray before = test::readAll(url.toLocalFile());

    CanvasElement broken = rectangle();
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    configureWith({rectangle(), broken});
    QSignalSpy failures(&manager, &DocumentManager::saveFailed);
    EXPECT_FALSE(manager.saveWorkingFile());
    EXPECT_EQ(test::readAll(url.toLocalFile()), before);
    ASSERT_EQ(failures.count(), 1);
    const auto error = failures[0][0].value<AppError>();
    EXPECT_EQ(error.code, int(DocumentManager::invalidValue));
    EXPECT_TRUE(error.message.contains(QStringLiteral("elements[1].opacity"))) << error.message.toStdString();
    EXPECT_EQ(manager.encodeProjectState(), std::nullopt);
}

// The snapshot has to be compact, on a single line, and give back equal elements and the track.
// Cut-off or empty input yields nullopt where readProjectFile would give an error.
TEST_F(DocumentManagerTest, SnapshotsRoundTripAndGarbageDecodesToNothing) {
    controller.addTrack<QPointF>(QStringLiteral("P_position"), [](const QPointF&) {})
        ->addKeyframe({0.25, QPointF(1, 2), EasingFunction::bounce()});
    configureWith({rectangle(), rectangle(70)});
    const auto snapshot = manager.encodeProjectState();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->contains('\n'));
    const auto data = DocumentManager::decodeProjectState(*snapshot);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->elements, manager.canvasElements());
    EXPECT_EQ(data->tracks.size(), 1u);
    EXPECT_EQ(DocumentManager::decodeProjectState("{\"elements\":"), std::nullopt);
    EXPECT_EQ(DocumentManager::decodeProjectState(QByteArray()), std::nullopt);
}

// Every reader of a stored switch (grid, snapping, recording defaults, the preferences)
// shares one rule; text-based settings formats hand bools back as text.
TEST(StoredSwitch, ReadsBoolsAndTheirTextFormsAndFallsBackOtherwise) {
    // Where a value is understood, the fallback is the opposite of the expected result, so a
    // reader that ignored the value would fail. "yes" is not understood and follows the fallback
    // both ways, as a missing value does; " 0 " shows that blanks around the text are ignored.
    const struct {
        QVariant stored;
        bool fallback;
        bool expected;
    } cases[] = {
        {QVariant(true), false, true},  {QVariant(false), true, false},   {QVariant("true"), false, true},
        {QVariant("1"), false, true},   {QVariant("false"), true, false}, {QVariant("0"), true, false},
        {QVariant(" 0 "), true, false}, {QVariant("yes"), true, true},    {QVariant("yes"), false, false},
        {QVariant(), true, true},       {QVariant(), false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readStoredBool(c.stored, c.fallback), c.expected) << c.stored.toString().toStdString();
}

// Outside the fixture, so nothing clears the settings; the test removes its key itself and uses
// that to check the default, a visible grid. Read as mere non-empty text, "0" would count as on.
TEST(StoredSwitch, AGridSwitchStoredAsTextZeroHidesTheGrid) {
    QSettings().setValue(QStringLiteral("showGrid"), QStringLiteral("0"));
    EXPECT_FALSE(SettingsCanvasPreferencesStore().canvasPreferences().showGrid);
    QSettings().remove(QStringLiteral("showGrid"));
    EXPECT_TRUE(SettingsCanvasPreferencesStore().canvasPreferences().showGrid);
}

// Needs no files or controller, hence a manager of its own. The spies are created after the
// defaults are checked, and the counts then show that a setter emits only when the stored value
// really changes.
TEST(DocumentManagerExportState, StartsWithTheDefaultsAndAnnouncesEachChange) {
    DocumentManager manager;
    EXPECT_FALSE(manager.isExporting());
    EXPECT_EQ(manager.exportProgress(), 0.0f);
    EXPECT_EQ(manager.exportFormat(), ExportFormat::video());
    EXPECT_EQ(manager.selectedProResProfile(), VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_EQ(manager.exportResolution(), QSize(1280, 720));
    EXPECT_EQ(manager.exportFrameRate(), 30.0f);
    EXPECT_EQ(manager.exportDuration(), 5.0);
    EXPECT_FALSE(manager.exportingError());

    QSignalSpy exporting(&manager, &DocumentManager::isExportingChanged);
    QSignalSpy progress(&manager, &DocumentManager::exportProgressChanged);
    QSignalSpy format(&manager, &DocumentManager::exportFormatChanged);
    QSignalSpy profile(&manager, &DocumentManager::selectedProResProfileChanged);
    QSignalSpy resolution(&manager, &DocumentManager::exportResolutionChanged);
    QSignalSpy rate(&manager, &DocumentManager::exportFrameRateChanged);
    QSignalSpy duration(&manager, &DocumentManager::exportDurationChanged);
    QSignalSpy error(&manager, &DocumentManager::exportingErrorChanged);
    QSignalSpy completed(&manager, &DocumentManager::exportCompleted);

    manager.setExporting(true);
    manager.setExporting(true); // no change, no announcement
    manager.setExportProgress(0.25f);
    // Of three progress calls two are announced: 0.25, and 3.0 after it has been limited to 1. NaN
    // is dropped without changing the value, so the second announcement carries 1.
    manager.setExportProgress(std::numeric_limits<float>::quiet_NaN()); // refused
    manager.setExportProgress(3.0f);                                    // a fraction: at most 1
    manager.setExportFormat(ExportFormat::gif());
    manager.setSelectedProResProfile(VideoExporter::ProResProfile::proRes4444);
    manager.setExportResolution(QSize(1920, 1080));
    // One zero side is enough to refuse the whole size; the previous 1920 by 1080 stays and no
    // second signal is sent.
    manager.setExportResolution(QSize(0, 1080)); // refused
    manager.setExportFrameRate(60.0f);
    manager.setExportFrameRate(-1.0f); // refused
    manager.setExportDuration(12.5);
    manager.setExportDuration(std::numeric_limits<double>::infinity()); // refused
    const AppError failure{QStringLiteral("VideoExporter"), 1, QStringLiteral("Export failed")};
    manager.setExportingError(failure);
    // The same error again counts as no change, so the spy sees one signal for the two calls.
    manager.setExportingError(failure);
    manager.announceExportCompleted(QUrl::fromLocalFile(QStringLiteral("/tmp/out.mp4")));

    EXPECT_EQ(exporting.size(), 1);
    EXPECT_TRUE(manager.isExporting());
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress[1][0].toFloat(), 1.0f);
    EXPECT_EQ(manager.exportProgress(), 1.0f);
    EXPECT_EQ(format.size(), 1);
    EXPECT_EQ(manager.exportFormat(), ExportFormat::gif());
    EXPECT_EQ(profile.size(), 1);
    EXPECT_EQ(manager.selectedProResProfile(), VideoExporter::ProResProfile::proRes4444);
    EXPECT_EQ(resolution.size(), 1);
    EXPECT_EQ(manager.exportResolution(), QSize(1920, 1080));
    EXPECT_EQ(rate.size(), 1);
    EXPECT_EQ(manager.exportFrameRate(), 60.0f);
    EXPECT_EQ(duration.size(), 1);
    EXPECT_EQ(manager.exportDuration(), 12.5);
    EXPECT_EQ(error.size(), 1);
    EXPECT_EQ(manager.exportingError(), std::optional<AppError>(failure));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0][0].toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/out.mp4")));
}

// File dialogs open in the folder last chosen for their kind of file, else in the user folder
// that kind belongs in, never where the program was started; Save As opens there too.
TEST_F(DocumentManagerTest, FileDialogsOpenWhereTheirKindWasLastChosenElseInItsUserFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Kept so that the end of the test can put it back. HOME decides where the user folders are
    // looked up, and pointing it at a temporary folder keeps the test out of the real ones.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QDir homeDir(home.path());
    const struct {
        DialogFileKind kind;
        const char* userFolder;
    } cases[] = {
        {DialogFileKind::movie, "Videos"},
        {DialogFileKind::imageSequence, "Pictures"},
        {DialogFileKind::image, "Pictures"},
        {DialogFileKind::sound, "Music"},
        {DialogFileKind::project, "Documents/Tavrello Projects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userFolder);
        QSettings().clear();
        // Images and image sequences share Pictures, so by the second of them the folder already
        // exists from the earlier turn and the fallback to the home folder can no longer be seen.
        if (!homeDir.exists(c.userFolder)) {
            EXPECT_EQ(dialogStartFolder(c.kind), homeDir.path()) << "no user folder yet: the home folder";
        }
        ASSERT_TRUE(homeDir.mkpath(c.userFolder));
        EXPECT_EQ(dialogStartFolder(c.kind), homeDir.filePath(c.userFolder));
        // A file chosen elsewhere: its folder is where the next dialog of the kind opens, and
        // no other kind's.
        ASSERT_TRUE(homeDir.mkpath("elsewhere"));
        // The file itself is not created; the folder is taken from the path.
        // "elsewhere/chosen.file" is remembered as "elsewhere".
        rememberDialogFolder(c.kind, homeDir.filePath("elsewhere/chosen.file"));
        EXPECT_EQ(dialogStartFolder(c.kind), homeDir.filePath("elsewhere"));
        for (const auto& other : cases) {
            // Kinds that share a user folder are left out of the comparison. The names are
            // compared as std::string because comparing the char pointers would compare addresses
            // and not text.
            if (other.kind != c.kind && std::string(other.userFolder) != c.userFolder) {
                EXPECT_NE(dialogStartFolder(other.kind), homeDir.filePath("elsewhere"));
            }
        }
        // A chosen folder is remembered as itself; a folder that has gone is passed over.
        ASSERT_TRUE(homeDir.mkpath("elsewhere/inner"));
        // With true the path is taken as the folder itself; without it "inner" would be treated as
        // a file and "elsewhere" remembered.
        rememberDialogFolder(c.kind, homeDir.filePath("elsewhere/inner"), true);
        EXPECT_EQ(dialogStartFolder(c.kind), homeDir.filePath("elsewhere/inner"));
        // Removing "elsewhere" takes the remembered "inner" with it, so the start folder falls
        // back to the user folder. It also leaves the next turn of the loop without the folder.
        ASSERT_TRUE(QDir(homeDir.filePath("elsewhere")).removeRecursively());
        EXPECT_EQ(dialogStartFolder(c.kind), homeDir.filePath(c.userFolder));
    }

    // Save As: the projects folder at first, then where a project was last saved as.
    QSettings().clear();
    configureWith({rectangle()});
    dialogs.answer.reset();
    EXPECT_FALSE(manager.exportProjectAs());
    ASSERT_FALSE(dialogs.requests.empty());
    // The folder exists because the loop made it for the project kind. The settings were cleared
    // just before, so it is chosen as the default for projects and not as a remembered folder.
    EXPECT_EQ(dialogs.requests.back().directory, homeDir.filePath("Documents/Tavrello Projects"));
    dialogs.answer = fileUrl(QStringLiteral("Kept.quennet"));
    ASSERT_TRUE(manager.exportProjectAs());
    dialogs.answer.reset();
    manager.exportProjectAs();
    EXPECT_EQ(dialogs.requests.back().directory, QDir(dir.path()).absolutePath());
    qputenv("HOME", previousHome);
    QSettings().clear();
}
