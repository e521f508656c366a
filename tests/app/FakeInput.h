#pragma once

#include <QString>
#include <QStringList>

namespace tavrello::test {

// Types and clicks like a person at the keyboard, through the X server's XTEST extension
// (loaded at run time: only its shared library is installed).
class FakeInput {
public:
    explicit FakeInput(const QString& display);
    ~FakeInput();
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool isReady() const;
    // Gives the keyboard to a window (there is no window manager to do it).
    void focus(unsigned long window);
    // Presses the keys in order and releases them in reverse, by keysym name ("Control_L", "slash").
    void keys(const QStringList& chord);
    // A left click at screen coordinates.
    void click(int x, int y);

private:
    struct Private;
    Private* d;
};

} // namespace tavrello::test
