// The rules of the account screens: Config.plist, password strength, validators, initials
// and the profile's lines.
#include "account/AccountRules.h"
#include "account/PublishableKeyConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::account;

namespace {

// These tests call the account rules directly, with no window and no network. The configuration
// test writes a property list to a temporary folder, reads the key twice and checks the warnings
// that reached Qt's log. For that a message handler gathers messages in one shared list, which has
// to be emptied before each case and holds messages only while the handler is installed. The other
// tests are tables of input and expected answer for strength scores, field messages, initials and
// display lines, where an absent message means the input is accepted.
QStringList logged;
// Messages are stored and not passed on to the handler that was there before, so nothing logged
// while this one is installed gets printed.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

// Both warnings are counted by comparing whole messages, so a change of wording in the application
// has to be repeated here.
const QString resourceWarning = "Warning: Config.plist not found. Authentication will be unavailable.";
const QString keyWarning =
    "Warning: ClerkPublishableKey not configured in Config.plist. Authentication will be unavailable.";

// The entries go in unescaped, directly inside the root dictionary. The cases that need another
// root or no property list at all bypass this helper and give their bytes themselves.
QByteArray plist(const QByteArray& entries) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
           entries + "</dict></plist>";
}

TEST(PublishableKeyConfig, Cases) {
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // none: no resource
        std::optional<QString> key;
        // Tells a file that yields no dictionary from a dictionary without a usable key: only the
        // first also gets the warning about the file.
        bool resourceWarned;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, std::nullopt, true},
        {"not a property list", QByteArray("<html/>"), std::nullopt, true},
        {"root is no dictionary", QByteArray("<plist><array/></plist>"), std::nullopt, true},
        {"empty dictionary", plist(""), std::nullopt, false},
        {"missing key", plist("<key>Other</key><string>x</string>"), std::nullopt, false},
        {"placeholder",
         plist("<key>ClerkPublishableKey</key><string>YOUR_CLERK_PUBLISHABLE_KEY_HERE</string>"),
         std::nullopt, false},
        {"number", plist("<key>ClerkPublishableKey</key><integer>42</integer>"), std::nullopt, false},
        {"boolean", plist("<key>ClerkPublishableKey</key><true/>"), std::nullopt, false},
        {"empty text", plist("<key>ClerkPublishableKey</key><string></string>"), std::nullopt, false},
        {"one blank is kept", plist("<key>ClerkPublishableKey</key><string> </string>"), QString(" "), false},
        {"placeholder in lower case is a key",
         plist("<key>ClerkPublishableKey</key><string>your_clerk_publishable_key_here</string>"),
         QString("your_clerk_publishable_key_here"), false},
        {"a real key among other entries",
         plist("<key>Other</key><array><integer>1</integer><real>2.5</real></array>"
               "<key>ClerkPublishableKey</key><string>pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk</string>"),
         QString("pk_test_ZXhhbXBsZS5hY2NvdW50cy5kZXYk"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("Config.plist");
        // Without contents no file is created, and the path then names something that does not
        // exist.
        if (c.file) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        }
        PublishableKeyConfig config(path);
        // The list outlives a case, so messages left from the one before would be counted again.
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        const std::optional<QString> first = config.publishableKeyFromConfig();
        // Read once: a second call does not read the file again, nor warn about it again.
        QFile::remove(path);
        const std::optional<QString> second = config.publishableKeyFromConfig();
        // The handler is put back before anything is checked, so later messages take their usual
        // way.
        qInstallMessageHandler(previous);
        EXPECT_EQ(first, c.key);
        EXPECT_EQ(second, c.key);
        EXPECT_EQ(logged.count(resourceWarning), c.resourceWarned ? 1 : 0);
        // The key warning comes with both calls, unlike the one about the file. A missing file
        // therefore logs three messages: one about the file and two about the key.
        EXPECT_EQ(logged.count(keyWarning), c.key ? 0 : 2);
    }
}

TEST(PasswordStrength, Table) {
    struct Case {
        QString password;
        int score;
    };
    // A point each goes to a length of eight or more, a lower case letter, a capital, a digit and
    // a symbol, as far as these rows show. "Ab1c" gets three for its classes and none for length;
    // "abcd efgh" gets length, lower case and the blank as a symbol.
    const Case cases[] = {
        {"", 0},
        {"abcdefgh", 2},                     // length and lower case
        {"abcdefgX1", 4},                    // everything
        {"Ab1c", 3},                         // too short
        {"abcd efgh", 3},                    // a space is no word character
        {"________", 1},                     // the underscore is a word character
        {QString::fromUtf8("ééééééééé"), 1}, // precomposed letters: no class matches
        {"ABCDEFGH", 2},
        {"12345678", 2},
        {QString::fromUtf8("pässwörd"), 2},
        {QString::fromUtf8("abc😀"), 2}, // a symbol counts as no word character
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordStrength(c.password), c.score) << c.password.toStdString();
}

TEST(AccountValidators, Table) {
    EXPECT_EQ(emailProblem(""), "Email is required");
    EXPECT_EQ(emailProblem("   \n"), "Email is required");
    EXPECT_EQ(emailProblem("ada@example"), "Enter a valid email address");
    // An "@" and a dot are enough here. The address refused above has no dot at all, while this
    // one has its dot before the "@" and passes.
    EXPECT_EQ(emailProblem("ada.lovelace@example"), std::nullopt) << "the dot may stand anywhere";
    EXPECT_EQ(emailProblem("  ada@example.com  "), std::nullopt);
    // The flag turns the length rule on. Without it one character is enough, so an existing
    // password is not measured against the rule for new ones.
    EXPECT_EQ(passwordProblem("x", false), std::nullopt);
    EXPECT_EQ(passwordProblem("", false), "Password is required");
    EXPECT_EQ(passwordProblem("1234567", true), "Password must be at least 8 characters");
    EXPECT_EQ(passwordProblem("12345678", true), std::nullopt);
    // Each letter is two UTF-16 units, an "e" and a combining accent. The text has 14 units, so a
    // check of QString::size() against 8 would let it through.
    EXPECT_EQ(passwordProblem(QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), true),
              "Password must be at least 8 characters")
        << "seven letters with combining accents are seven characters";
    // Emptiness is tested before equality, so an untouched field asks for input instead of
    // reporting a mismatch.
    EXPECT_EQ(confirmationProblem("", "secret"), "Please confirm your password");
    EXPECT_EQ(confirmationProblem("Secret", "secret"), "Passwords do not match");
    EXPECT_EQ(confirmationProblem(QString::fromUtf8("cafe\u0301"), QString::fromUtf8("caf\u00e9")),
              std::nullopt)
        << "canonically equivalent spellings are equal";
    EXPECT_EQ(codeProblem(""), "Code is required");
    EXPECT_EQ(codeProblem("  "), "Code is required");
    EXPECT_EQ(codeProblem(" 123456 "), std::nullopt);
    EXPECT_EQ(codeProblem("12345"), "Enter the 6-digit code from the email");
    EXPECT_EQ(codeProblem("12a456"), "Enter the 6-digit code from the email");
    // Six Arabic-Indic digits: QChar::isDigit() accepts them, so the rule has to be limited to 0
    // to 9.
    EXPECT_EQ(codeProblem(QString::fromUtf8("١٢٣٤٥٦")), "Enter the 6-digit code from the email");
    EXPECT_EQ(newPasswordProblem(""), "New password is required");
    EXPECT_EQ(newPasswordProblem("1234567"), "Password must be at least 8 characters");
    EXPECT_EQ(newPasswordConfirmationProblem("", "x"), "Please confirm your new password");
    // The line separator U+2028 and the paragraph separator U+2029 count as white space at the
    // ends, like the blank and the tab.
    EXPECT_EQ(trimmed(QString::fromUtf8("\u2028 ada@example.com\u2029\t")), "ada@example.com");
}

// An absent name and an empty one are different values here, and the tests below pass both.
AuthUser user(std::optional<QString> first, std::optional<QString> last) {
    AuthUser u;
    u.firstName = std::move(first);
    u.lastName = std::move(last);
    return u;
}

TEST(AccountIdentity, InitialsByGraphemeNamesAndEmail) {
    EXPECT_EQ(initials(user("Ada", "Lovelace")), "AL");
    // The letter keeps its case: initials are taken from the name as it is written.
    EXPECT_EQ(initials(user("ada", std::nullopt)), "a");
    EXPECT_EQ(initials(user(std::nullopt, "Lovelace")), "L");
    EXPECT_EQ(initials(user("", "")), "");
    EXPECT_EQ(initials(std::nullopt), "");
    // The first character is "E" with its combining accent, two UTF-16 units. Taking one QChar
    // would drop the accent.
    EXPECT_EQ(initials(user(QString::fromUtf8("E\u0301mile"), "Zola")), QString::fromUtf8("E\u0301Z"));
    // The emoji is several code points held together by a zero-width joiner, and it has to come
    // out whole.
    EXPECT_EQ(initials(user(QString::fromUtf8("👩‍💻 Ada"), std::nullopt)),
              QString::fromUtf8("👩‍💻"));
    // Names are not trimmed, so a leading blank is itself the first character.
    EXPECT_EQ(initials(user(" Ada", std::nullopt)), " ");

    EXPECT_EQ(displayName(user("Ada", "Lovelace")), "Ada Lovelace");
    EXPECT_EQ(displayName(user("Ada", std::nullopt)), "Ada");
    EXPECT_EQ(displayName(user("", "")), "No name set");
    // Only an empty name counts as unset; one made of blanks is shown as it is.
    EXPECT_EQ(displayName(user("  ", std::nullopt)), "  ");
    EXPECT_EQ(displayName(std::nullopt), "No name set");

    AuthUser u = user("Ada", std::nullopt);
    u.emailAddresses = {{"a", "old@example.com"}, {"b", "ada@example.com"}};
    // With no primary identifier set there is no fallback to the first address in the list.
    EXPECT_EQ(primaryEmail(u), "No email");
    u.primaryEmailAddressId = "b";
    EXPECT_EQ(primaryEmail(u), "ada@example.com");
    // An identifier that matches none of the addresses gives the same answer as none at all.
    u.primaryEmailAddressId = "c";
    EXPECT_EQ(primaryEmail(u), "No email");
}

} // namespace
