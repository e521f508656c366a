#include "symbols/MediaSymbols.h"

#include "symbols/AudioSymbols.h"
#include "symbols/ToolbarSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

namespace {

void paintSymbol(QPainter& p, MediaSymbol symbol, const QColor& color) {
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case MediaSymbol::film:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawLine(QPointF(8, 3), QPointF(8, 21));
        p.drawLine(QPointF(16, 3), QPointF(16, 21));
        for (double y : {7.0, 12.0, 17.0}) {
            p.drawLine(QPointF(4, y), QPointF(8, y));
            p.drawLine(QPointF(16, y), QPointF(20, y));
        }
        break;
    case MediaSymbol::magnifyingGlass:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case MediaSymbol::xmarkCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case MediaSymbol::xmarkCircleFill:
    case MediaSymbol::checkmarkCircleFill: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath mark;
        if (symbol == MediaSymbol::xmarkCircleFill) {
            mark.moveTo(8.5, 8.5);
            mark.lineTo(15.5, 15.5);
            mark.moveTo(15.5, 8.5);
            mark.lineTo(8.5, 15.5);
        } else {
            mark.moveTo(7.5, 12.5);
            mark.lineTo(10.5, 15.5);
            mark.lineTo(16.5, 8.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(disc.subtracted(stroker.createStroke(mark)));
        break;
    }
    case MediaSymbol::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case MediaSymbol::plusSquareOnSquare:
        p.drawRoundedRect(QRectF(3, 3, 13, 13), 2, 2);
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        p.drawLine(QPointF(14.5, 11.5), QPointF(14.5, 17.5));
        p.drawLine(QPointF(11.5, 14.5), QPointF(17.5, 14.5));
        break;
    }
}

} // namespace

QIcon mediaSymbolIcon(MediaSymbol symbol, const QColor& color, int side) {
    return QIcon(gridSymbolPixmap(side, [&](QPainter& p) { paintSymbol(p, symbol, color); }));
}

QColor mediaTypeColor(MediaAsset::MediaType type) {
    switch (type) {
    case MediaAsset::MediaType::video:
        return systemBlue();
    case MediaAsset::MediaType::audio:
        return QColor(52, 199, 89);
    case MediaAsset::MediaType::image:
        return systemOrange();
    case MediaAsset::MediaType::cameraRecording:
        return QColor(175, 82, 222);
    }
    return systemGray();
}

QIcon mediaTypeIcon(MediaAsset::MediaType type, int side) {
    return mediaTypeIcon(type, mediaTypeColor(type), side);
}

QIcon mediaTypeIcon(MediaAsset::MediaType type, const QColor& color, int side) {
    switch (type) {
    case MediaAsset::MediaType::video:
        return mediaSymbolIcon(MediaSymbol::film, color, side);
    case MediaAsset::MediaType::audio:
        return audioSymbolIcon(AudioSymbol::waveform, color, side);
    case MediaAsset::MediaType::image:
        return toolbarSymbolIcon(ToolbarSymbol::photoOnRectangle, color, side);
    case MediaAsset::MediaType::cameraRecording:
        return toolbarSymbolIcon(ToolbarSymbol::camera, color, side);
    }
    return {};
}

} // namespace tavrello
