#pragma once
// A real pointer and keyboard on the X display: motion, button and key events faked through the
// XTEST extension, so that the application receives them as from a mouse (a drag and drop runs
// for real) and a keyboard.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <dlfcn.h>
#include <initializer_list>
#include <vector>

namespace tavrello::test::road {

class RealPointer {
public:
    RealPointer() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_)
            return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        if (open_ && flush_ && motion_ && button_)
            display_ = open_(nullptr);
    }
    bool ok() const { return display_ != nullptr; }
    void moveTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }
    void press(bool down) {
        button_(display_, 1, down ? 1 : 0, 0);
        flush_(display_);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*flush_)(void*) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
};

// A real keyboard on the X display: the input focus given to a window (there is no window
// manager to give it) and key presses faked through XTEST, which the window system delivers
// as it would a person's typing.
class RealKeyboard {
public:
    RealKeyboard() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_)
            return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        keysym_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11_, "XStringToKeysym"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        focus_ = reinterpret_cast<int (*)(void*, unsigned long, int, unsigned long)>(
            dlsym(x11_, "XSetInputFocus"));
        key_ =
            reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        if (open_ && sync_ && keysym_ && keycode_ && focus_ && key_)
            display_ = open_(nullptr);
    }
    bool ok() const { return display_ != nullptr; }
    // Gives the keyboard to a top-level window (its winId()).
    void focus(unsigned long window) {
        focus_(display_, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync_(display_, 0);
    }
    // Presses the keys in order and releases them in reverse, by keysym name ("Control_L", "z").
    void chord(std::initializer_list<const char*> names) {
        std::vector<unsigned> codes;
        for (const char* name : names)
            codes.push_back(keycode_(display_, keysym_(name)));
        for (unsigned code : codes)
            key_(display_, code, 1, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            key_(display_, *it, 0, 0);
        sync_(display_, 0);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    unsigned long (*keysym_)(const char*) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*focus_)(void*, unsigned long, int, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
};

// Counts the key releases the application sees, before anything else sees them: after keys
// sent with RealKeyboard, the count tells when all of them have arrived. Watches while it lives.
class KeyReleases : public QObject {
public:
    KeyReleases() { qApp->installEventFilter(this); }
    ~KeyReleases() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::KeyRelease;
        return false;
    }
};

} // namespace tavrello::test::road
