/*
 * Shows a fixed-size, window-modal dialog that offers three recording sources and two options, and
 * hands the user's choice to a callback. Each time the app shows it, the check boxes are reset
 * from the preferences callback. A click on a source reads both boxes, calls that source's
 * callback and then accepts the dialog. The close button rejects it without calling any of them.
 */
#include "recording/RecordingPickerSheet.h"

#include "document/CanvasPreferencesStore.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrello {

namespace {

bool storedBool(const QString& key, bool fallback) {
    // A key that was never written arrives as an invalid QVariant, with the fallback passed beside
    // it.
    return readStoredBool(QSettings().value(key), fallback);
}

enum class Source { screen, camera, both };

// The sources' symbols: a display, a camera, and a display with a person before it.
QIcon sourceIcon(Source source, const QColor& colour) {
    // The pixmap has 36 x 36 device pixels but is drawn in 18 x 18 logical units, which keeps the
    // symbol sharp on high-density screens. The ratio has to be set before the painter begins, or
    // the coordinates below would fill only a quarter of the pixmap.
    const qreal scale = 2;
    QPixmap pixmap(QSize(18, 18) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (source == Source::camera) {
        p.drawRoundedRect(QRectF(1.5, 5, 15, 10), 2, 2);
        p.drawRect(QRectF(6, 3, 6, 2));
        p.drawEllipse(QPointF(9, 10), 2.8, 2.8);
    } else {
        // The stand and foot are derived from this rectangle. For the plain screen its centre is x
        // = 9 and its bottom y = 12.5, so the stand ends at 15.5 and the foot runs from x = 5.5 to
        // 12.5. The smaller one leaves room for the person at the lower right.
        const QRectF screen = source == Source::screen ? QRectF(1.5, 2.5, 15, 10) : QRectF(1, 1.5, 13, 9);
        p.drawRoundedRect(screen, 1.5, 1.5);
        p.drawLine(QPointF(screen.center().x(), screen.bottom()),
                   QPointF(screen.center().x(), screen.bottom() + 3));
        p.drawLine(QPointF(screen.center().x() - 3.5, screen.bottom() + 3),
                   QPointF(screen.center().x() + 3.5, screen.bottom() + 3));
        if (source == Source::both) {
            p.setBrush(colour);
            p.drawEllipse(QPointF(13.5, 10.5), 2, 2);
            // Angles count in sixteenths of a degree: from 0 over 180 * 16 is the upper half of
            // the ellipse, closed by a flat edge at y = 16.5, which makes the shoulders.
            p.drawChord(QRectF(9.5, 13, 8, 7), 0, 180 * 16);
        }
    }
    return QIcon(pixmap);
}

} // namespace

RecordingDefaults RecordingDefaults::stored() {
    return {storedBool(QStringLiteral("defaultIncludeMicrophone"), true),
            storedBool(QStringLiteral("defaultCountdown"), true)};
}

RecordingPickerSheet::RecordingPickerSheet(Choice onScreen, Choice onCamera, Choice onBoth, QWidget* parent)
    : QDialog(parent), onScreen_(std::move(onScreen)), onCamera_(std::move(onCamera)),
      onBoth_(std::move(onBoth)) {
    setObjectName(QStringLiteral("recording-picker"));
    setWindowTitle(tr("Start Recording"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 220);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Start Recording"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("recording-picker-close"));
    close->setAccessibleName(tr("Close"));
    // Push buttons in a QDialog are auto-default unless told otherwise. It is turned off here and
    // on the source buttons, so that pressing Enter in a check box neither closes the sheet nor
    // starts a recording.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto* prompt = new QLabel(tr("Choose what to record."), this);
    prompt->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(prompt);

    auto* sources = new QHBoxLayout;
    sources->setSpacing(12);
    const struct {
        const char* name;
        QString title;
        Source source;
        // Points at the dialog's own member, not at the constructor's parameter, which has been
        // moved from and is gone once the constructor returns.
        const Choice* callback;
    } buttons[] = {
        {"recording-picker-screen", QStringLiteral("Screen"), Source::screen, &onScreen_},
        {"recording-picker-camera", QStringLiteral("Camera"), Source::camera, &onCamera_},
        {"recording-picker-both", QStringLiteral("Both"), Source::both, &onBoth_},
    };
    // Prominent: the accent colour of the palette in force, with its text colour.
    QPalette prominent = palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    for (const auto& b : buttons) {
        auto* button =
            new QPushButton(sourceIcon(b.source, prominent.color(QPalette::ButtonText)), b.title, this);
        button->setPalette(prominent);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        // The lambda copies this pointer. Capturing b by reference would leave it dangling,
        // because the table is local to the constructor while clicks come later.
        const Choice* callback = b.callback;
        connect(button, &QPushButton::clicked, this, [this, callback] { choose(*callback); });
        sources->addWidget(button);
    }
    column->addLayout(sources);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    includeMicrophone_ = new QCheckBox(tr("Include microphone"), this);
    includeMicrophone_->setObjectName(QStringLiteral("recording-picker-microphone"));
    // Only the state until the first showing; showEvent then sets both boxes.
    includeMicrophone_->setChecked(true);
    column->addWidget(includeMicrophone_);
    countdown_ = new QCheckBox(tr("3s countdown"), this);
    countdown_->setObjectName(QStringLiteral("recording-picker-countdown"));
    countdown_->setChecked(true);
    column->addWidget(countdown_);
    column->addStretch(1);
}

bool RecordingPickerSheet::includeMicrophone() const {
    return includeMicrophone_->isChecked();
}

bool RecordingPickerSheet::countdown() const {
    return countdown_->isChecked();
}

void RecordingPickerSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The sheet was already open then, so the user's ticks are left alone.
    if (event->spontaneous())
        return;
    // Every showing starts from the settings; positions changed in an earlier one are not kept.
    const RecordingDefaults defaults = preferences ? preferences() : RecordingDefaults{};
    includeMicrophone_->setChecked(defaults.includeMicrophone);
    countdown_->setChecked(defaults.countdown);
}

// Reads the boxes at the moment of the click. An empty callback is skipped and the sheet still
// closes. Since accept() runs on this object afterwards, a callback must not delete the sheet
// directly.
void RecordingPickerSheet::choose(const Choice& callback) {
    // The choice reaches the presenter before the picker closes.
    if (callback)
        callback(includeMicrophone(), countdown());
    accept();
}

} // namespace tavrello
