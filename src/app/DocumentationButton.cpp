/*
 * Sets up a tool button for one help text, with name, tooltip, title and icon taken from
 * DocumentationService. A click only changes the shared AppStateManager, which must outlive the
 * button; the help itself is not opened here.
 */
#include "app/DocumentationButton.h"

#include "app/DocumentationService.h"

#include <QIcon>

namespace tavrello {

namespace {

// Stand-ins drawn from the default font when the icon theme has no matching icon.
QString fallbackGlyph(DocumentationType type) {
    switch (type) {
    case DocumentationType::keyboardShortcuts:
        return QStringLiteral("⌨");
    case DocumentationType::voiceOverCompatibility:
        return QStringLiteral("♿");
    case DocumentationType::voiceOverTestingChecklist:
        return QStringLiteral("☑");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("?");
}

} // namespace

DocumentationButton::DocumentationButton(DocumentationType documentationType, bool compact,
                                         AppStateManager& appState, QWidget* parent)
    : QToolButton(parent), documentationType_(documentationType), appState_(appState) {
    setObjectName(QStringLiteral("documentation-button-") +
                  DocumentationService::rawValue(documentationType));
    setAutoRaise(true);
    setToolTip(DocumentationService::tooltip(documentationType));
    setAccessibleName(DocumentationService::title(documentationType));
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    const QIcon icon = QIcon::fromTheme(DocumentationService::iconName(documentationType));
    if (compact) {
        setFixedSize(28, 28);
        if (icon.isNull()) {
            // Without an icon the glyph is the button's whole content, so the icon-only style is
            // set just in the other branch.
            setText(fallbackGlyph(documentationType));
        } else {
            setIcon(icon);
            setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        setForegroundRole(QPalette::PlaceholderText);
    } else {
        // With no theme icon the glyph goes in front of the title, as in "⌨ Keyboard Shortcuts",
        // and the style below leaves no room for the missing icon.
        setText(icon.isNull() ? fallbackGlyph(documentationType) + QLatin1Char(' ') +
                                    DocumentationService::title(documentationType)
                              : DocumentationService::title(documentationType));
        setIcon(icon);
        setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    }
    connect(this, &QToolButton::clicked, this, [this] {
        // The type is set before the help is made visible, so that whatever reacts to the
        // visibility finds the right text already chosen.
        appState_.setActiveDocumentationType(documentationType_);
        appState_.setDocumentationVisible(true);
    });
}

} // namespace tavrello
