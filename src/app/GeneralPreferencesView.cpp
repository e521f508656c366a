/*
 * Builds the general settings tab and mirrors the view model in it. User actions call view model
 * setters, and settingChanged brings control back to refresh(), which reloads the controls from
 * the stored values. Clearing the cache takes a different path: the button just emits a signal,
 * and the work is left to whoever is connected to it.
 */
#include "app/GeneralPreferencesView.h"

#include "app/PreferencesForm.h"
#include "app/PreferencesViewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

// Controls are created first, then settingChanged is connected, then refresh() fills them in. The
// view model is held by reference and must outlive this view.
GeneralPreferencesView::GeneralPreferencesView(PreferencesViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("preferences-general-tab"));
    using namespace preferencesForm;
    QVBoxLayout* column = makeColumn(this, tr("General"));

    QVBoxLayout* application =
        addGroup(column, tr("Application"), QStringLiteral("preferences-application-group"));
    restoreSession_ = addToggle(application, tr("Restore previous session on startup"),
                                QStringLiteral("preferences-restore-session"));
    // toggled fires for changes made in code as well as for clicks, so the check boxes in this tab
    // have to be blocked in refresh().
    connect(restoreSession_, &QCheckBox::toggled, this,
            [this](bool on) { viewModel_.setRestorePreviousSession(on); });
    autoSave_ = addToggle(application, tr("Auto-save projects"), QStringLiteral("preferences-auto-save"));
    connect(autoSave_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setAutoSaveProjects(on); });

    // Kept as a member so that refresh() can disable the label and the picker together while
    // auto-save is off.
    intervalRow_ = addRow(application);
    intervalRow_->setObjectName(QStringLiteral("preferences-auto-save-interval-row"));
    rowLayout(intervalRow_)->addWidget(new QLabel(tr("Auto-save interval:"), intervalRow_));
    interval_ = new QComboBox(intervalRow_);
    interval_->setObjectName(QStringLiteral("preferences-auto-save-interval"));
    interval_->setFixedWidth(150);
    // The minutes are stored as item data, which the handler below writes and refresh() searches
    // for. The text is for display alone, with a separate singular form for 1.
    for (const int minutes : {1, 5, 10, 15, 30})
        interval_->addItem(minutes == 1 ? tr("1 minute") : tr("%1 minutes").arg(minutes), minutes);
    rowLayout(intervalRow_)->addWidget(interval_);
    rowLayout(intervalRow_)->addStretch(1);
    connect(interval_, &QComboBox::activated, this,
            [this](int index) { viewModel_.setAutoSaveInterval(interval_->itemData(index).toInt()); });

    addDivider(application);
    checkUpdates_ = addToggle(application, tr("Check for updates automatically"),
                              QStringLiteral("preferences-check-updates"));
    connect(checkUpdates_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setCheckForUpdates(on); });

    QVBoxLayout* performance =
        addGroup(column, tr("Performance"), QStringLiteral("preferences-performance-group"));
    hardwareAcceleration_ = addToggle(performance, tr("Enable hardware acceleration"),
                                      QStringLiteral("preferences-hardware-acceleration"));
    connect(hardwareAcceleration_, &QCheckBox::toggled, this,
            [this](bool on) { viewModel_.setEnableHardwareAcceleration(on); });

    QWidget* cacheRow = addRow(performance);
    rowLayout(cacheRow)->addWidget(new QLabel(tr("Timeline Cache Size:"), cacheRow));
    cacheSize_ = new QSlider(Qt::Horizontal, cacheRow);
    cacheSize_->setObjectName(QStringLiteral("preferences-cache-size"));
    cacheSize_->setAccessibleName(tr("Timeline cache size"));
    // Raising the minimum to 1 moves the slider from its initial 0 and emits valueChanged. The
    // handler is connected further down, so this does not overwrite the stored size with 100.
    cacheSize_->setRange(1, 20); // hundreds of megabytes: 100 to 2000 in steps of 100
    // The default page step of 10 would jump by 1000 MB, half the scale, on a click in the groove.
    cacheSize_->setPageStep(1);
    rowLayout(cacheRow)->addWidget(cacheSize_, 1);
    cacheSizeText_ = new QLabel(cacheRow);
    cacheSizeText_->setObjectName(QStringLiteral("preferences-cache-size-text"));
    cacheSizeText_->setFixedWidth(80);
    rowLayout(cacheRow)->addWidget(cacheSizeText_);
    // Position 5 is stored as 500 megabytes.
    connect(cacheSize_, &QSlider::valueChanged, this,
            [this](int hundreds) { viewModel_.setTimelineCacheSize(hundreds * 100.0); });

    QWidget* clearRow = addRow(performance);
    clearCache_ = new QPushButton(tr("Clear Cache"), clearRow);
    clearCache_->setObjectName(QStringLiteral("preferences-clear-cache"));
    clearCache_->setAutoDefault(false);
    rowLayout(clearRow)->addWidget(clearCache_);
    rowLayout(clearRow)->addStretch(1);
    // Forwards the click as this view's own signal; no setting changes, so no refresh() follows
    // from here.
    connect(clearCache_, &QPushButton::clicked, this, &GeneralPreferencesView::clearCacheRequested);

    finish(column);
    connect(&viewModel_, &PreferencesViewModel::settingChanged, this, &GeneralPreferencesView::refresh);
    refresh();
}

// The blockers last until the function returns and keep the setters below from echoing values into
// the view model. The interval picker needs none, because its activated signal is emitted for user
// choices only.
void GeneralPreferencesView::refresh() {
    const QSignalBlocker b1(restoreSession_);
    const QSignalBlocker b2(autoSave_);
    const QSignalBlocker b3(checkUpdates_);
    const QSignalBlocker b4(hardwareAcceleration_);
    const QSignalBlocker b5(cacheSize_);
    restoreSession_->setChecked(viewModel_.restorePreviousSession());
    autoSave_->setChecked(viewModel_.autoSaveProjects());
    // A stored interval that none of the choices carries leaves the picker without a selection.
    interval_->setCurrentIndex(interval_->findData(viewModel_.autoSaveInterval()));
    intervalRow_->setEnabled(viewModel_.autoSaveProjects());
    checkUpdates_->setChecked(viewModel_.checkForUpdates());
    hardwareAcceleration_->setChecked(viewModel_.enableHardwareAcceleration());
    const double cache = viewModel_.timelineCacheSize();
    // A stored 250 gives 2.5, which rounds to position 3, and 5000 is clamped to position 20. With
    // the slider's signals blocked, neither adjustment is written back, so the stored size stays
    // as it was.
    cacheSize_->setValue(static_cast<int>(std::lround(std::clamp(cache, 100.0, 2000.0) / 100.0)));
    // Uses the stored size rather than the slider position, so 250 reads "250 MB" although the
    // slider stands at 300.
    cacheSizeText_->setText(wholeNumberText(cache) + tr(" MB"));
}

} // namespace tavrello
