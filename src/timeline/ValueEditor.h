#pragma once

#include "KeyframeValues.h"
#include "NumberField.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <optional>

namespace tavrello {

// The value controls of one property kind, shared by the inspector and the add and edit
// sheet: number fields (and sliders where the kind has them) or a colour button. Shows an
// exact value and reports each edit as a whole new value of the track's type; the other
// component of a point or a size is the exact value shown, never a rounded display.
class ValueEditor : public QWidget {
    Q_OBJECT

public:
    enum class Style { inspector, sheet };
    ValueEditor(KeyframeValueEditor editor, Style style, QWidget* parent = nullptr);

    void setValue(const std::optional<AnimatableValue>& value);
    const std::optional<AnimatableValue>& value() const { return value_; }

signals:
    void valueEdited(const AnimatableValue& value);
    // A slider is pressed (true) or let go (false): its edits between are one gesture.
    void sliderDragChanged(bool dragging);

private:
    NumberField* addField(const QString& name);
    QSlider* addSlider(double min, double max, int width);
    void edited(int component, double number);
    void sliderMoved(int component, int position);
    void pickColor();
    void refresh();

    KeyframeValueEditor editor_;
    Style style_;
    std::optional<AnimatableValue> value_;
    std::vector<NumberField*> fields_;
    std::vector<QSlider*> sliders_;
    std::vector<std::pair<double, double>> sliderRanges_;
    QPushButton* colorButton_ = nullptr;
    QWidget* controls_ = nullptr;
    bool updating_ = false;
};

} // namespace tavrello
