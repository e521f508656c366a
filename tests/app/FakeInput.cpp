/*
 * Sends synthetic key, pointer and focus requests over an X connection of its own. The constructor
 * opens the display and looks up the XTEST functions. The input methods call through those
 * pointers unchecked, so isReady() must be true first. Each ends in XSync, which returns once the
 * server has processed the requests, not once the target program has reacted.
 */
#include "FakeInput.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace tavrello::test {

struct FakeInput::Private {
    using KeyFn = int (*)(Display*, unsigned int, int, unsigned long);
    using ButtonFn = int (*)(Display*, unsigned int, int, unsigned long);
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    Display* display = nullptr;
    void* library = nullptr;
    KeyFn key = nullptr;
    ButtonFn button = nullptr;
    MotionFn motion = nullptr;
};

FakeInput::FakeInput(const QString& display) : d(new Private) {
    d->display = XOpenDisplay(display.toLocal8Bit().constData());
    d->library = dlopen("libXtst.so.6", RTLD_NOW);
    if (d->library) {
        d->key = reinterpret_cast<Private::KeyFn>(dlsym(d->library, "XTestFakeKeyEvent"));
        d->button = reinterpret_cast<Private::ButtonFn>(dlsym(d->library, "XTestFakeButtonEvent"));
        d->motion = reinterpret_cast<Private::MotionFn>(dlsym(d->library, "XTestFakeMotionEvent"));
    }
}

FakeInput::~FakeInput() {
    // Closing the display runs hooks that libXtst registered on it, so the library must still be
    // loaded here.
    if (d->display)
        XCloseDisplay(d->display);
    if (d->library)
        dlclose(d->library);
    delete d;
}

bool FakeInput::isReady() const {
    return d->display && d->key && d->button && d->motion;
}

void FakeInput::focus(unsigned long window) {
    XSetInputFocus(d->display, window, RevertToParent, CurrentTime);
    XSync(d->display, False);
}

void FakeInput::keys(const QStringList& chord) {
    QList<unsigned int> codes;
    for (const QString& name : chord)
        codes << XKeysymToKeycode(d->display, XStringToKeysym(name.toLatin1().constData()));
    for (const unsigned int code : codes)
        d->key(d->display, code, True, 0);
    // Control_L then slash goes down in that order; slash comes up first, so Control is held
    // throughout.
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        d->key(d->display, *it, False, 0);
    XSync(d->display, False);
}

void FakeInput::click(int x, int y) {
    // The button events carry no position, so the pointer must move first.
    d->motion(d->display, 0, x, y, 0);
    d->button(d->display, 1, True, 0);
    d->button(d->display, 1, False, 0);
    XSync(d->display, False);
}

} // namespace tavrello::test
