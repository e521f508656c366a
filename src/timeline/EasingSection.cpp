/*
 * Shows the current easing as a name badge, a row of picker buttons and, for a custom curve, its
 * control values. Everything passes through setEasing(), which stores the easing and then updates
 * the three parts from it. The owner calls it to show an easing, and a click on a picker button
 * calls it too before emitting easingChosen. The buttons are rebuilt only when the list of rows
 * differs from shownRows_; otherwise just their checked states change.
 */
#include "EasingSection.h"

#include "BezierControlPoints.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrello {

EasingSection::EasingSection(Style style, QWidget* parent) : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("easing-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style == Style::inspector ? 12 : 8);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(style == Style::inspector ? tr("Easing Function") : tr("Easing"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    heading->addWidget(title);
    // Created for both styles, because setEasing() writes to it in either case. The style decides
    // its place: beside the title in the inspector, in the "Selected:" row in the sheet.
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("easing-name-badge"));
    badge_->setStyleSheet(QStringLiteral("QLabel { background: rgba(10, 132, 255, 26); border-radius: 4px; "
                                         "padding: 2px 8px; font-weight: 500; }"));
    if (style == Style::inspector)
        heading->addWidget(badge_);
    heading->addStretch();
    auto* curveButton = new QPushButton(tr("Curve Editor"), this);
    curveButton->setObjectName(QStringLiteral("curve-editor-button"));
    // Keeps Return in a surrounding dialog from triggering this button.
    curveButton->setAutoDefault(false);
    curveButton->setToolTip(tr("Open advanced curve editor for custom easing"));
    connect(curveButton, &QPushButton::clicked, this, &EasingSection::curveEditorRequested);
    heading->addWidget(curveButton);
    column->addLayout(heading);

    if (style == Style::sheet) {
        auto* selectedRow = new QHBoxLayout;
        auto* selected = new QLabel(tr("Selected:"), this);
        selected->setForegroundRole(QPalette::PlaceholderText);
        selectedRow->addWidget(selected);
        selectedRow->addWidget(badge_);
        selectedRow->addStretch();
        selectedRow->setContentsMargins(0, 0, 0, 4);
        column->addLayout(selectedRow);
    }

    pickerRow_ = new QWidget(this);
    pickerRow_->setObjectName(QStringLiteral("easing-picker"));
    auto* pickerLayout = new QHBoxLayout(pickerRow_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    group_ = new QButtonGroup(this);
    // An exclusive group would not let its checked button be cleared, but for easings such as
    // bounce no row may be checked. syncPicker() therefore sets the states itself.
    group_->setExclusive(false);
    column->addWidget(pickerRow_);

    // Holds the label and the values together, so hiding this one widget removes both.
    readoutBlock_ = new QWidget(this);
    auto* readoutLayout = new QVBoxLayout(readoutBlock_);
    readoutLayout->setContentsMargins(0, style == Style::inspector ? 8 : 4, 0, 0);
    readoutLayout->setSpacing(style == Style::inspector ? 6 : 4);
    auto* readoutLabel = new QLabel(tr("Bezier Values:"), readoutBlock_);
    readoutLabel->setForegroundRole(QPalette::PlaceholderText);
    readoutLayout->addWidget(readoutLabel);
    readout_ = new QLabel(readoutBlock_);
    readout_->setObjectName(QStringLiteral("bezier-readout"));
    readout_->setStyleSheet(QStringLiteral("QLabel { color: #0a84ff; background: rgba(10, 132, 255, 26); "
                                           "border-radius: 4px; padding: %1px 8px; font-family: monospace; }")
                                .arg(style == Style::inspector ? 6 : 4));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readoutLayout->addWidget(readout_);
    column->addWidget(readoutBlock_);

    // Needs the badge, picker and readout to exist, so it stays at the end. shownRows_ is still
    // empty here, and this call creates the first buttons.
    setEasing(EasingFunction::linear());
}

// Emits no signal, so an owner can call it in response to easingChosen without a loop. easing_ is
// stored first because syncPicker() reads it. A custom curve matching "Ease In" gives the badge
// "(Custom (Ease In))" in the inspector and "Custom (Ease In)" in the sheet.
void EasingSection::setEasing(const EasingFunction& easing) {
    easing_ = easing;
    const QString name = easingDisplayName(easing);
    badge_->setText(style_ == Style::inspector ? QStringLiteral("(") + name + QStringLiteral(")") : name);
    syncPicker();
    const auto custom = BezierControlPoints::of(easing);
    readoutBlock_->setVisible(custom.has_value());
    if (custom)
        readout_->setText(bezierReadout(*custom));
}

void EasingSection::syncPicker() {
    const auto rows = easingPickerRows(easing_);
    // Lists of different length compare as unequal. The easing counts as well as the title, since
    // each button holds its own copy: an edited custom curve keeps the title "Custom Curve" but
    // needs a new button.
    const bool sameRows = std::equal(rows.begin(), rows.end(), shownRows_.begin(), shownRows_.end(),
                                     [](const EasingPickerRow& a, const EasingPickerRow& b) {
                                         return a.title == b.title && a.easing == b.easing;
                                     });
    // The buttons stay while their rows do: a button rebuilt between the press and the
    // release of a click (a field committing as it loses focus to it) would lose the click.
    if (!sameRows)
        rebuildPicker(rows);
    const std::optional<int> selected = selectedPickerRow(rows, easing_);
    // Without a selected row the comparison is false for every button and all are cleared. This
    // also restores a checked button that was clicked again, since the click had switched it off.
    // setChecked() does not emit clicked, so no choice is reported.
    for (QAbstractButton* button : group_->buttons())
        button->setChecked(selected == group_->id(button));
}

void EasingSection::rebuildPicker(const std::vector<EasingPickerRow>& rows) {
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    // Removal and hiding take effect at once, which keeps the old buttons out of syncPicker() and
    // out of sight until they are deleted.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        b->hide();
        b->deleteLater();
    }
    shownRows_ = rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* button = new QPushButton(rows[i].title, pickerRow_);
        button->setObjectName(QStringLiteral("easing-row-") + QString::number(i));
        button->setCheckable(true);
        button->setAutoDefault(false);
        // Copied into the click handler because the rows belong to the caller and may be gone by
        // the time of the click.
        const EasingFunction value = rows[i].easing;
        // Choosing a row that changes the rows (leaving a custom curve) rebuilds the picker;
        // the old buttons go later (deleteLater), so this one outlives its own click.
        connect(button, &QPushButton::clicked, this, [this, value] {
            setEasing(value);
            emit easingChosen(value);
        });
        // The id is the row index, the same number that selectedPickerRow() returns and
        // syncPicker() compares.
        group_->addButton(button, int(i));
        pickerRow_->layout()->addWidget(button);
    }
}

} // namespace tavrello
