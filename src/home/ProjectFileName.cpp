#include "ProjectFileName.h"

#include <QTextBoundaryFinder>

namespace tavrello::ProjectFileName {

namespace {

const QString fallbackName = QStringLiteral("Untitled Project");
const QString extension = QStringLiteral(".quennet");

// Drops what a file name must not hold: separators, control characters and unpaired
// surrogates; other white space (tabs, line breaks) becomes a plain space.
QString withoutUnsafeCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            }
            continue;
        }
        if (c.isSpace()) {
            out += QLatin1Char(' ');
            continue;
        }
        if (c.isLowSurrogate() || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control)
            continue;
        out += c;
    }
    return out;
}

// Cuts at the last grapheme boundary that keeps the UTF-8 form within maxBytes.
QString cutToBytes(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype keep = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        if (QStringView(text).left(at).toUtf8().size() > maxBytes)
            break;
        keep = at;
    }
    return text.left(keep);
}

} // namespace

QString safeBaseName(const QString& projectName, qsizetype maxBytes) {
    QString base = withoutUnsafeCharacters(projectName.normalized(QString::NormalizationForm_C));
    // No "..": every run of dots becomes one dot, and no dot may lead (a hidden file).
    while (base.contains(QStringLiteral("..")))
        base.replace(QStringLiteral(".."), QStringLiteral("."));
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('.')))
        base = base.mid(1).trimmed();
    base = cutToBytes(base, maxBytes).trimmed();
    return base.isEmpty() ? fallbackName : base;
}

QString forProject(const QString& projectName, const QUuid& id) {
    const QString suffix = QLatin1Char('_') + id.toString(QUuid::WithoutBraces).toUpper() + extension;
    const qsizetype budget = maxFileNameBytes - suffix.toUtf8().size();
    return safeBaseName(projectName, budget) + suffix;
}

} // namespace tavrello::ProjectFileName
