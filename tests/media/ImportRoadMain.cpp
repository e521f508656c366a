// The import sheet in a real X window over an editor-sized window: a clip with sound is chosen
// through "Choose File...", its frame and length appear, "Extract audio track" is switched on
// and "Import Media" pressed with the pointer; the sheet hands back the video and its sound and
// closes.
//
// Protocol (see RoadDriver.h): stops "choose", "chosen" and "imported", each of the last two
// with "RECT thumbnail …" where the preview's frame lies (lay, once the sheet has closed); "ASSET <type>
// <file> <name…>" for each asset handed back, in order; "LENGTH <seconds>" as the sheet read it. The clip
// comes from $TAVRELLO_IMPORT_CLIP and the copies go to $TAVRELLO_IMPORT_MEDIA.
#include "media/MediaImportView.h"
#include "support/RoadDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <vector>

using namespace tavrello;
using namespace tavrello::test::road;

int main(int argc, char** argv) {
    watchQtWarnings();
    QApplication app(argc, argv);
    const QString clip = qEnvironmentVariable("TAVRELLO_IMPORT_CLIP");
    const QString media = qEnvironmentVariable("TAVRELLO_IMPORT_MEDIA");
    ensure(!clip.isEmpty() && !media.isEmpty(), "no clip or media folder given");

    QWidget editor;
    editor.setWindowTitle(QStringLiteral("Tavrello"));
    editor.resize(900, 650);
    editor.show();
    ensure(QTest::qWaitForWindowExposed(&editor), "the editor window did not show");

    std::vector<MediaAsset> assets;
    auto* sheet = new MediaImportView(
        QStringLiteral("Road"), [&](const MediaAsset& asset) { assets.push_back(asset); }, &editor);
    sheet->setMediaFolder(media);
    sheet->chooseFile = [&](MediaAsset::MediaType, const QStringList&) {
        return MediaImportView::FileSelection{std::nullopt, {clip}};
    };
    sheet->open();
    ensure(QTest::qWaitForWindowExposed(sheet), "the sheet did not show");
    shot("choose");

    auto* choose = find<QPushButton>(sheet, "media-import-choose-file");
    clickThroughWindow(choose, choose->rect().center());
    ensure(QTest::qWaitFor([&] { return sheet->hasLoadedDuration() && !sheet->thumbnailImage().isNull(); },
                           15000),
           "the clip's length and frame never arrived");
    std::printf("LENGTH %.3f\n", sheet->assetDuration());
    auto* extract = find<QCheckBox>(sheet, "media-import-extract-audio");
    clickThroughWindow(extract, QPoint(8, extract->height() / 2));
    ensure(sheet->extractAudioTrack(), "the extraction switch did not turn on");
    auto* thumbnail = find<QLabel>(sheet, "media-import-thumbnail");
    const QRect preview(thumbnail->mapToGlobal(QPoint(0, 0)), thumbnail->size());
    reportRect("thumbnail", thumbnail);
    shot("chosen");

    auto* import = find<QPushButton>(sheet, "media-import-confirm");
    clickThroughWindow(import, import->rect().center());
    ensure(QTest::qWaitFor([&] { return !sheet->isVisible() && assets.size() == 2; }, 30000),
           "the import did not hand back two assets and close");
    for (const MediaAsset& asset : assets)
        std::printf("ASSET %s %s %s\n", qPrintable(MediaAsset::rawValue(asset.type)),
                    qPrintable(asset.url.toLocalFile()), qPrintable(asset.name));
    // Where the preview was, for the stop after the sheet has closed.
    std::printf("RECT thumbnail %d %d %d %d\n", preview.x(), preview.y(), preview.width(), preview.height());
    shot("imported");
    done();
    return 0;
}
