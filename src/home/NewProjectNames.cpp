/*
 * Checks and completes project names against the existing ones; validate and resolvedName share
 * the same trimming and suggestion, so the name a message proposes is the one creation would give.
 */
#include "NewProjectNames.h"

#include <QSet>

namespace tavrello::NewProjectNames {

// An empty text is valid without a message. With "Demo" taken, " Demo " is refused and "Demo 1"
// suggested.
Validation validate(const QString& text, const QStringList& existingNames) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (existingNames.contains(trimmed))
        return {QStringLiteral("Name already exists. Suggested: \"") + suggestedName(trimmed, existingNames) +
                    QStringLiteral("\""),
                false};
    return {QStringLiteral("✓ Name is available"), true};
}

// With "Demo 1" and "Demo 3" taken, "Demo" gives "Demo 2".
QString suggestedName(const QString& base, const QStringList& existingNames) {
    const QSet<QString> taken(existingNames.begin(), existingNames.end());
    // Ends: at most taken.size() candidates can be taken.
    for (qsizetype n = 1;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString resolvedName(const QString& typed, const QStringList& existingNames) {
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return suggestedName(QString::fromLatin1(defaultName), existingNames);
    return existingNames.contains(trimmed) ? suggestedName(trimmed, existingNames) : trimmed;
}

// Each space becomes its own "-", so two in a row give "--".
QString typeSlug(const QString& type) {
    return type.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace tavrello::NewProjectNames
