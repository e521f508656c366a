/*
 * Builds the preferences dialog: four tab pages, each in its own scroll area, above a bar with
 * Done. The pages get the shared view model, while the canvas width and height are held in two
 * members that the appearance page reaches by pointer. Those two are filled from the document
 * manager at construction and on each show event, and go back to it only in saveAndDismiss. The
 * tab order has to match PreferencesTab, since indexes and enum values are cast into each other.
 * Sizing runs once, after all pages are in place.
 */
#include "app/PreferencesView.h"

#include "app/Appearance.h"
#include "app/AppearancePreferencesView.h"
#include "app/ExportPreferencesView.h"
#include "app/GeneralPreferencesView.h"
#include "app/PreferencesViewModel.h"
#include "app/RecordingPreferencesView.h"
#include "document/DocumentManager.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavrello {

Q_LOGGING_CATEGORY(lcPreferences, "com.app.Tavrello.PreferencesView")

namespace {

// Returns an area that has no parent yet. Ownership forms a chain: the layout hands content to
// padded, setWidget hands padded to the area, and addTab gives the area to the tab widget, so the
// dialog deletes them all.
QWidget* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    // Lets the padded page follow the width of the viewport; without it the page would keep its
    // own size inside the frame.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(content);
    area->setWidget(padded);
    return area;
}

} // namespace

// These strings are not passed through tr, unlike the tab labels, so they stay the same in every
// interface language.
QString preferencesTabRawValue(PreferencesTab tab) {
    switch (tab) {
    case PreferencesTab::appearance:
        return QStringLiteral("Appearance");
    case PreferencesTab::recording:
        return QStringLiteral("Recording");
    case PreferencesTab::export_:
        return QStringLiteral("Export");
    case PreferencesTab::general:
        return QStringLiteral("General");
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a new tab lacks a case.
    return QString();
}

// Inverts preferencesTabRawValue by trying the listed tabs, so a new tab must join this list too.
// The match is exact: "Export" gives export_, "export" gives nothing.
std::optional<PreferencesTab> preferencesTabFromRawValue(const QString& raw) {
    for (const PreferencesTab tab : {PreferencesTab::appearance, PreferencesTab::recording,
                                     PreferencesTab::export_, PreferencesTab::general})
        if (preferencesTabRawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

// The dark flag is written after setAppearance so that the platform's value is the one that stays,
// and before applyAppearance so that it is in place when the look is applied again.
void applyThemeChoice(AppStateManager& appState, AppAppearance choice) {
    appState.setAppearance(choice);
    if (choice == AppAppearance::system) {
        // The application's palette is ours by now; the platform's tells what the desktop shows.
        QSettings().setValue(QString::fromLatin1(AppStateManager::isDarkModeKey),
                             Appearance::platformIsDark());
        appState.applyAppearance();
    }
}

// Keeps references to the three models, which must therefore outlive the dialog.
PreferencesView::PreferencesView(PreferencesViewModel& viewModel, DocumentManager& documentManager,
                                 AppStateManager& appState, QWidget* parent)
    : QDialog(parent), viewModel_(viewModel), documentManager_(documentManager), appState_(appState) {
    setObjectName(QStringLiteral("preferences-sheet"));
    setWindowTitle(tr("Preferences"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("preferences-tabs"));
    tabs_->setDocumentMode(true);
    // The page receives the addresses of the two temporary values, so its edits land in this
    // dialog and not in the document manager.
    appearanceTab_ = new AppearancePreferencesView(
        viewModel_, [this](AppAppearance choice) { applyThemeChoice(appState_, choice); }, &tempCanvasWidth_,
        &tempCanvasHeight_);
    auto* general = new GeneralPreferencesView(viewModel_);
    connect(general, &GeneralPreferencesView::clearCacheRequested, this,
            &PreferencesView::clearCacheRequested);
    // The order of these four calls must equal the order of the enum: index 2 is read back as
    // export_.
    tabs_->addTab(scrolling(appearanceTab_), tr("Appearance"));
    tabs_->addTab(scrolling(new RecordingPreferencesView(viewModel_)), tr("Recording"));
    tabs_->addTab(scrolling(new ExportPreferencesView(viewModel_)), tr("Export"));
    tabs_->addTab(scrolling(general), tr("General"));
    column->addWidget(tabs_, 0, Qt::AlignHCenter);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 10);
    bar->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("preferences-done"));
    done->setDefault(true);
    done->setAutoDefault(true);
    bar->addWidget(done);
    column->addLayout(bar);
    connect(done, &QPushButton::clicked, this, &PreferencesView::saveAndDismiss);

    // The order matters: the page sizes need all tabs added, sizeHint needs the tabs' fixed size,
    // and loadCanvasSize needs appearanceTab_ to be set.
    sizeTabsToTheirContent();
    setFixedSize(sizeHint());
    loadCanvasSize();
}

void PreferencesView::sizeTabsToTheirContent() {
    // 600 by 450: every tab is laid out to show whole in that frame, and in the editor a window
    // no larger finds room beside the design. Larger only where a tab's content needs more (a
    // large desktop font), so that no group is cut at the opening size, while the window fits
    // the screen (the tabs scroll on a small one).
    QSize content;
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* area = qobject_cast<QScrollArea*>(tabs_->widget(i));
        if (!area || !area->widget())
            continue;
        // The dialog has not been shown yet, so style and font are applied now; otherwise the size
        // hint could be measured with the wrong ones.
        area->widget()->ensurePolished();
        // Width and height grow separately: pages of 500 by 600 and 700 by 400 give 700 by 600.
        content = content.expandedTo(area->widget()->sizeHint());
    }
    // The tab bar above the pages, and the line documentMode draws under it.
    QSize wanted = QSize(600, 450).expandedTo(content + QSize(0, tabs_->tabBar()->sizeHint().height() + 2));
    const QScreen* display = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (display) {
        // Room for the bar with Done below the tabs and for the window's title bar.
        const QSize room = display->availableGeometry().size() - QSize(40, 140);
        // The room never counts as less than 600 by 450. With 800 by 500 available, room is 760 by
        // 360 and is raised to 760 by 450, so a wanted 640 by 532 becomes 640 by 450.
        wanted = wanted.boundedTo(room.expandedTo(QSize(600, 450)));
    }
    tabs_->setFixedSize(wanted);
}

PreferencesTab PreferencesView::selectedTab() const {
    return static_cast<PreferencesTab>(tabs_->currentIndex());
}

void PreferencesView::setSelectedTab(PreferencesTab tab) {
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

// Reloading here drops canvas values left over from a dialog closed without Done.
void PreferencesView::showEvent(QShowEvent* event) {
    loadCanvasSize();
    QDialog::showEvent(event);
}

// The refresh comes last because the page looks at the two values through its pointers.
void PreferencesView::loadCanvasSize() {
    tempCanvasWidth_ = documentManager_.canvasWidth();
    tempCanvasHeight_ = documentManager_.canvasHeight();
    appearanceTab_->refresh();
}

// The setters run before the save so that the new size is already in the document manager when the
// file is written.
void PreferencesView::saveAndDismiss() {
    documentManager_.setCanvasWidth(tempCanvasWidth_);
    documentManager_.setCanvasHeight(tempCanvasHeight_);
    if (!documentManager_.projectURL().isEmpty()) {
        if (documentManager_.saveWorkingFile()) {
            qCInfo(lcPreferences).noquote() << QStringLiteral("✅ Canvas preferences saved to project");
        } else {
            qCWarning(lcPreferences).noquote()
                << QStringLiteral("⚠️ Failed to save canvas preferences to project");
            // The error is fetched right after the failed save; the substitute covers a manager
            // that reports none.
            const AppError error = documentManager_.lastError().value_or(
                AppError{QStringLiteral("DocumentManager"), 0, tr("The project file could not be written.")});
            if (errorPresenter_) {
                errorPresenter_(error);
            } else {
                QMessageBox::warning(
                    this, tr("Canvas Size Not Saved"),
                    tr("The new canvas size could not be saved to the project.\n\n%1").arg(error.message));
            }
        }
    }
    // Closes after a failed save as well: the document manager has the new size by then, and the
    // user has been told.
    accept();
}

} // namespace tavrello
