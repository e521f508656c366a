/*
 * Builds a row of checkable tool buttons with a status label beside them and keeps both in step
 * with one selected tool. The table from buttons() drives everything: buttons_ holds the widgets
 * at the same indexes, and the loops pair the two by index. A click and a call from outside both
 * go through setSelectedTool, which stores the tool and lets refresh rewrite the checks and the
 * status; only a click emits. Colours taken from the palette are baked into icons and a style
 * sheet, so a palette change rebuilds them.
 */
#include "canvas_views/DesignToolbar.h"

#include "symbols/ToolbarSymbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace tavrello {

namespace {

// Reaches the style sheet through name() as #007aff.
const QColor selectedBlue(0, 122, 255);

// Ellipse and hand leave the switch and share the circle symbol; since the hand has no row in
// buttons(), only the ellipse shows it.
ToolbarSymbol symbolOf(DesignTool tool) {
    switch (tool) {
    case DesignTool::select:
        return ToolbarSymbol::selectAndMove;
    case DesignTool::text:
        return ToolbarSymbol::textCursor;
    case DesignTool::rectangle:
        return ToolbarSymbol::rectangle;
    case DesignTool::ellipse:
    case DesignTool::hand:
        break;
    }
    return ToolbarSymbol::circle;
}

// The control background, a shade off the window colour in both themes.
QColor controlBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

} // namespace

const std::array<DesignToolbar::ButtonInfo, 4>& DesignToolbar::buttons() {
    // Built once, on the first call. The order here is the order on screen and the index into
    // buttons_, so a fifth tool needs both array sizes raised.
    static const std::array<ButtonInfo, 4> list{{
        {DesignTool::select, QStringLiteral("Select & Move")},
        {DesignTool::text, QStringLiteral("Text")},
        {DesignTool::rectangle, QStringLiteral("Rectangle")},
        {DesignTool::ellipse, QStringLiteral("Ellipse")},
    }};
    return list;
}

// "Select & Move" becomes "select & move", then "select-&-move", then "tool-select-and-move". The
// result is the button's object name, so changing a title changes the name it is found by.
QString DesignToolbar::identifier(const QString& title) {
    QString id = title.toLower();
    id.replace(QLatin1Char(' '), QLatin1Char('-'));
    id.replace(QLatin1Char('&'), QStringLiteral("and"));
    return QStringLiteral("tool-") + id;
}

// The hand has an empty status text, which leaves just the prefix.
QString DesignToolbar::statusAccessibleName(DesignTool tool) {
    return tr("Tool status: ") + designToolStatusText(tool);
}

DesignToolbar::DesignToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("design-toolbar-container"));
    setAccessibleName(QStringLiteral("Design Toolbar"));
    setAccessibleDescription(QStringLiteral("Contains design tools and status information"));
    setAutoFillBackground(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);

    group_ = new QWidget(this);
    group_->setObjectName(QStringLiteral("tool-selection-group"));
    group_->setAccessibleName(QStringLiteral("Design Tool Selection"));
    group_->setAccessibleDescription(QStringLiteral("Choose a tool for creating or editing canvas elements"));
    auto* tools = new QHBoxLayout(group_);
    tools->setContentsMargins(4, 4, 4, 4);
    tools->setSpacing(2);
    // A slightly translucent control background with rounded corners behind the buttons.
    group_->setAttribute(Qt::WA_StyledBackground, true);

    QFont caption2 = font();
    // The floor keeps small fonts readable: 13 points gives 10.5, while 9 would give 6.5 and is
    // held at 7. A font sized in pixels reports -1 and also ends at 7.
    caption2.setPointSizeF(std::max(7.0, font().pointSizeF() - 2.5));
    for (std::size_t i = 0; i < buttons().size(); ++i) {
        const ButtonInfo& info = buttons()[i];
        auto* button = new QToolButton(group_);
        button->setObjectName(identifier(info.title));
        // "&" would mark a mnemonic; the title shows as written.
        button->setText(QString(info.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setFont(caption2);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Reachable with the Tab key, while a mouse click leaves the focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolTip(designToolHelpText(info.tool));
        button->setAccessibleName(info.title);
        button->setAccessibleDescription(designToolHelpText(info.tool));
        // 64 x 54 content, padded 4 above and below and 8 on each side.
        button->setMinimumSize(80, 62);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 4px 8px;"
                           " background: transparent; color: palette(text); }"
                           " QToolButton:checked { background: %1; color: white; }")
                .arg(selectedBlue.name()));
        const DesignTool tool = info.tool;
        connect(button, &QToolButton::clicked, this, [this, tool] {
            // Writing the binding; the look follows the bound value, so a click on the selected
            // button cannot uncheck it.
            setSelectedTool(tool);
            // Emitted after the state is stored, so a slot sees the new tool in selectedTool(). A
            // slot may call setSelectedTool in turn without a loop, as that emits nothing here.
            emit selectedToolWritten(tool);
        });
        tools->addWidget(button);
        buttons_[i] = button;
    }
    row->addWidget(group_, 0, Qt::AlignVCenter);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("tool-status-text"));
    QFont caption = font();
    caption.setPointSizeF(std::max(7.0, font().pointSizeF() - 1.5));
    status_->setFont(caption);
    status_->setForegroundRole(QPalette::PlaceholderText);
    status_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(status_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // These come last because they use group_, status_ and every entry of buttons_ without a null
    // check.
    updateIcons();
    refresh();
}

// Gives null for a tool without a button, such as the hand, so callers must check the result.
QToolButton* DesignToolbar::button(DesignTool tool) const {
    for (std::size_t i = 0; i < buttons().size(); ++i)
        if (buttons()[i].tool == tool)
            return buttons_[i];
    return nullptr;
}

void DesignToolbar::setSelectedTool(DesignTool tool) {
    selectedTool_ = tool;
    refresh();
}

// Sets every button rather than just the old and new one, which also undoes the toggle Qt made
// before a click was reported. setChecked does not emit clicked, so this cannot start another
// selection. With the hand selected no button is checked and the status is empty.
void DesignToolbar::refresh() {
    for (std::size_t i = 0; i < buttons().size(); ++i) {
        const bool selected = buttons()[i].tool == selectedTool_;
        QToolButton* b = buttons_[i];
        b->setChecked(selected);
        b->setProperty("accessibilityValue", selected ? tr("Selected") : tr("Not selected"));
    }
    status_->setText(designToolStatusText(selectedTool_));
    status_->setAccessibleName(statusAccessibleName(selectedTool_));
}

void DesignToolbar::updateIcons() {
    const QColor primary = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < buttons().size(); ++i)
        buttons_[i]->setIcon(toolbarSymbolIcon(symbolOf(buttons()[i].tool), primary, 16, Qt::white));
    QColor back = controlBackground(palette());
    back.setAlphaF(0.7f);
    // The selector names the group's object name, so the translucent fill and rounded corners
    // apply to the group and not to the buttons inside; renaming the group means changing it here
    // too.
    group_->setStyleSheet(QStringLiteral("#tool-selection-group { background: rgba(%1, %2, %3, %4);"
                                         " border-radius: 6px; }")
                              .arg(back.red())
                              .arg(back.green())
                              .arg(back.blue())
                              .arg(back.alphaF()));
}

void DesignToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // paintEvent reads the palette afresh each time, but the icons and the group's style sheet
    // hold copies of its colours and would keep the old theme.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

void DesignToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), controlBackground(palette()));
    // A hairline inside the edge.
    QColor line(128, 128, 128);
    line.setAlphaF(0.2f);
    painter.setPen(QPen(line, 0.5));
    // A 0.5-wide pen centred 0.25 inside the edge covers 0 to 0.5, so the whole line stays within
    // the widget instead of being half clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

} // namespace tavrello
