#pragma once

#include "canvas_views/DesignTool.h"

#include <QWidget>
#include <array>

class QLabel;
class QToolButton;

namespace tavrello {

// The tool picker: a strip of four tool buttons (select, text, rectangle, ellipse; none for the
// hand) and a status line that explains the active tool. It shows the editor's tool and writes
// it back: setSelectedTool() is the binding's read side, selectedToolWritten() its write side.
class DesignToolbar : public QWidget {
    Q_OBJECT

public:
    struct ButtonInfo {
        DesignTool tool;
        QString title;
    };
    // The buttons from the leading edge.
    static const std::array<ButtonInfo, 4>& buttons();
    // "tool-" and the title in lower case, blanks as "-", "&" as "and": "tool-select-and-move".
    static QString identifier(const QString& title);
    // "Tool status: " followed by the status text.
    static QString statusAccessibleName(DesignTool tool);

    explicit DesignToolbar(QWidget* parent = nullptr);

    DesignTool selectedTool() const { return selectedTool_; }
    // The bound value changed: every look that depends on it follows.
    void setSelectedTool(DesignTool tool);

    QToolButton* button(DesignTool tool) const;
    QLabel* statusLabel() const { return status_; }

signals:
    // A button set the bound value (also when it already held that tool).
    void selectedToolWritten(DesignTool tool);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateIcons();

    DesignTool selectedTool_ = DesignTool::select;
    std::array<QToolButton*, 4> buttons_{};
    QWidget* group_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace tavrello
