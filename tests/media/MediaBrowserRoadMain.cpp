// The whole application in a real X window along the media library's road: a new project, the
// top bar's media button opens the browser, its Import button the import sheet, where a clip
// with sound is chosen and imported with its sound extracted; the browser lists the two
// assets; the video row is dragged with the real pointer (faked through XTEST, so that the
// window system runs the drag and drop) onto the canvas beside the sheet, and the sound goes
// to the timeline from its row's menu. With the browser still up, the editor window is given
// the keyboard and Delete, Ctrl+Z and Ctrl+N are pressed there (real keys, through XTEST),
// which must change nothing; a picture is imported, another project listed on the home screen
// is given the same file, and the picture's asset is deleted, which must keep the file. The
// browser is closed over the editor showing both.
//
// Protocol (see RoadDriver.h): stops "two-assets", "audio-menu", "added-notice" and "editor";
// "ASSET <type> <file> <name…>" per listed asset; "ROWS <accessible text>" per row; "ELEMENT
// <type> <x> <y> <name…>" and "DROP <x> <y>" (where the row was let go, canvas units);
// "LAYER <start> <name…>"; "KEYS <same editor> <same project> <same elements> <same undo>
// <browser up>" (1 or 0 each); "PICTURE <file kept> <file>". The clip comes from
// $TAVRELLO_ROAD_CLIP, the picture from $TAVRELLO_ROAD_PICTURE.
#include "app/ProjectLists.h"
#include "audio/AudioLayerTimelineView.h"
#include "canvas/EditorSheets.h"
#include "media/DragPayload.h"
#include "media/MediaAssetRow.h"
#include "media/MediaBrowserView.h"
#include "media/MediaImportView.h"
#include "support/AppRoadSteps.h"
#include "support/RealPointer.h"
#include "timeline/TimelineViewPanel.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

using namespace tavrello;
using namespace tavrello::test::road;

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    const QString clip = qEnvironmentVariable("TAVRELLO_ROAD_CLIP");
    ensure(QFileInfo(clip).isFile(), "no clip to import");
    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1400, 1000));
    DesignCanvas* editor = createProjectFromHome(app, home, "Media Road");
    DesignCanvasController& c = editor->controller();

    // ---- The browser, then the import sheet over it ----
    auto* mediaButton = find<QToolButton>(editor, "top-bar-media-library");
    clickThroughWindow(mediaButton, mediaButton->rect().center());
    MediaBrowserView* browser = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   browser = qobject_cast<MediaBrowserView*>(
                       editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser));
                   return browser && browser->isVisible();
               },
               5000),
           "the media browser did not open");
    ensure(QTest::qWaitForWindowExposed(browser), "the browser is not on screen");
    auto* importButton = find<QPushButton>(browser, "media-import-button");
    clickThroughWindow(importButton, importButton->rect().center());
    MediaImportView* sheet = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   sheet = browser->findChild<MediaImportView*>();
                   return sheet && sheet->isVisible();
               },
               5000),
           "the import sheet did not open");
    // The file dialog's answer: the clip.
    sheet->chooseFile = [&](MediaAsset::MediaType, const QStringList&) {
        return MediaImportView::FileSelection{std::nullopt, {clip}};
    };
    auto* choose = find<QPushButton>(sheet, "media-import-choose-file");
    clickThroughWindow(choose, choose->rect().center());
    ensure(QTest::qWaitFor([&] { return sheet->hasLoadedDuration(); }, 15000),
           "the clip's length never arrived");
    auto* extract = find<QCheckBox>(sheet, "media-import-extract-audio");
    clickThroughWindow(extract, QPoint(8, extract->height() / 2));
    ensure(sheet->extractAudioTrack(), "the extraction switch did not turn on");
    auto* confirm = find<QPushButton>(sheet, "media-import-confirm");
    clickThroughWindow(confirm, confirm->rect().center());
    ensure(QTest::qWaitFor(
               [&] { return browser->rows().size() == 2 && !browser->findChild<MediaImportView*>(); }, 30000),
           "the browser does not list the clip and its sound");
    const std::vector<MediaAsset> assets = c.appState().selectedProject()->mediaAssets;
    ensure(assets.size() == 2, "the project does not hold two assets");
    for (const MediaAsset& asset : assets)
        std::printf("ASSET %s %s %s\n", qPrintable(MediaAsset::rawValue(asset.type)),
                    qPrintable(asset.url.toLocalFile()), qPrintable(asset.name));
    for (MediaAssetRow* row : browser->rows())
        std::printf("ROWS %s\n", qPrintable(row->accessibleName()));
    reportRect("list", find<QWidget>(browser, "media-assets-list"));
    reportRect("browser", browser);
    shot("two-assets");

    // ---- The video selected: its preview, player controls and details ----
    MediaAssetRow* firstVideoRow = nullptr;
    for (MediaAssetRow* row : browser->rows())
        if (row->asset().type == MediaAsset::MediaType::video)
            firstVideoRow = row;
    ensure(firstVideoRow, "no video row");
    clickThroughWindow(firstVideoRow, firstVideoRow->rect().center());
    ensure(QTest::qWaitFor(
               [&] {
                   QWidget* player = browser->findChild<QWidget*>(QStringLiteral("video-preview-player"));
                   return player && player->isVisible() && browser->previewPlayer();
               },
               5000),
           "the video's preview did not appear");
    std::printf("PREVIEW %s\n", qPrintable(find<QWidget>(browser, "media-preview-title")->accessibleName()));
    reportRect("details", find<QWidget>(browser, "media-details"));
    reportRect("controls", find<QWidget>(browser, "video-play-pause"));
    // The preview's video sink may still be starting: it waits on this thread.
    shot("video-preview", true);

    // ---- The video row dragged onto the canvas ----
    const MediaAsset video = assets[0];
    const MediaAsset sound = assets[1];
    auto* surface = find<CanvasSurface>(editor, "canvas-content");
    const std::size_t before = c.canvasElements().size();
    MediaAssetRow* videoRow = nullptr;
    for (MediaAssetRow* row : browser->rows())
        if (row->asset().id == video.id)
            videoRow = row;
    ensure(videoRow, "no row for the video");
    RealPointer pointer;
    ensure(pointer.ok(), "no XTEST pointer on this display");
    const QPoint from = videoRow->mapToGlobal(videoRow->rect().center());
    // A part of the canvas that the sheet leaves in view: left of it, halfway down.
    const QRect sheetArea = browser->frameGeometry();
    const QPoint to(sheetArea.left() - 120, sheetArea.center().y());
    ensure(surface->rect().contains(surface->mapFromGlobal(to)), "no canvas beside the sheet");
    const QPointF dropPoint = surface->canvasPointAt(QPointF(surface->mapFromGlobal(to)));
    std::printf("DROP %.1f %.1f\n", dropPoint.x(), dropPoint.y());
    pointer.moveTo(from.x(), from.y());
    QTest::qWait(100);
    pointer.press(true);
    QTest::qWait(100);
    // The drag runs its own loop once it starts: the rest of the gesture comes from a timer.
    int step = 0;
    QTimer gesture;
    QObject::connect(&gesture, &QTimer::timeout, [&] {
        ++step;
        if (step <= 20) {
            const QPoint at = from + (to - from) * step / 20;
            pointer.moveTo(at.x(), at.y());
        } else if (step == 24) {
            pointer.press(false);
            gesture.stop();
        }
    });
    gesture.start(40);
    ensure(QTest::qWaitFor([&] { return c.canvasElements().size() == before + 1; }, 10000),
           "the dragged row made no element");
    // ---- The sound's row menu: Add to Timeline ----
    MediaAssetRow* soundRow = nullptr;
    for (MediaAssetRow* row : browser->rows())
        if (row->asset().id == sound.id)
            soundRow = row;
    ensure(soundRow, "no row for the sound");
    const QPoint inRow = soundRow->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inRow, soundRow->mapToGlobal(inRow));
    QApplication::sendEvent(soundRow, &menuEvent);
    QMenu* menu = nullptr;
    ensure(QTest::qWaitFor(
               [&] {
                   menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                   return menu && menu->isVisible();
               },
               3000),
           "the row's menu did not open");
    reportRect("menu", menu);
    shot("audio-menu");
    QAction* addToTimeline = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Add to Timeline"))
            addToTimeline = action;
    ensure(addToTimeline, "the sound's menu has no Add to Timeline");
    menu->close();
    addToTimeline->trigger();
    ensure(QTest::qWaitFor([&] { return c.audioLayers().size() == 1; }, 3000),
           "no layer joined the timeline");
    auto* notice = find<QWidget>(browser, "media-browser-notice");
    ensure(notice->isVisible(), "no notice was shown");
    // The notice slides in from the bottom edge: where it rests is where it is looked at.
    settle();
    reportRect("notice", notice);
    shot("added-notice");

    // ---- The editor window given the keyboard behind the browser: its keys do nothing ----
    {
        RealKeyboard keyboard;
        ensure(keyboard.ok(), "no XTEST keyboard on this display");
        c.selectElement(c.canvasElements().back().id);
        const QUuid project = c.appState().selectedProject()->id;
        const std::size_t elements = c.canvasElements().size();
        const bool couldUndo = c.appState().canUndo();
        keyboard.focus(editor->window()->winId());
        ensure(QTest::qWaitFor([&] { return QApplication::activeWindow() == editor->window(); }, 5000),
               "the editor window did not take the keyboard");
        {
            const KeyReleases releases;
            keyboard.chord({"Delete"});
            keyboard.chord({"Control_L", "z"});
            keyboard.chord({"Control_L", "n"});
            ensure(QTest::qWaitFor([&] { return releases.count >= 5; }, 5000), "the keys never arrived");
        }
        settle();
        std::printf("KEYS %d %d %d %d %d\n", int(currentEditor(app) == editor),
                    int(c.appState().selectedProject() && c.appState().selectedProject()->id == project),
                    int(c.canvasElements().size() == elements), int(c.appState().canUndo() == couldUndo),
                    int(editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser) == browser));
    }

    // ---- A picture imported here that another listed project uses: deleted, its file stays ----
    clickThroughWindow(importButton, importButton->rect().center());
    ensure(QTest::qWaitFor(
               [&] {
                   sheet = browser->findChild<MediaImportView*>();
                   return sheet && sheet->isVisible();
               },
               5000),
           "the import sheet did not open again");
    const QString picture = qEnvironmentVariable("TAVRELLO_ROAD_PICTURE");
    sheet->chooseFile = [&](MediaAsset::MediaType, const QStringList&) {
        return MediaImportView::FileSelection{std::nullopt, {picture}};
    };
    auto* imageKind = find<QPushButton>(sheet, "media-type-image");
    clickThroughWindow(imageKind, imageKind->rect().center());
    QSignalSpy pictureRead(sheet, &MediaImportView::mediaLoaded);
    auto* chooseAgain = find<QPushButton>(sheet, "media-import-choose-file");
    clickThroughWindow(chooseAgain, chooseAgain->rect().center());
    ensure(pictureRead.count() > 0 || pictureRead.wait(10000), "the picture was never read");
    auto* confirmAgain = find<QPushButton>(sheet, "media-import-confirm");
    clickThroughWindow(confirmAgain, confirmAgain->rect().center());
    ensure(QTest::qWaitFor(
               [&] { return browser->rows().size() == 3 && !browser->findChild<MediaImportView*>(); }, 30000),
           "the browser does not list the picture");
    std::optional<MediaAsset> imported;
    for (const MediaAsset& asset : c.appState().selectedProject()->mediaAssets)
        if (asset.type == MediaAsset::MediaType::image)
            imported = asset;
    ensure(imported.has_value(), "no image asset in the project");
    // The home screen lists another project whose library holds the same file.
    Project other = ProjectLists::makeProject(QStringLiteral("Other Design"), QStringLiteral("Design"));
    MediaAsset shared = *imported;
    shared.id = QUuid::createUuid();
    other.mediaAssets = {shared};
    app.projects().addToUserProjects(other);
    std::unique_ptr<QMenu> pictureMenu(browser->assetContextMenu(*imported));
    for (QAction* action : pictureMenu->actions())
        if (action->text() == QStringLiteral("Delete"))
            action->trigger();
    auto* confirmDelete = find<QPushButton>(browser, "media-delete-confirm");
    clickThroughWindow(confirmDelete, confirmDelete->rect().center());
    ensure(QTest::qWaitFor([&] { return browser->rows().size() == 2; }, 5000), "the picture's row stayed");
    std::printf("PICTURE %d %s\n", int(QFileInfo::exists(imported->url.toLocalFile())),
                qPrintable(imported->url.toLocalFile()));

    // ---- Closed, over the editor with the clip on the canvas and its sound on the timeline ----
    auto* close = find<QToolButton>(browser, "media-browser-close");
    clickThroughWindow(close, close->rect().center());
    ensure(QTest::qWaitFor([&] { return !editor->sheets()->presented(EditorSheets::Sheet::mediaBrowser); },
                           3000),
           "the browser did not close");
    const CanvasElement& element = c.canvasElements().back();
    std::printf("ELEMENT %s %.1f %.1f %s\n", qPrintable(CanvasElement::rawValue(element.type)),
                element.position.x(), element.position.y(), qPrintable(element.displayName));
    for (const AudioLayer& layer : c.audioLayers())
        std::printf("LAYER %.3f %s\n", layer.startTime, qPrintable(layer.name));
    reportRect("canvas", surface);
    // Where the clip lies once the timeline below has made room for the lanes.
    reportAtNextShot([surface, element] {
        const QSizeF half = QSizeF(element.size.width(), element.size.height()) / 2;
        const QPointF topLeft =
            surface->widgetPointOf(element.position - QPointF(half.width(), half.height()));
        const QPointF bottomRight =
            surface->widgetPointOf(element.position + QPointF(half.width(), half.height()));
        const QPoint corner = surface->mapToGlobal(topLeft.toPoint());
        std::printf("RECT clip %d %d %d %d\n", corner.x() + 4, corner.y() + 4,
                    int(bottomRight.x() - topLeft.x()) - 8, int(bottomRight.y() - topLeft.y()) - 8);
    });
    auto* panel = editor->findChild<TimelineViewPanel*>();
    ensure(panel, "the editor has no timeline panel");
    auto* lanes = find<AudioLayerTimelineView>(panel, "audio-layers-lanes");
    if (auto* area = panel->findChild<QScrollArea*>("timeline-editor-area"))
        area->ensureWidgetVisible(lanes, 0, 0);
    ensure(QTest::qWaitFor(
               [&] {
                   QWidget* lane = lanes->findChild<QWidget*>(QStringLiteral("audio-layer-lane"));
                   return lane && lane->isVisible();
               },
               5000),
           "the sound's lane is not shown");
    reportRect("lanes", lanes);
    shot("editor");
    done();
    return 0;
}
