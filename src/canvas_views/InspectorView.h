#pragma once

#include "canvas_views/ColorWell.h"
#include "document/CanvasElement.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace tavrello {

class NumericStepper;
class PercentageStepper;

// The properties inspector: the side panel that shows and edits the one selected canvas
// element. A header with the close button, then (while an element is selected) a scrolling
// column of sections for the element's name or text, position, size with the aspect-ratio
// lock, rotation, opacity and colour. A 5-point handle on the leading edge changes the
// panel's width within 220...300.
//
// The inspector owns no document data: every edit reads the selected element through the
// binding, applies the rule of InspectorEditRules and writes the whole copy back; a write
// that finds nothing selected is dropped. The editor calls refresh() whenever its selected
// element changes.
class InspectorView : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumInspectorWidth = 220.0;
    static constexpr double maximumInspectorWidth = 300.0;
    static constexpr double defaultInspectorWidth = 250.0;

    struct Binding {
        std::function<std::optional<CanvasElement>()> get;
        std::function<void(const CanvasElement&)> set;
    };

    // The controls, for the editor and for tests.
    struct Controls {
        QWidget* header = nullptr;
        QLabel* title = nullptr;
        QToolButton* closeButton = nullptr;
        QScrollArea* content = nullptr;
        QLabel* kindLabel = nullptr;
        QLineEdit* displayNameField = nullptr;
        QWidget* textGroup = nullptr;
        QPlainTextEdit* textEditor = nullptr;
        // Leading, center, trailing.
        std::array<QToolButton*, 3> alignmentButtons{};
        NumericStepper* fontSize = nullptr;
        NumericStepper* x = nullptr;
        NumericStepper* y = nullptr;
        NumericStepper* width = nullptr;
        NumericStepper* height = nullptr;
        QToolButton* lockButton = nullptr;
        QSlider* rotationSlider = nullptr;
        NumericStepper* rotation = nullptr;
        QSlider* opacitySlider = nullptr;
        PercentageStepper* opacity = nullptr;
        ColorWell* colorWell = nullptr;
        QWidget* resizeHandle = nullptr;
    };

    InspectorView(Binding selectedElement, std::function<void()> onClose,
                  double inspectorWidth = defaultInspectorWidth, QWidget* parent = nullptr);

    // Told true when one gesture on a control starts (a stepper button or drag, a slider
    // held down, a session of typing text content) and false when it ends, so that the
    // editor can keep the writes in between as one undo step.
    std::function<void(bool)> onEditingChanged;

    // Reads the selected element again and shows it. Another element than the one shown
    // before drops any text typed but not committed.
    void refresh();

    const std::optional<CanvasElement>& drawnElement() const { return drawn_; }
    double inspectorWidth() const { return inspectorWidth_; }
    const Controls& controls() const { return controls_; }

    // "Adjust properties of the selected canvas element. Current width: 250 pixels"
    static QString accessibilityHint(double inspectorWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class InspectorResizeHandle;
    using Rule = std::function<CanvasElement(const CanvasElement& current, const CanvasElement& drawn)>;

    void buildHeader(QWidget* parent);
    QWidget* buildContent();
    void write(const Rule& rule);
    void setInspectorWidth(double width);
    void editingChanged(bool editing);
    void endTextEditing();
    void endOpenGestures();
    void showLock(bool locked);

    Binding binding_;
    std::function<void()> onClose_;
    double initialWidth_;
    double inspectorWidth_;
    std::optional<CanvasElement> drawn_;
    Controls controls_;
    QWidget* headerDivider_ = nullptr;
    bool updating_ = false;
    bool textEditing_ = false;
    bool lockShown_ = false; // the lock as last shown, drawn again in a new palette
    int openGestures_ = 0;
};

} // namespace tavrello
