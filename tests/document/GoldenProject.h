/*
 * Builds in memory one small but varied project and gives the path of its stored counterpart, so
 * the two can be compared. Three elements, five keyframe tracks, a media asset, an audio layer and
 * canvas preferences are filled with fixed ids and values. The parts refer to each other by text:
 * tracks carry the title's id, and the photo and the media asset share one URL. A value changed
 * here has to change in the stored file too.
 */
#pragma once

#include "DocumentTestSupport.h"
#include "document/ProjectData.h"

namespace tavrello::test {

// The design stored in tests/data/document/golden.quennet.
inline ProjectData goldenProject() {
    ProjectData data;
    // The centre of the 1280 x 720 canvas set further down is (640, 360), so the backdrop sits in
    // the middle at three quarters of its width and height.
    CanvasElement backdrop(CanvasElement::ElementType::rectangle, QPointF(640, 360), QSizeF(960, 540),
                           QStringLiteral("Backdrop"));
    backdrop.id = uuid("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E01");
    backdrop.color = Color{0.96, 0.97, 0.98, 1.0};
    backdrop.text = QString();
    CanvasElement title(CanvasElement::ElementType::text, QPointF(640, 210.5), QSizeF(800, 60),
                        QStringLiteral("Title “Ünïcode”"));
    title.id = uuid("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E02");
    title.color = Color{0.1, 0.1, 0.12, 1.0};
    // The quotes and the line break must be escaped in JSON, and the slash may be, so this text
    // exercises the string escaping.
    title.text = QStringLiteral("Hello / \"World\"\nLine two");
    title.textAlignment = TextAlignment::center;
    title.fontSize = 36;
    title.rotation = -6;
    title.opacity = 0.95;
    // A very small and a fairly large coordinate side by side exercise how numbers are written,
    // with and without an exponent.
    CanvasElement photo(CanvasElement::ElementType::image, QPointF(1e-05, 123456.789), QSizeF(320, 240),
                        QStringLiteral("Photo"));
    photo.id = uuid("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E03");
    // The space stays percent-encoded. This has to remain the same URL as the media asset's below,
    // as it is the link between the two.
    photo.assetURL = QUrl(QStringLiteral("file:///home/user/Media/My%20Photo.png"));
    photo.scale = 0.5;
    photo.isAspectRatioLocked = false;
    photo.textAlignment = TextAlignment::trailing;
    data.elements = {backdrop, title, photo};

    // The title's id is kept as upper-case text because QUuid::toString would give it in lower
    // case with braces, and the track ids would then differ.
    const QString t = QStringLiteral("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E02");
    // Each track id is the element's id, an underscore and the property name, and the tracks are
    // listed in the sorted order of those ids. The second string names the value type and decides
    // how the keyframe text is laid out. Every track starts at time 0 with the value the title
    // itself holds, for example 36.0 for the font size and {640.0,210.5} for the position.
    data.tracks = {
        TrackData{t + QStringLiteral("_color"),
                  QStringLiteral("Color"),
                  {KeyframeData{0, QStringLiteral("rgba(0.1,0.1,0.12,1.0)"), QStringLiteral("linear")},
                   KeyframeData{2.5, QStringLiteral("rgba(1.0,0.0,0.0,1.0)"), QStringLiteral("sine")}}},
        TrackData{t + QStringLiteral("_fontSize"),
                  QStringLiteral("CGFloat"),
                  {KeyframeData{0, QStringLiteral("36.0"), QStringLiteral("linear")},
                   KeyframeData{1, QStringLiteral("48.0"), QStringLiteral("bounce")}}},
        TrackData{t + QStringLiteral("_opacity"),
                  QStringLiteral("Double"),
                  {KeyframeData{0, QStringLiteral("0.95"), QStringLiteral("easeIn")},
                   KeyframeData{4.999, QStringLiteral("1e-05"), QStringLiteral("linear")}}},
        TrackData{t + QStringLiteral("_position"),
                  QStringLiteral("CGPoint"),
                  {KeyframeData{0, QStringLiteral("{640.0,210.5}"),
                                QStringLiteral("customCubicBezier(0.42,0.0,0.58,1.0)")},
                   KeyframeData{1.5, QStringLiteral("{100.0,-20.25}"), QStringLiteral("easeInOut")},
                   KeyframeData{3, QStringLiteral("{640.0,360.0}"), QStringLiteral("elastic")}}},
        TrackData{t + QStringLiteral("_size"),
                  QStringLiteral("CGSize"),
                  {KeyframeData{0, QStringLiteral("{800.0,60.0}"), QStringLiteral("spring")}}},
    };
    // Long enough for all the timed content: the last keyframe is at 4.999 and the audio layer
    // ends at 0.5 + 4.25 = 4.75.
    data.duration = 6;
    data.canvasWidth = 1280;
    data.canvasHeight = 720;

    MediaAsset asset;
    asset.id = uuid("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E10");
    asset.name = QStringLiteral("My Photo");
    asset.type = MediaAsset::MediaType::image;
    asset.url = QUrl(QStringLiteral("file:///home/user/Media/My%20Photo.png"));
    // A quarter is exact in binary, so the fraction survives as a double without rounding.
    asset.dateAdded = Date{787654321.25};
    asset.width = 320;
    asset.height = 240;
    data.mediaAssets = {asset};

    AudioLayer layer;
    layer.id = uuid("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E20");
    layer.name = QStringLiteral("Beat");
    layer.assetURL = QUrl(QStringLiteral("file:///home/user/Media/beat.m4a"));
    layer.startTime = 0.5;
    layer.duration = 4.25;
    layer.volume = 0.8;
    layer.isMuted = false;
    layer.isVisible = true;
    layer.waveformColor = Color{0.0, 0.5, 1.0, 1.0};
    data.audioLayers = {layer};

    CanvasPreferences preferences;
    preferences.showGrid = true;
    preferences.gridSize = 40;
    preferences.gridColorR = 0.75;
    preferences.gridColorG = 0.75;
    // Blue differs from red and green, so a mix-up between blue and either of them changes the
    // result.
    preferences.gridColorB = 0.78;
    preferences.gridColorA = 1;
    preferences.canvasBgColorR = 1;
    preferences.canvasBgColorG = 1;
    preferences.canvasBgColorB = 1;
    preferences.canvasBgColorA = 1;
    data.canvasPreferences = preferences;
    return data;
}

inline QString goldenProjectPath() {
    // The macro must expand to a string literal, because it is joined to the rest of the path at
    // compile time.
    return QStringLiteral(TAVRELLO_SOURCE_DIR "/tests/data/document/golden.quennet");
}

} // namespace tavrello::test
