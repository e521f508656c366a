#pragma once

#include "document/MediaAsset.h"

#include <QPoint>
#include <QWidget>

namespace tavrello {

// One line of the media browser's list: the asset's kind icon, its name (semibold while
// selected) and, when known, its duration, on a light blue ground while selected. The line is
// the whole cell: a single click selects it, dragging it hands the asset's drag payload and
// file to the drag and drop, and a right click asks for the asset's menu.
class MediaAssetRow : public QWidget {
    Q_OBJECT
public:
    MediaAssetRow(MediaAsset asset, bool isSelected, QWidget* parent = nullptr);

    const MediaAsset& asset() const { return asset_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    // "<name>, <type>[, duration <text>][, selected]".
    QString accessibilityText() const;
    // Hours, minutes and seconds: 65 s → "0:01:05"; "00:00:00" when no text can be made.
    static QString formattedDuration(double seconds);

    QSize sizeHint() const override;

signals:
    void clicked(const tavrello::MediaAsset& asset);
    void contextMenuRequested(const tavrello::MediaAsset& asset, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateAccessibility();

    MediaAsset asset_;
    bool isSelected_ = false;
    std::optional<QPoint> pressPosition_;
};

} // namespace tavrello
