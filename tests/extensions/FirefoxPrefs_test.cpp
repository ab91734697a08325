// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/FirefoxPrefs.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// "<name> = <value>", a string's value in brackets.
QString Row(const FirefoxPref& pref) {
    // A string is bracketed so that empty strings, spaces and line breaks stay visible in the rows
    // compared.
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
    return pref.name + QStringLiteral(" = ") + value;
}

// Turns every statement Parse accepts into its row, in file order.
QStringList Rows(const QByteArray& content) {
    QStringList rows;
    for (const FirefoxPref& pref : FirefoxPrefs::Parse(content)) {
        rows << Row(pref);
    }
    return rows;
}

// Whatever the bytes, each statement answered lies within them, from "user_pref" to its ';'.
void ExpectStatementsWithin(const QByteArray& content) {
    // begin and end are byte offsets into `content`, with end exclusive. Bounds are asserted
    // before mid() so a bad offset fails the test rather than being clamped.
    for (const FirefoxPref& pref : FirefoxPrefs::Parse(content)) {
        ASSERT_GE(pref.begin, 0);
        ASSERT_LT(pref.begin, pref.end);
        ASSERT_LE(pref.end, content.size());
        const QByteArray statement = content.mid(pref.begin, pref.end - pref.begin);
        EXPECT_TRUE(statement.endsWith(';')) << statement.toStdString();
        EXPECT_TRUE(statement.startsWith("user_pref")) << statement.toStdString();
    }
}

// Each case gives input bytes and the rows expected. Every case is also checked for offsets that
// cover whole statements.
TEST(FirefoxPrefs, ValuesAndLiteralsAreReadAsFirefoxReadsThem) {
    const struct {
        const char* what;
        QByteArray content;
        QStringList rows;
    } cases[] = {
        {"every type",
         "user_pref(\"a\", \"text\");\nuser_pref(\"b\", 42);\nuser_pref(\"c\", true);\n"
         "user_pref(\"d\", false);\nuser_pref(\"e\", -7);\nuser_pref(\"f\", +8);",
         {"a = [text]", "b = 42", "c = true", "d = false", "e = -7", "f = 8"}},
        {"the defaults' own statements are refused in a profile's file",
         "pref(\"a\", 1); sticky_pref(\"b\", 2); lockPref(\"c\", 3); user_pref(\"d\", 4);",
         {"d = 4"}},
        {"the limits of a 32-bit integer",
         "user_pref(\"max\", 2147483647); user_pref(\"min\", -2147483648);"
         "user_pref(\"over\", 2147483648); user_pref(\"under\", -2147483649);"
         "user_pref(\"huge\", 99999999999999999999); user_pref(\"after\", 1);",
         {"max = 2147483647", "min = -2147483648", "after = 1"}},
        {"single quotes, escapes and a line break inside a string",
         "user_pref('q', 'it\\'s \"quoted\"');\n"
         "user_pref(\"e\", \"a\\\\b\\n\\r\\x41\\u00e9\\uD83D\\uDE00\");\n"
         "user_pref(\"multi\", \"one\ntwo\");",
         {QStringLiteral("q = [it's \"quoted\"]"),
          QStringLiteral("e = [a\\b\n\rA\u00e9\U0001F600]"), "multi = [one\ntwo]"}},
        {"an escape Firefox does not know spoils its statement only",
         "user_pref(\"tab\", \"a\\tb\"); user_pref(\"nul\", \"\\x00\");"
         "user_pref(\"nul16\", \"\\u0000\"); user_pref(\"low\", \"\\uDC00\");"
         "user_pref(\"high\", \"\\uD83Dx\"); user_pref(\"short\", \"\\x4\");"
         "user_pref(\"kept\", \"yes\");",
         {"kept = [yes]"}},
        {"comments of every form, with statements inside them",
         "# user_pref(\"hash\", 1);\n// user_pref(\"slashes\", 2);\n"
         "/* user_pref(\"block\", 3);\n */ user_pref(\"real\", 4); // trailing\r\n"
         "user_pref(\"crlf\", 5);",
         {"real = 4", "crlf = 5"}},
        {"an unterminated comment hides the rest",
         "user_pref(\"before\", 1); /* user_pref(\"after\", 2);",
         {"before = 1"}},
        {"a ';' inside a string does not end the skipping after an error",
         "user_pref(\"bad\" \"x;y\"); user_pref(\"next\", 1);",
         {"next = 1"}},
        {"a profile's file takes no attributes",
         "user_pref(\"a\", 1, locked); pref(\"b\", 2, sticky); user_pref(\"c\", 3);",
         {"c = 3"}},
        {"unknown words, numbers run into letters and stray characters",
         "user_prefs(\"a\", 1); user_pref(\"b\", 12ab); user_pref(\"c\", value);"
         "user_pref(\"d\", 1) @; user_pref(\"e\", 5);",
         {"e = 5"}},
        {"a statement without its ';' at the end of the file",
         "user_pref(\"a\", 1);\nuser_pref(\"b\", 2)",
         {"a = 1"}},
        {"an unterminated string takes the rest of the file",
         "user_pref(\"a\", \"open); user_pref(\"b\", 2);",
         {}},
        {"a NUL byte ends the file",
         QByteArray("user_pref(\"a\", 1);\0user_pref(\"b\", 2);", 37),
         {"a = 1"}},
        {"bytes that are not UTF-8",
         "user_pref(\"a\", \"x\xff\\xfey\");",
         {QStringLiteral("a = [x\ufffd\ufffdy]")}},
        {"nothing", "", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Rows(test.content), test.rows);
        ExpectStatementsWithin(test.content);
    }
}

// A user.js given to Firefox, which kept exactly these statements in the profile's prefs.js
// (and logged an error for each of the others).
TEST(FirefoxPrefs, TheStatementsFirefoxKeptFromAUserJs) {
    // Each t.N that is absent from the expected rows was dropped: t.2 by its \t escape, t.7 by an
    // attribute, t.8 by overflow, t.11 by \x00, t.12 inside a comment, t.14 by "12ab", t.17 by a
    // lone low surrogate, t.19 as a pref statement, and t.20 by the stray '@'. t.16 is lost after
    // the NUL, which is appended separately so the byte array holds it.
    const QByteArray userJs = QByteArray(R"(user_pref("t.1", "plain");
user_pref("t.2", "a\tb");
user_pref("t.3", 'single \' q');
user_pref("t.4", "x\u00e9\uD83D\uDE00");
user_pref("bad" "x;y"); user_pref("t.5", 5);
user_pref("t.7", 1, locked);
user_pref("t.8", 2147483648);
user_pref("t.9", -2147483648);
user_prefs("a", 1); user_pref("t.10", 1);
user_pref("t.11", "\x41\x00");
# comment user_pref("t.12", 1);
user_pref("t.13", "multi
line");
user_pref("t.14", 12ab); user_pref("t.15", 15);
user_pref("t.17", "\uDC00");
user_pref("t.18", "a\x41\u0042");
pref("t.19", "default");
user_pref("t.20", 1) @; user_pref("t.21", 21);
)") + QByteArray(1, '\0') + "user_pref(\"t.16\", 16);\n";
    EXPECT_EQ(Rows(userJs), QStringList({
                                "t.1 = [plain]",
                                "t.3 = [single ' q]",
                                QStringLiteral("t.4 = [x\u00e9\U0001F600]"),
                                "t.5 = 5",
                                "t.9 = -2147483648",
                                "t.10 = 1",
                                "t.13 = [multi\nline]",
                                "t.15 = 15",
                                "t.18 = [aAB]",
                                "t.21 = 21",
                            }));
}

TEST(FirefoxPrefs, EachStatementKnowsItsBytes) {
    // The leading comment is skipped. The second statement's range keeps its inner line break and
    // the space before ';'.
    const QByteArray content = "// head\nuser_pref(\"a\", \"x\");  user_pref(\"b\",\n  2 ) ;\n";
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(content);
    ASSERT_EQ(prefs.size(), 2u);
    EXPECT_EQ(content.mid(prefs[0].begin, prefs[0].end - prefs[0].begin),
              "user_pref(\"a\", \"x\");");
    EXPECT_EQ(content.mid(prefs[1].begin, prefs[1].end - prefs[1].begin),
              "user_pref(\"b\",\n  2 ) ;");
}

// The effective value is the last valid statement with exactly that name. The broken "3" statement
// does not count, names are case-sensitive, and "p " matches nothing because no trimming is done.
TEST(FirefoxPrefs, TheEffectiveValueIsTheLastOne) {
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(
        "user_pref(\"p\", \"1\"); user_pref(\"p\", \"2\"); user_pref(\"P\", \"upper\");"
        "user_pref(\"p\", \"3\" \"broken\"); user_pref(\"q\", 1);");
    const FirefoxPref* p = FirefoxPrefs::Effective(prefs, QStringLiteral("p"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text, QStringLiteral("2"));
    EXPECT_EQ(FirefoxPrefs::Effective(prefs, QStringLiteral("P"))->text, QStringLiteral("upper"));
    EXPECT_EQ(FirefoxPrefs::Effective(prefs, QStringLiteral("p ")), nullptr);
    EXPECT_EQ(FirefoxPrefs::Effective(prefs, QStringLiteral("r")), nullptr);
}

TEST(FirefoxPrefs, GarbageAndHugeFilesAreReadToTheirEnd) {
    // A string of 8 MB, then a line of 8 MB of letters, which is skipped up to its ';'.
    const QByteArray huge(8 * 1024 * 1024, 'a');
    const QByteArray content = "user_pref(\"big\", \"" + huge + "\");\nuser_pref(\"after\", 1);\n" +
                               huge + "1234;\n" + "user_pref(\"last\", 2);";
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(content);
    ASSERT_EQ(prefs.size(), 3u);
    EXPECT_EQ(prefs[0].text.size(), huge.size());
    EXPECT_EQ(Row(prefs[1]), QStringLiteral("after = 1"));
    EXPECT_EQ(Row(prefs[2]), QStringLiteral("last = 2"));

    // Random bytes, and a good file with bytes changed at random: every statement answered is
    // still a whole statement of the bytes read.
    const QByteArray good =
        "user_pref(\"browser.startup.homepage\", \"https://a.example/|b\");\n"
        "/* c */ user_pref('x', -3); # d\nuser_pref(\"y\", \"\\u00e9\\x41\");\n";
    // A fixed seed makes every run mutate the same bytes, so any failure can be reproduced.
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = good;
        // Between 1 and 6 byte positions are overwritten per round, possibly the same one twice.
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            bytes[static_cast<qsizetype>(random() % bytes.size())] =
                static_cast<char>(random() % 256);
        }
        ExpectStatementsWithin(bytes);
        // The noise length ranges from 0 to 2047, so empty input is also exercised.
        QByteArray noise(static_cast<qsizetype>(random() % 2048), '\0');
        for (char& c : noise) {
            c = static_cast<char>(random() % 256);
        }
        ExpectStatementsWithin(noise);
    }
}

} // namespace
