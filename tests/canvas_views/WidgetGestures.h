#pragma once

// Mouse gestures sent straight to a widget (press, moves and release with the button held),
// with global positions so that handles measuring on the screen see real translations.

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <vector>

namespace tavrello::test {

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press at `from`, moves to `from` plus each offset, and a release at the last position.
inline void dragWidget(QWidget* target, QPoint from, const std::vector<QPoint>& offsets) {
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (QPoint d : offsets)
        sendMouse(target, QEvent::MouseMove, from + d, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, from + (offsets.empty() ? QPoint() : offsets.back()),
              Qt::NoButton);
}

// A slider's style option as it is drawn now, to ask its style where the parts lie.
inline QStyleOptionSlider sliderOption(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return option;
}

// The centre of a slider's handle as its style draws it.
inline QPoint sliderHandleCenter(QSlider* slider) {
    const QStyleOptionSlider option = sliderOption(slider);
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

} // namespace tavrello::test
