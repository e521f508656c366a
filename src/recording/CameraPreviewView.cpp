#include "recording/CameraPreviewView.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrello {

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("camera-preview"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CameraPreviewView::setPreviewLayer(const QImage& image) {
    if (image.isNull())
        return;
    image_ = image;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Aspect fill: the picture covers the view and its overhang is cut off.
    const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    // Rounded like the sheet's other panels, with a white outline around the live picture.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(frame);
    painter.drawImage(target, image_);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(frame);
}

} // namespace tavrello
