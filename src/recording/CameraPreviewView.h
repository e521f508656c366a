#pragma once

#include <QImage>
#include <QWidget>

namespace tavrello {

// Shows the camera's live picture, filling the view with the aspect kept (cropped at the
// edges). Until a first picture arrives it shows nothing; an empty picture leaves the last one
// in place.
class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);

    void setPreviewLayer(const QImage& image);
    const QImage& previewLayer() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace tavrello
