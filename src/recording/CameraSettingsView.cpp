/*
 * Builds a small window-modal dialog entirely in its constructor. The camera name is read once, so
 * an open dialog does not follow a later change of camera.
 */
#include "recording/CameraSettingsView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

CameraSettingsView::CameraSettingsView(const QString& cameraName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("camera-settings"));
    setWindowTitle(QStringLiteral("Camera Settings"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(300, 200);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Camera Settings"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* form = new QFormLayout;
    // Neither choice can be changed: they are shown disabled rather than pretending to work.
    auto* camera = new QComboBox(this);
    camera->setObjectName(QStringLiteral("camera-settings-camera"));
    // An empty name, which the recording sheet also passes while it has no camera manager, becomes
    // a readable entry instead of a blank box.
    camera->addItem(cameraName.isEmpty() ? QStringLiteral("No camera") : cameraName);
    camera->setEnabled(false);
    form->addRow(QStringLiteral("Camera"), camera);
    auto* resolution = new QComboBox(this);
    resolution->setObjectName(QStringLiteral("camera-settings-resolution"));
    resolution->addItems({QStringLiteral("720p"), QStringLiteral("1080p")});
    resolution->setCurrentIndex(0);
    resolution->setEnabled(false);
    form->addRow(QStringLiteral("Resolution"), resolution);
    column->addLayout(form);
    column->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("camera-settings-done"));
    // Enter presses this button, so the dialog can be dismissed from the keyboard.
    done->setDefault(true);
    // accept() also deletes the dialog when its opener has set WA_DeleteOnClose, as the recording
    // sheet does, so an opener should hold it through a guarded pointer.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(done, 0, Qt::AlignHCenter);
}

} // namespace tavrello
