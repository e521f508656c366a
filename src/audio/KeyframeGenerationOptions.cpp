/*
 * Shows a form that turns audio markers into keyframes on a chosen track. The user's picks are
 * stored as they are made: track and property type in choice_, easing in interpolation_.
 * createKeyframes hands them to the marker manager, through runEdit when one is set, and reports
 * the count in a label that a timer hides again. sync brings the menu, type buttons, create button
 * and feedback in line with the stored state, so code that changes the track or the feedback calls
 * it afterwards.
 */
#include "KeyframeGenerationOptions.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

namespace {

QLabel* subheadline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    // Scaled from the label's own font, so it follows the application's text size: 10 pt becomes
    // 9.5 pt.
    f.setPointSizeF(f.pointSizeF() * 0.95);
    label->setFont(f);
    return label;
}

// A row of checkable buttons that behaves as one segmented picker.
QButtonGroup* segmented(QWidget* parent, QVBoxLayout* column, const QString& name,
                        const QStringList& titles) {
    // Made without a parent: addLayout below hands the row to the column, which then owns it.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(parent);
        button->setObjectName(name + QStringLiteral("-") + QString::number(i));
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The id is the title's index. The click handlers use it to look up the segment table the
        // titles came from, so buttons and table must keep the same order.
        group->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch();
    column->addLayout(row);
    return group;
}

} // namespace

// The order here fixes the button ids, in the constructor as well as in sync. The table is built
// on the first call and lives until the program ends, so the reference stays valid. The texts are
// untranslated keys that the constructor passes through tr.
const std::vector<std::pair<QString, AnimatableProperty::PropertyType>>&
KeyframeGenerationOptions::propertyTypeSegments() {
    using T = AnimatableProperty::PropertyType;
    static const std::vector<std::pair<QString, T>> segments{
        {QStringLiteral("Position"), T::position()},
        {QStringLiteral("Size"), T::size()},
        {QStringLiteral("Rotation"), T::rotation()},
        {QStringLiteral("Color"), T::color()},
        {QStringLiteral("Opacity"), T::opacity()},
        {QStringLiteral("Scale"), T::scale()},
        {QStringLiteral("Custom"), T::custom(ValueKind::pointArray)}};
    return segments;
}

const std::vector<std::pair<QString, EasingFunction>>& KeyframeGenerationOptions::interpolationSegments() {
    static const std::vector<std::pair<QString, EasingFunction>> segments{
        {QStringLiteral("Linear"), EasingFunction::linear()},
        {QStringLiteral("Ease In"), EasingFunction::easeIn()},
        {QStringLiteral("Ease Out"), EasingFunction::easeOut()},
        {QStringLiteral("Ease In/Out"), EasingFunction::easeInOut()}};
    return segments;
}

KeyframeGenerationOptions::KeyframeGenerationOptions(AnimationController& controller,
                                                     AudioMarkerManager& markers,
                                                     KeyframeGenerationChoice& choice, QWidget* parent)
    : QWidget(parent), controller_(&controller), markers_(&markers), choice_(choice) {
    setObjectName(QStringLiteral("keyframe-generation-options"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    auto* title = new QLabel(tr("Create Keyframes from Markers"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    column->addWidget(subheadline(tr("Select Property:"), this));
    trackMenu_ = new QComboBox(this);
    trackMenu_->setObjectName(QStringLiteral("keyframe-track-menu"));
    trackMenu_->setAccessibleName(tr("Property"));
    column->addWidget(trackMenu_);
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the call to
    // sync does not come back here.
    connect(trackMenu_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = trackMenu_->itemData(index);
        // The placeholder entry carries no data, so picking it gives an invalid QVariant and
        // clears the track.
        choice_.trackId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        sync();
    });

    column->addWidget(subheadline(tr("Property Type:"), this));
    QStringList typeTitles;
    for (const auto& [text, type] : propertyTypeSegments())
        typeTitles << tr(text.toUtf8().constData());
    typeGroup_ = segmented(this, column, QStringLiteral("keyframe-property-type"), typeTitles);
    // The clicked button has already checked itself, so storing the type is enough. The setChecked
    // call in sync does not emit idClicked and so cannot write back.
    connect(typeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { choice_.propertyType = propertyTypeSegments()[size_t(id)].second; });

    column->addWidget(subheadline(tr("Interpolation:"), this));
    QStringList easingTitles;
    for (const auto& [text, easing] : interpolationSegments())
        easingTitles << tr(text.toUtf8().constData());
    easingGroup_ = segmented(this, column, QStringLiteral("keyframe-interpolation"), easingTitles);
    // Checked by hand because sync does not touch this group; from then on the clicks alone move
    // it.
    easingGroup_->button(0)->setChecked(true);
    connect(easingGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { interpolation_ = interpolationSegments()[size_t(id)].second; });

    column->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("keyframe-generation-cancel"));
    cancelButton->setFlat(true);
    connect(cancelButton, &QPushButton::clicked, this, &KeyframeGenerationOptions::cancel);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    createButton_ = new QPushButton(tr("Create Keyframes"), this);
    createButton_->setObjectName(QStringLiteral("keyframe-generation-create"));
    connect(createButton_, &QPushButton::clicked, this, &KeyframeGenerationOptions::createKeyframes);
    buttons->addWidget(createButton_);
    column->addLayout(buttons);

    feedback_ = new QLabel(this);
    feedback_->setObjectName(QStringLiteral("keyframe-generation-feedback"));
    feedback_->setAlignment(Qt::AlignCenter);
    QFont caption = feedback_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    feedback_->setFont(caption);
    feedback_->setContentsMargins(0, 4, 0, 0);
    // Its room is kept while no message shows, so that the form keeps its size and place.
    QSizePolicy keepRoom = feedback_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    feedback_->setSizePolicy(keepRoom);
    column->addWidget(feedback_);

    feedbackTimer_.setSingleShot(true);
    feedbackTimer_.setInterval(feedbackMilliseconds);
    // Just the label's visibility ends here; feedbackMessage_ keeps its text until the next
    // attempt replaces it.
    connect(&feedbackTimer_, &QTimer::timeout, this, [this] {
        showingFeedback_ = false;
        sync();
    });
    // Comes last because it ends in sync, which uses the menu, the type buttons, the create button
    // and the feedback label.
    reloadTracks();
}

// Refilling the menu does not emit activated, so choice_ survives it and sync can select the same
// track again by its id.
void KeyframeGenerationOptions::reloadTracks() {
    trackMenu_->clear();
    // Added without data and kept at index 0, the place sync falls back to when no track is
    // chosen.
    trackMenu_->addItem(tr("Select a property"));
    if (controller_)
        for (const QString& id : controller_->allTrackIds())
            trackMenu_->addItem(id, id);
    sync();
}

// Drops the track alone, which puts the menu back on its placeholder and disables the create
// button. The property type and the interpolation keep their values.
void KeyframeGenerationOptions::cancel() {
    choice_.trackId.reset();
    sync();
}

void KeyframeGenerationOptions::createKeyframes() {
    if (!choice_.trackId || !markers_)
        return;
    // Copied, so that the edit keeps its track even if choice_ changes while it runs.
    const QString trackId = *choice_.trackId;
    int count = 0;
    // Captures the local variables by reference, so runEdit has to call it before returning and
    // must not keep it. If runEdit does not call it, count stays 0 and the error message is shown.
    const auto create = [&] {
        if (markers_)
            count = markers_->createKeyframesFromMarkers(trackId, choice_.propertyType, interpolation_);
    };
    if (runEdit)
        runEdit(trackId, create);
    else
        create();
    // The word "Error" does more than inform: sync looks for it in the message to choose red over
    // green, so a changed wording has to keep the two in step.
    feedbackMessage_ =
        count < 1 ? QStringLiteral("Error: No keyframes created")
                  : QStringLiteral("Created ") + QString::number(count) + QStringLiteral(" keyframes");
    showingFeedback_ = true;
    // Starting a running timer begins its interval anew, so a second attempt shows its message for
    // the full time.
    feedbackTimer_.start();
    if (count >= 1 && onKeyframesCreated)
        onKeyframesCreated(count);
    sync();
}

void KeyframeGenerationOptions::sync() {
    const int index = choice_.trackId ? trackMenu_->findData(*choice_.trackId) : 0;
    // findData gives -1 for an id that is not in the menu, and the lower bound turns that into the
    // placeholder instead of an empty box.
    trackMenu_->setCurrentIndex(std::max(0, index));
    createButton_->setEnabled(choice_.trackId.has_value());
    const auto& types = propertyTypeSegments();
    // The group is exclusive, so checking the matching button releases the one before. If no
    // segment matches, the buttons stay as they are.
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].second == choice_.propertyType)
            typeGroup_->button(int(i))->setChecked(true);
    feedback_->setVisible(showingFeedback_);
    // A space holds a line's height before the first message.
    feedback_->setText(feedbackMessage_.isEmpty() ? QStringLiteral(" ") : feedbackMessage_);
    QPalette pal = feedback_->palette();
    pal.setColor(QPalette::WindowText, feedbackMessage_.contains(QStringLiteral("Error"))
                                           ? QColor(255, 59, 48)
                                           : QColor(52, 199, 89));
    feedback_->setPalette(pal);
}

} // namespace tavrello
