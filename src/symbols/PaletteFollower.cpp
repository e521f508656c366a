#include "symbols/PaletteFollower.h"

#include <QEvent>
#include <QObject>

namespace tavrello {

namespace {

class PaletteFollower : public QObject {
public:
    PaletteFollower(QObject* widget, std::function<void()> apply)
        : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // `apply` may set a palette or a style sheet itself: that change is its own doing.
        if (event->type() == QEvent::PaletteChange && !applying_) {
            applying_ = true;
            apply_();
            applying_ = false;
        }
        return false;
    }

private:
    std::function<void()> apply_;
    bool applying_ = false;
};

} // namespace

void followPalette(QObject* widget, std::function<void()> apply) {
    apply();
    new PaletteFollower(widget, std::move(apply));
}

} // namespace tavrello
