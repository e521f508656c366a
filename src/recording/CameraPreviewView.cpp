#include "recording/CameraPreviewView.h"

#include <QPainter>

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
    painter.setClipRect(rect());
    painter.drawImage(target, image_);
}

} // namespace tavrello
