/*
 * Shows one screen at a time in a layout, chosen from the sign-in set-up flag and the selected
 * project, with a documentation overlay above it. Changes of state arrive as signals: two lead to
 * evaluate, which swaps the screen, and two to syncOverlay. The constructor builds no screen, so
 * the factories have to be set before the first evaluate that needs them.
 */
#include "app/RootView.h"

#include "account/AuthenticationManager.h"
#include "app/DocumentationService.h"
#include "app/InfoOverlayView.h"
#include "app/LoadingView.h"
#include "document/AppStateManager.h"

#include <QVBoxLayout>

namespace tavrello {

RootView::RootView(AppStateManager& appState, AuthenticationManager& authManager, QWidget* parent)
    : QWidget(parent), appState_(appState), authManager_(authManager) {
    setObjectName(QStringLiteral("root-view"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    overlay_ = new InfoOverlayView(QString(), QString(), 700, 600, this);
    connect(overlay_, &InfoOverlayView::visibilityWriteRequested, this, [this](bool visible) {
        // Only "close" is taken from the overlay; the active text stays chosen.
        if (!visible)
            appState_.setDocumentationVisible(false);
    });

    connect(&authManager_, &AuthenticationManager::isSettingUpChanged, this, &RootView::evaluate);
    connect(&appState_, &AppStateManager::selectedProjectChanged, this, &RootView::evaluate);
    connect(&appState_, &AppStateManager::activeDocumentationTypeChanged, this, &RootView::syncOverlay);
    connect(&appState_, &AppStateManager::isDocumentationVisibleChanged, this, &RootView::syncOverlay);
}

RootView::~RootView() {
    // The QPointer is null if the overlay has already been destroyed, and deleting null does
    // nothing.
    delete overlay_.data();
}

void RootView::evaluate() {
    Screen wanted = Screen::home;
    // Set-up wins over a selected project until startupFinished_ is set; after that the flag is
    // ignored. With set-up running again and a project selected, the result is then the editor.
    if (authManager_.isSettingUp() && !startupFinished_)
        wanted = Screen::loading;
    else if (appState_.selectedProject())
        wanted = Screen::editor;
    // current_ is tested too because a missing factory leaves screen_ set without a widget; the
    // next call then tries again.
    if (wanted == screen_ && current_)
        return;

    if (current_) {
        // Hidden first, so the leaving screen runs its disappear steps while it still exists.
        current_->hide();
        layout_->removeWidget(current_);
        // Deletion waits for the event loop, since this may run inside a handler of the leaving
        // screen.
        current_->deleteLater();
        current_ = nullptr;
    }
    screen_ = wanted;
    switch (wanted) {
    case Screen::loading:
        current_ = new LoadingView(authManager_, this);
        break;
    case Screen::home:
        startupFinished_ = true;
        current_ = homeFactory_ ? homeFactory_(this) : nullptr;
        break;
    case Screen::editor:
        startupFinished_ = true;
        current_ = editorFactory_ ? editorFactory_(this) : nullptr;
        if (current_)
            current_->setObjectName(QStringLiteral("editor-view"));
        break;
    case Screen::none:
        break;
    }
    if (current_) {
        layout_->addWidget(current_);
        current_->show();
    }
    // A new child is stacked above its older siblings, so it could otherwise cover the overlay.
    overlay_->raise();
    emit screenChanged(screen_);
}

// Closing the overlay clears the visible flag in appState_, whose signal returns here and reaches
// dismiss. If only the type changes while it is open, the text is replaced without presenting it
// again.
void RootView::syncOverlay() {
    const std::optional<DocumentationType> type = appState_.activeDocumentationType();
    if (type && appState_.isDocumentationVisible()) {
        overlay_->setDocument(DocumentationService::title(*type), DocumentationService::content(*type));
        if (!overlay_->isPresented())
            overlay_->present();
        overlay_->raise();
    } else {
        overlay_->dismiss();
    }
}

} // namespace tavrello
