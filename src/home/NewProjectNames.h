#pragma once

#include <QString>
#include <QStringList>

namespace tavrello {

// Name checking of the new-project sheet. Names are compared exactly (case-sensitive, the
// stored names untrimmed); what the user typed is trimmed of white space and line breaks.
namespace NewProjectNames {

inline constexpr const char* defaultName = "Untitled Project";

// The result of checking a typed name: the line shown under the field (empty for none) and
// whether the name may be used.
struct Validation {
    QString message;
    bool isValid = true;
    friend bool operator==(const Validation&, const Validation&) = default;
};

Validation validate(const QString& text, const QStringList& existingNames);

// The first of "base 1", "base 2", ... that no existing project has; always numbered, even
// when the base itself is free.
QString suggestedName(const QString& base, const QStringList& existingNames);

// The name a new project gets: the trimmed text when free, else its suggestion; for an empty
// text the suggestion for "Untitled Project".
QString resolvedName(const QString& typed, const QStringList& existingNames);

// A project type in identifiers: lower case, spaces as "-" ("Component Library" gives
// "component-library").
QString typeSlug(const QString& type);

} // namespace NewProjectNames

} // namespace tavrello
