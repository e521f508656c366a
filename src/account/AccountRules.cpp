/*
 * Stateless functions over strings and an optional user, with no required order of calls. Lengths
 * and first characters go by grapheme clusters and comparisons by canonical Unicode equivalence,
 * so an accented letter counts and compares the same however it was typed. The validators return
 * the message to show, or nullopt when the input passes; each tests for emptiness first, so a
 * blank field gets its own message. The profile functions fall back to an empty text or a fixed
 * phrase when the user or a name is absent.
 */
#include "account/AccountRules.h"

#include <QTextBoundaryFinder>

namespace tavrello::account {

int characterCount(const QString& text) {
    // The finder starts at 0 and answers -1 past the end, so an empty text counts 0. An e followed
    // by a combining acute accent is two UTF-16 units but counts 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstCharacter(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The boundary is an offset in UTF-16 units, so left() keeps the cluster whole: a flag emoji
    // of four units is not cut in half.
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

QString trimmed(const QString& text) {
    // QString::trimmed knows the Unicode white space, line and paragraph separators included.
    return text.trimmed();
}

bool sameText(const QString& a, const QString& b) {
    // Both sides are decomposed first: U+00E9 becomes e plus U+0301 and so equals the two-part
    // spelling.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

namespace {

bool isWordCharacter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return c == 0x200C || c == 0x200D; // the joiners count with the word they join
    }
}

} // namespace

int passwordStrength(const QString& password) {
    bool lower = false, upper = false, digitOrSymbol = false;
    // Letters and digits outside ASCII are word characters and earn no point themselves: six
    // Cyrillic letters followed by 12 score 2, for length and digit, while Passw0rd scores 4.
    for (const char32_t c : password.toUcs4()) {
        lower = lower || (c >= U'a' && c <= U'z');
        upper = upper || (c >= U'A' && c <= U'Z');
        digitOrSymbol = digitOrSymbol || (c >= U'0' && c <= U'9') || !isWordCharacter(c);
    }
    return int(characterCount(password) >= 8) + int(lower) + int(upper) + int(digitOrSymbol);
}

std::optional<QString> emailProblem(const QString& email) {
    const QString address = trimmed(email);
    if (address.isEmpty())
        return QStringLiteral("Email is required");
    if (address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.')))
        return std::nullopt;
    return QStringLiteral("Enter a valid email address");
}

std::optional<QString> passwordProblem(const QString& password, bool newAccount) {
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    // The length matters for a new account only; at sign-in a password of three characters passes
    // here.
    if (newAccount && characterCount(password) < 8)
        return QStringLiteral("Password must be at least 8 characters");
    return std::nullopt;
}

std::optional<QString> confirmationProblem(const QString& confirmation, const QString& password) {
    if (confirmation.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (!sameText(confirmation, password))
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

std::optional<QString> codeProblem(const QString& code) {
    const QString digits = trimmed(code);
    if (digits.isEmpty())
        return QStringLiteral("Code is required");
    // Compared with ASCII 0 to 9 because QChar::isDigit would also admit the digits of other
    // scripts.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return QStringLiteral("Enter the 6-digit code from the email");
    return std::nullopt;
}

std::optional<QString> newPasswordProblem(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("New password is required");
    if (characterCount(password) < 8)
        return QStringLiteral("Password must be at least 8 characters");
    return std::nullopt;
}

std::optional<QString> newPasswordConfirmationProblem(const QString& confirmation, const QString& password) {
    if (confirmation.isEmpty())
        return QStringLiteral("Please confirm your new password");
    if (!sameText(confirmation, password))
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

QString initials(const std::optional<AuthUser>& user) {
    if (!user)
        return {};
    return firstCharacter(user->firstName.value_or(QString())) +
           firstCharacter(user->lastName.value_or(QString()));
}

QString displayName(const std::optional<AuthUser>& user) {
    const QString first = user ? user->firstName.value_or(QString()) : QString();
    const QString last = user ? user->lastName.value_or(QString()) : QString();
    // An empty name counts as a missing one, so no stray space is left at either end.
    if (!first.isEmpty() && !last.isEmpty())
        return first + QLatin1Char(' ') + last;
    if (!first.isEmpty())
        return first;
    if (!last.isEmpty())
        return last;
    return QStringLiteral("No name set");
}

QString primaryEmail(const std::optional<AuthUser>& user) {
    // An id that matches none of the addresses ends in the same fallback as no id at all.
    if (user && user->primaryEmailAddressId)
        for (const UserEmailAddress& address : user->emailAddresses)
            if (address.id == *user->primaryEmailAddressId)
                return address.emailAddress;
    return QStringLiteral("No email");
}

} // namespace tavrello::account
