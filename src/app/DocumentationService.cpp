/*
 * Maps each help type to its fixed strings and to a text read from the embedded resources. The
 * texts are loaded together on the first call of content, which the constructor also uses, and are
 * kept until the program ends. The functions are static, so no instance is needed to use them.
 */
#include "app/DocumentationService.h"

#include <QFile>

// Resources of a static library are registered only when something refers to them.
static void initHelpResources() {
    // Q_INIT_RESOURCE can't be used inside a namespace, which is why this helper stands outside.
    Q_INIT_RESOURCE(help);
}

namespace tavrello {

namespace {

QString readHelpText(const char* name) {
    // The static's initializer runs once, before the first file is opened; later calls skip the
    // registration.
    static const bool registered = [] {
        initHelpResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/help/") + QString::fromLatin1(name));
    // A missing resource gives a null string, so the caller sees an empty text and no error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

DocumentationService::DocumentationService()
    : keyboardShortcutsContent(content(DocumentationType::keyboardShortcuts)),
      voiceOverCompatibilityContent(content(DocumentationType::voiceOverCompatibility)),
      voiceOverTestingChecklistContent(content(DocumentationType::voiceOverTestingChecklist)) {}

// fromRawValue searches this list: a type left out here could not be found by its name.
QList<DocumentationType> DocumentationService::allCases() {
    return {DocumentationType::keyboardShortcuts, DocumentationType::voiceOverCompatibility,
            DocumentationType::voiceOverTestingChecklist};
}

QString DocumentationService::rawValue(DocumentationType type) {
    switch (type) {
    case DocumentationType::keyboardShortcuts:
        return QStringLiteral("keyboardShortcuts");
    case DocumentationType::voiceOverCompatibility:
        return QStringLiteral("voiceOverCompatibility");
    case DocumentationType::voiceOverTestingChecklist:
        return QStringLiteral("voiceOverTestingChecklist");
    }
    return QString();
}

// Compares with the output of rawValue, so the two directions can't drift apart. The match is
// exact, including case; other text, an empty one too, gives nullopt.
std::optional<DocumentationType> DocumentationService::fromRawValue(const QString& raw) {
    for (const DocumentationType type : allCases())
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString DocumentationService::title(DocumentationType type) {
    switch (type) {
    case DocumentationType::keyboardShortcuts:
        return QStringLiteral("Keyboard Shortcuts");
    case DocumentationType::voiceOverCompatibility:
        return QStringLiteral("Screen Reader Compatibility");
    case DocumentationType::voiceOverTestingChecklist:
        return QStringLiteral("Screen Reader Testing Checklist");
    }
    return QString();
}

QString DocumentationService::content(DocumentationType type) {
    // The type's value is the index, so the files must stand in the order of the enum, and a new
    // type needs an entry here. File names differ from raw values: voiceOverCompatibility reads
    // screenReaderCompatibility.txt. A text that failed to load stays empty, as nothing is read
    // again.
    static const QString texts[] = {readHelpText("keyboardShortcuts.txt"),
                                    readHelpText("screenReaderCompatibility.txt"),
                                    readHelpText("screenReaderTestingChecklist.txt")};
    return texts[static_cast<int>(type)];
}

// These are names to look up in the icon theme, which may lack them; DocumentationButton then
// draws a glyph.
QString DocumentationService::iconName(DocumentationType type) {
    switch (type) {
    case DocumentationType::keyboardShortcuts:
        return QStringLiteral("input-keyboard");
    case DocumentationType::voiceOverCompatibility:
        return QStringLiteral("audio-headphones");
    case DocumentationType::voiceOverTestingChecklist:
        return QStringLiteral("view-list-details");
    }
    return QString();
}

QString DocumentationService::tooltip(DocumentationType type) {
    switch (type) {
    case DocumentationType::keyboardShortcuts:
        return QStringLiteral("View keyboard shortcuts for Tavrello");
    case DocumentationType::voiceOverCompatibility:
        return QStringLiteral("Learn about screen reader compatibility features");
    case DocumentationType::voiceOverTestingChecklist:
        return QStringLiteral("Checklist for testing screen reader compatibility");
    }
    return QString();
}

} // namespace tavrello
