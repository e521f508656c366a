#pragma once

#include "app/InfoOverlayView.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tavrello {

class AppStateManager;
class AuthenticationManager;

// What the window shows: the waiting screen while the sign-in service is being set up at
// start-up, the home screen while no project is selected, else the editor; and the help
// overlay over all of it. A screen is built anew (through its factory) whenever the kind of
// screen changes; selecting another project while the editor shows keeps the editor.
//
// The waiting screen follows the sign-in service's set-up only (never an account operation),
// and belongs to start-up: once a home screen or an editor has been shown, nothing replaces it
// with the waiting screen (the editor would lose its undo history).
class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { none, loading, home, editor };
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;

    RootView(AppStateManager& appState, AuthenticationManager& authManager, QWidget* parent = nullptr);
    ~RootView() override;

    void setHomeFactory(ScreenFactory factory) { homeFactory_ = std::move(factory); }
    void setEditorFactory(ScreenFactory factory) { editorFactory_ = std::move(factory); }

    Screen currentScreen() const { return screen_; }
    QWidget* currentWidget() const { return current_; }
    InfoOverlayView* overlay() const { return overlay_; }

    // Chooses the screen from the set-up flag and the selection (runs on every change of them).
    void evaluate();

signals:
    // A new screen was built and shown.
    void screenChanged(tavrello::RootView::Screen screen);

private:
    void syncOverlay();

    AppStateManager& appState_;
    AuthenticationManager& authManager_;
    ScreenFactory homeFactory_;
    ScreenFactory editorFactory_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> current_;
    Screen screen_ = Screen::none;
    bool startupFinished_ = false;
    // Lives on the window while it shows, so it is deleted with the root view explicitly.
    QPointer<InfoOverlayView> overlay_;
};

} // namespace tavrello
