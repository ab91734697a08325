// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/FirefoxPrefs.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

QString KindName(FirefoxPref::Kind kind) {
    switch (kind) {
    case FirefoxPref::Kind::User:
        return QStringLiteral("user");
    case FirefoxPref::Kind::Default:
        return QStringLiteral("default");
    case FirefoxPref::Kind::Sticky:
        return QStringLiteral("sticky");
    case FirefoxPref::Kind::Locked:
        return QStringLiteral("locked");
    }
    return {};
}

// "<kind> <name> = <value>", a string's value in brackets.
QString Row(const FirefoxPref& pref) {
    QString value;
    switch (pref.type) {
    case FirefoxPref::Type::String:
        value = u'[' + pref.text + u']';
        break;
    case FirefoxPref::Type::Integer:
        value = QString::number(pref.number);
        break;
    case FirefoxPref::Type::Boolean:
        value = pref.flag ? QStringLiteral("true") : QStringLiteral("false");
        break;
    }
    return KindName(pref.kind) + u' ' + pref.name + QStringLiteral(" = ") + value;
}

QStringList Rows(const QByteArray& content) {
    QStringList rows;
    for (const FirefoxPref& pref : FirefoxPrefs::Parse(content)) {
        rows << Row(pref);
    }
    return rows;
}

// Whatever the bytes, each statement answered lies within them, from its specifier to its ';'.
void ExpectStatementsWithin(const QByteArray& content) {
    for (const FirefoxPref& pref : FirefoxPrefs::Parse(content)) {
        ASSERT_GE(pref.begin, 0);
        ASSERT_LT(pref.begin, pref.end);
        ASSERT_LE(pref.end, content.size());
        const QByteArray statement = content.mid(pref.begin, pref.end - pref.begin);
        EXPECT_TRUE(statement.endsWith(';')) << statement.toStdString();
        EXPECT_TRUE(statement.startsWith("user_pref") || statement.startsWith("pref") ||
                    statement.startsWith("sticky_pref") || statement.startsWith("lockPref"))
            << statement.toStdString();
    }
}

TEST(FirefoxPrefs, ValuesAndLiteralsAreReadAsFirefoxReadsThem) {
    const struct {
        const char* what;
        QByteArray content;
        QStringList rows;
    } cases[] = {
        {"every type and specifier",
         "user_pref(\"a\", \"text\");\npref(\"b\", 42);\nsticky_pref(\"c\", true);\n"
         "lockPref(\"d\", false);\nuser_pref(\"e\", -7);\nuser_pref(\"f\", +8);",
         {"user a = [text]", "default b = 42", "sticky c = true", "locked d = false", "user e = -7",
          "user f = 8"}},
        {"the limits of a 32-bit integer",
         "user_pref(\"max\", 2147483647); user_pref(\"min\", -2147483648);"
         "user_pref(\"over\", 2147483648); user_pref(\"under\", -2147483649);"
         "user_pref(\"huge\", 99999999999999999999); user_pref(\"after\", 1);",
         {"user max = 2147483647", "user min = -2147483648", "user after = 1"}},
        {"single quotes, escapes and a line break inside a string",
         "user_pref('q', 'it\\'s \"quoted\"');\n"
         "user_pref(\"e\", \"a\\\\b\\n\\r\\x41\\u00e9\\uD83D\\uDE00\");\n"
         "user_pref(\"multi\", \"one\ntwo\");",
         {QStringLiteral("user q = [it's \"quoted\"]"),
          QStringLiteral("user e = [a\\b\n\rA\u00e9\U0001F600]"), "user multi = [one\ntwo]"}},
        {"an escape Firefox does not know spoils its statement only",
         "user_pref(\"tab\", \"a\\tb\"); user_pref(\"nul\", \"\\x00\");"
         "user_pref(\"nul16\", \"\\u0000\"); user_pref(\"low\", \"\\uDC00\");"
         "user_pref(\"high\", \"\\uD83Dx\"); user_pref(\"short\", \"\\x4\");"
         "user_pref(\"kept\", \"yes\");",
         {"user kept = [yes]"}},
        {"comments of every form, with statements inside them",
         "# user_pref(\"hash\", 1);\n// user_pref(\"slashes\", 2);\n"
         "/* user_pref(\"block\", 3);\n */ user_pref(\"real\", 4); // trailing\r\n"
         "user_pref(\"crlf\", 5);",
         {"user real = 4", "user crlf = 5"}},
        {"an unterminated comment hides the rest",
         "user_pref(\"before\", 1); /* user_pref(\"after\", 2);",
         {"user before = 1"}},
        {"a ';' inside a string does not end the skipping after an error",
         "user_pref(\"bad\" \"x;y\"); user_pref(\"next\", 1);",
         {"user next = 1"}},
        {"a profile's file takes no attributes",
         "user_pref(\"a\", 1, locked); pref(\"b\", 2, sticky); user_pref(\"c\", 3);",
         {"user c = 3"}},
        {"unknown words, numbers run into letters and stray characters",
         "user_prefs(\"a\", 1); user_pref(\"b\", 12ab); user_pref(\"c\", value);"
         "user_pref(\"d\", 1) @; user_pref(\"e\", 5);",
         {"user e = 5"}},
        {"a statement without its ';' at the end of the file",
         "user_pref(\"a\", 1);\nuser_pref(\"b\", 2)",
         {"user a = 1"}},
        {"an unterminated string takes the rest of the file",
         "user_pref(\"a\", \"open); user_pref(\"b\", 2);",
         {}},
        {"a NUL byte ends the file",
         QByteArray("user_pref(\"a\", 1);\0user_pref(\"b\", 2);", 37),
         {"user a = 1"}},
        {"bytes that are not UTF-8",
         "user_pref(\"a\", \"x\xff\\xfey\");",
         {QStringLiteral("user a = [x\ufffd\ufffdy]")}},
        {"nothing", "", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Rows(test.content), test.rows);
        ExpectStatementsWithin(test.content);
    }
}

TEST(FirefoxPrefs, EachStatementKnowsItsBytes) {
    const QByteArray content = "// head\nuser_pref(\"a\", \"x\");  user_pref(\"b\",\n  2 ) ;\n";
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(content);
    ASSERT_EQ(prefs.size(), 2u);
    EXPECT_EQ(content.mid(prefs[0].begin, prefs[0].end - prefs[0].begin),
              "user_pref(\"a\", \"x\");");
    EXPECT_EQ(content.mid(prefs[1].begin, prefs[1].end - prefs[1].begin),
              "user_pref(\"b\",\n  2 ) ;");
}

TEST(FirefoxPrefs, TheEffectiveValueIsTheOneFirefoxUses) {
    const struct {
        const char* what;
        QByteArray content;
        QString value; // empty: no statement names "p"
    } cases[] = {
        {"the last user value", "user_pref(\"p\", \"1\"); user_pref(\"p\", \"2\");", "2"},
        {"a user value over a default, in either order",
         "user_pref(\"p\", \"user\"); pref(\"p\", \"default\");", "user"},
        {"the default without a user value", "sticky_pref(\"p\", \"sticky\");", "sticky"},
        {"a locked default over the user value",
         "lockPref(\"p\", \"locked\"); user_pref(\"p\", \"user\");", "locked"},
        {"names are compared exactly", "user_pref(\"P\", \"upper\"); user_pref(\"p \", \"x\");",
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(test.content);
        const FirefoxPref* pref = FirefoxPrefs::Effective(prefs, QStringLiteral("p"));
        EXPECT_EQ(pref == nullptr ? QString() : pref->text, test.value);
    }
}

TEST(FirefoxPrefs, GarbageAndHugeFilesAreReadToTheirEnd) {
    // A string of 8 MB, then a line of 8 MB of letters, which is skipped up to its ';'.
    const QByteArray huge(8 * 1024 * 1024, 'a');
    const QByteArray content = "user_pref(\"big\", \"" + huge + "\");\nuser_pref(\"after\", 1);\n" +
                               huge + "1234;\n" + "user_pref(\"last\", 2);";
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(content);
    ASSERT_EQ(prefs.size(), 3u);
    EXPECT_EQ(prefs[0].text.size(), huge.size());
    EXPECT_EQ(Row(prefs[1]), QStringLiteral("user after = 1"));
    EXPECT_EQ(Row(prefs[2]), QStringLiteral("user last = 2"));

    // Random bytes, and a good file with bytes changed at random: every statement answered is
    // still a whole statement of the bytes read.
    const QByteArray good =
        "user_pref(\"browser.startup.homepage\", \"https://a.example/|b\");\n"
        "/* c */ user_pref('x', -3); # d\nuser_pref(\"y\", \"\\u00e9\\x41\");\n";
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = good;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            bytes[static_cast<qsizetype>(random() % bytes.size())] =
                static_cast<char>(random() % 256);
        }
        ExpectStatementsWithin(bytes);
        QByteArray noise(static_cast<qsizetype>(random() % 2048), '\0');
        for (char& c : noise) {
            c = static_cast<char>(random() % 256);
        }
        ExpectStatementsWithin(noise);
    }
}

} // namespace
