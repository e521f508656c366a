#pragma once

#include "account/AuthClient.h"

#include <QString>
#include <optional>

// The rules of the account screens that need no widget: password strength, the validation
// messages, the avatar's initials and the profile's name and e-mail lines.
namespace tavrello::account {

// User-perceived characters (grapheme clusters).
int characterCount(const QString& text);
// The first user-perceived character; empty for an empty text.
QString firstCharacter(const QString& text);
// White space and line breaks removed from both ends.
QString trimmed(const QString& text);
// Equal as Unicode texts: canonically equivalent spellings are equal, letter case is not.
bool sameText(const QString& a, const QString& b);

// 0 to 4: one point each for at least 8 characters, an ASCII lower-case letter, an ASCII
// upper-case letter, and an ASCII digit or a character that is no word character (letters,
// marks, decimal digits and connector punctuation of every script are word characters).
int passwordStrength(const QString& password);

// The validators, as if their message were shown (callers apply the touched-or-attempted
// rule for showing them; validity never depends on it).
std::optional<QString> emailProblem(const QString& email);
std::optional<QString> passwordProblem(const QString& password, bool newAccount);
std::optional<QString> confirmationProblem(const QString& confirmation, const QString& password);
// A code is the six digits of the e-mail, white space around them ignored.
std::optional<QString> codeProblem(const QString& code);
std::optional<QString> newPasswordProblem(const QString& password);
std::optional<QString> newPasswordConfirmationProblem(const QString& confirmation, const QString& password);

// The avatar's initials: the first character of the first and of the last name, as stored;
// empty when there are none.
QString initials(const std::optional<AuthUser>& user);
// "First Last", one of them alone, or "No name set".
QString displayName(const std::optional<AuthUser>& user);
// The primary e-mail address, or "No email".
QString primaryEmail(const std::optional<AuthUser>& user);

} // namespace tavrello::account
