#include "recording/InterimRecordingSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

InterimRecordingSheet::InterimRecordingSheet(Kind kind, bool includeMicrophone, bool countdown,
                                             QWidget* parent)
    : QDialog(parent), kind_(kind), includeMicrophone_(includeMicrophone), countdown_(countdown) {
    const bool camera = kind == Kind::camera;
    setObjectName(camera ? QStringLiteral("camera-recording-sheet")
                         : QStringLiteral("screen-recording-sheet"));
    setWindowTitle(camera ? tr("Camera Recording") : tr("Screen Recording"));
    setWindowModality(Qt::WindowModal);
    if (camera)
        setFixedSize(480, 360);
    else
        setFixedSize(720, 520);

    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(camera ? QStringLiteral("camera-recording-close")
                                : QStringLiteral("screen-recording-close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addStretch(1);

    auto* message = new QLabel(camera ? tr("Camera recording is not available in this version of Tavrello.")
                                      : tr("Screen recording is not available in this version of Tavrello."),
                               this);
    message->setObjectName(QStringLiteral("recording-unavailable-message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* choices =
        new QLabel(tr("Include microphone: %1 · 3s countdown: %2")
                       .arg(includeMicrophone ? tr("on") : tr("off"), countdown ? tr("on") : tr("off")),
                   this);
    choices->setObjectName(QStringLiteral("recording-choices"));
    choices->setAlignment(Qt::AlignCenter);
    choices->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(choices);
    column->addStretch(1);
}

} // namespace tavrello
