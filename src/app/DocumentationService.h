#pragma once

#include "document/AppStateManager.h"

#include <QList>
#include <QString>
#include <optional>

namespace tavrello {

// The three help texts the application carries, embedded as resources.
class DocumentationService {
public:
    using DocumentationType = tavrello::DocumentationType;

    DocumentationService();

    const QString keyboardShortcutsContent;
    const QString voiceOverCompatibilityContent;
    const QString voiceOverTestingChecklistContent;

    // Every type, in menu order.
    static QList<DocumentationType> allCases();
    // The case name; fromRawValue accepts exactly these texts.
    static QString rawValue(DocumentationType type);
    static std::optional<DocumentationType> fromRawValue(const QString& raw);

    static QString title(DocumentationType type);
    static QString content(DocumentationType type);
    // Icon theme name and tooltip of the help button for the type.
    static QString iconName(DocumentationType type);
    static QString tooltip(DocumentationType type);
};

} // namespace tavrello
