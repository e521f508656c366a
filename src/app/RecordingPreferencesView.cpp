/*
 * Builds one preferences page in the constructor: two checkboxes, three rows of status text, and a
 * button with a hint that starts hidden. Toggling a checkbox writes straight to the view model,
 * and the model's settingChanged signal leads back to refresh, which copies the stored values into
 * the boxes with their signals blocked. The status rows are outside that loop: they are filled
 * during construction and refresh leaves them alone, so a permission granted later shows only in a
 * newly built page.
 */
#include "app/RecordingPreferencesView.h"

#include "app/PreferencesForm.h"
#include "app/PreferencesViewModel.h"
#include "recording/PrivacySettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrello {

namespace {

// The status text gets the object name, not the row, so a lookup by that name finds the label that
// holds the state.
void addStatusRow(QVBoxLayout* group, const QString& symbol, const QString& label, const QString& status,
                  const QColor& color, const QString& objectName) {
    QWidget* row = preferencesForm::addRow(group, 2);
    auto* layout = preferencesForm::rowLayout(row);
    auto* icon = new QLabel(symbol, row);
    icon->setFixedWidth(20);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(new QLabel(label, row));
    layout->addStretch(1);
    auto* text = new QLabel(status, row);
    text->setObjectName(objectName);
    // Only WindowText, the role a label paints its text with, changes in this copy of the palette;
    // the other roles stay as they were.
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    layout->addWidget(text);
}

} // namespace

RecordingPreferencesView::RecordingPreferencesView(PreferencesViewModel& viewModel, QWidget* parent,
                                                   AuthorizationQuery query)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("preferences-recording-tab"));
    using namespace preferencesForm;
    QVBoxLayout* column = makeColumn(this, tr("Recording"));

    QVBoxLayout* defaults =
        addGroup(column, tr("Default Settings"), QStringLiteral("preferences-recording-defaults"));
    microphone_ = addToggle(defaults, tr("Include microphone in recordings"),
                            QStringLiteral("preferences-include-microphone"));
    connect(microphone_, &QCheckBox::toggled, this,
            [this](bool on) { viewModel_.setDefaultIncludeMicrophone(on); });
    countdown_ = addToggle(defaults, tr("3-second countdown before recording"),
                           QStringLiteral("preferences-countdown"));
    connect(countdown_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setDefaultCountdown(on); });

    QVBoxLayout* permissions =
        addGroup(column, tr("Permissions Status"), QStringLiteral("preferences-permissions"));
    // An empty query is not called; -1 goes to authorizationStatusDisplay in place of an answer,
    // so the row still gets a text and a colour.
    const auto camera = authorizationStatusDisplay(query ? query(CaptureMediaType::video) : -1);
    addStatusRow(permissions, QStringLiteral("📷"), tr("Camera:"), camera.text, camera.color,
                 QStringLiteral("preferences-camera-status"));
    const auto mic = authorizationStatusDisplay(query ? query(CaptureMediaType::audio) : -1);
    addStatusRow(permissions, QStringLiteral("🎤"), tr("Microphone:"), mic.text, mic.color,
                 QStringLiteral("preferences-microphone-status"));
    // No query is made for this row: its text and colour are fixed, whatever the answers for
    // camera and microphone.
    addStatusRow(permissions, QStringLiteral("🖥"), tr("Screen Recording:"),
                 QStringLiteral("System Managed"), QColor(0x00, 0x7A, 0xFF),
                 QStringLiteral("preferences-screen-status"));
    addDivider(permissions);

    // Created without a parent; adding it to the permissions layout further down gives it one.
    auto* note = new QWidget;
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(0, 5, 0, 0);
    noteLayout->setSpacing(8);
    auto* caption =
        new QLabel(tr("If any permissions are denied, recording features may not work properly."), note);
    caption->setWordWrap(true);
    QFont small = caption->font();
    // The size is relative to the label's own font, so a 10 point font gives 8.5. The hint below
    // uses the same font.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    noteLayout->addWidget(caption);
    auto* open = new QPushButton(tr("Open Settings"), note);
    open->setObjectName(QStringLiteral("preferences-open-settings"));
    // Inside a dialog, a push button is otherwise auto-default and Enter could press it.
    open->setAutoDefault(false);
    noteLayout->addWidget(open, 0, Qt::AlignLeft);
    hint_ = new QLabel(PreferencesViewModel::privacySettingsHint(), note);
    hint_->setObjectName(QStringLiteral("preferences-privacy-hint"));
    hint_->setWordWrap(true);
    hint_->setFont(small);
    hint_->hide();
    noteLayout->addWidget(hint_);
    permissions->addWidget(note);
    // The desktop's own settings (GNOME's camera privacy page, KDE's settings) where one is
    // installed; elsewhere the button explains where access is decided instead.
    connect(open, &QPushButton::clicked, hint_, [this] {
        // The hint appears only when startPrivacySettings returns false. Nothing hides it again,
        // so it stays for the life of the page.
        if (!startPrivacySettings(PrivacyPane::camera))
            hint_->show();
    });

    finish(column);
    connect(&viewModel_, &PreferencesViewModel::settingChanged, this, &RecordingPreferencesView::refresh);
    // The boxes were created without their stored values, so this first call fills them.
    refresh();
}

void RecordingPreferencesView::refresh() {
    // Without the blockers, setChecked would emit toggled whenever a value differs, and the
    // handlers would write the value just read back into the model. If the countdown turns on
    // elsewhere, for example, setChecked(true) would call setDefaultCountdown(true) again. The
    // blockers end with this function, so later clicks are reported as usual.
    const QSignalBlocker b1(microphone_);
    const QSignalBlocker b2(countdown_);
    microphone_->setChecked(viewModel_.defaultIncludeMicrophone());
    countdown_->setChecked(viewModel_.defaultCountdown());
}

} // namespace tavrello
