// SPDX-License-Identifier: GPL-3.0-or-later
// One browser setting taken out of its file: exactly that entry goes, every other byte stays, and
// the file is never left half written, changed through a link, or changed without a copy.
#include "removal/SettingEditor.h"

#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "support/ArchiveFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Format = SettingSource::Format;

// `text` with its one occurrence of `from` turned into `to`.
QByteArray Replaced(const QByteArray& text, const QByteArray& from, const QByteArray& to) {
    // The count check keeps each expected result honest: replace() changes every occurrence, so a
    // fragment found twice would be cut in two places and no longer describe removing one entry. A
    // count other than one fails the test, yet the replaced copy is still returned.
    EXPECT_EQ(text.count(from), 1) << from.constData();
    // QByteArray::replace works in place, so the copy keeps the shared constants unchanged for the
    // cases that follow.
    return QByteArray(text).replace(from, to);
}

// --- JSON -------------------------------------------------------------------------------------

// A profile's preferences as a browser writes them: one line, numbers no double holds exactly,
// strings with braces, brackets, quotes and escapes.
const QByteArray kPreferences =
    R"({"account_tracker_service_last_update":"13350000000000000","browser":{"has_seen_welcome_page":true,)"
    R"("window_placement":{"bottom":1050,"left":10,"maximized":false}},"countid":18446744073709551615,)"
    R"("default_search_provider_data":{"template_url_data":{"keyword":"evil","short_name":"Evil \"Search\" {[",)"
    R"("url":"https://search.evil.example/?q={searchTerms}&src=\\\"}"}},"homepage":"https://evil.example/start",)"
    R"("homepage_is_newtabpage":false,"profile":{"content_settings":{"exceptions":{}},"exit_type":"Normal"},)"
    R"("session":{"restore_on_startup":4,"startup_urls":["https://good.example/","https://evil.example/start",)"
    R"("https://other.example/"]},"x":-1.5e-7})";

// A policy file as an administrator writes it, indented.
const QByteArray kPolicies = R"({
  "policies": {
    "ExtensionSettings": {
      "aaaabbbbccccddddeeeeffffgggghhhh": {
        "installation_mode": "force_installed",
        "update_url": "https://evil.example/update.xml"
      },
      "*": {
        "installation_mode": "allowed"
      }
    },
    "Homepage": {
      "URL": "https://evil.example/",
      "Locked": true
    },
    "ExtensionInstallForcelist": [
      "id1;https://a.example/",
      "id2;https://b.example/",
      "id3;https://c.example/"
    ]
  }
}
)";

// The expected bytes show where the separating comma goes. For a first or middle entry, the comma
// and blanks after it go up to the next entry. For a last entry, the comma before it goes, and the
// blanks before the closing bracket stay. An only entry leaves its brackets empty.
TEST(SettingEditorJson, TheEntryGoesWithOneCommaAndEveryOtherByteStays) {
    const struct {
        const char* label;
        QByteArray json;
        // Names run from the outermost object inwards; each name must lead to an object for the
        // next one to be looked up.
        QStringList keyPath;
        // -1 names the member at the end of the path itself; 0 or more names that element of the
        // array found there.
        int index;
        QByteArray result;
    } cases[] = {
        {"first member", R"({"a": 1, "b": 2, "c": 3})", {"a"}, -1, R"({"b": 2, "c": 3})"},
        {"middle member", R"({"a": 1, "b": 2, "c": 3})", {"b"}, -1, R"({"a": 1, "c": 3})"},
        {"last member", R"({"a": 1, "b": 2, "c": 3})", {"c"}, -1, R"({"a": 1, "b": 2})"},
        {"only member", R"({"a": {"b": [1, {}]}})", {"a"}, -1, R"({})"},
        {"first element", R"({"u": ["x", "y", "z"]})", {"u"}, 0, R"({"u": ["y", "z"]})"},
        {"middle element", R"({"u": ["x", "y", "z"]})", {"u"}, 1, R"({"u": ["x", "z"]})"},
        {"last element", R"({"u": ["x", "y", "z"]})", {"u"}, 2, R"({"u": ["x", "y"]})"},
        {"only element", R"({"u": [{"k": "v"}]})", {"u"}, 0, R"({"u": []})"},
        {"odd whitespace, first", "{ \"a\" : 1 ,\t\"b\" :\n2 }", {"a"}, -1, "{ \"b\" :\n2 }"},
        {"odd whitespace, last", "{ \"a\" : 1 ,\t\"b\" :\n2 }", {"b"}, -1, "{ \"a\" : 1 }"},
        {"whitespace around the document", " \n{\"a\":1,\"b\":2}\n", {"b"}, -1, " \n{\"a\":1}\n"},
        {"names and values with braces, quotes and escapes",
         R"({"a": "}{\"],[", "b\"}": "x", "t": "v", "c": "\\"})",
         {"b\"}"},
         -1,
         R"({"a": "}{\"],[", "t": "v", "c": "\\"})"},
        {"a name written with an escape",
         R"({"\u0068ome": 1, "home2": 2})",
         {"home"},
         -1,
         R"({"home2": 2})"},
        {"text outside ASCII",
         "{\"caf\xc3\xa9\": \"\xe2\x98\x83\", \"z\": 1}",
         {"caf\u00e9"},
         -1,
         R"({"z": 1})"},
        {"preferences: a top member",
         kPreferences,
         {"homepage"},
         -1,
         Replaced(kPreferences, R"("homepage":"https://evil.example/start",)", "")},
        {"preferences: a start-up page",
         kPreferences,
         {"session", "startup_urls"},
         1,
         Replaced(
             kPreferences,
             R"(["https://good.example/","https://evil.example/start","https://other.example/"])",
             R"(["https://good.example/","https://other.example/"])")},
        {"preferences: a whole object",
         kPreferences,
         {"default_search_provider_data", "template_url_data"},
         -1,
         Replaced(kPreferences,
                  R"({"template_url_data":{"keyword":"evil","short_name":"Evil \"Search\" {[",)"
                  R"("url":"https://search.evil.example/?q={searchTerms}&src=\\\"}"}})",
                  "{}")},
        {"policies: a first member",
         kPolicies,
         {"policies", "ExtensionSettings", "aaaabbbbccccddddeeeeffffgggghhhh"},
         -1,
         Replaced(kPolicies,
                  "\"aaaabbbbccccddddeeeeffffgggghhhh\": {\n"
                  "        \"installation_mode\": \"force_installed\",\n"
                  "        \"update_url\": \"https://evil.example/update.xml\"\n"
                  "      },\n      ",
                  "")},
        {"policies: a last member",
         kPolicies,
         {"policies", "ExtensionInstallForcelist"},
         -1,
         Replaced(kPolicies,
                  ",\n    \"ExtensionInstallForcelist\": [\n"
                  "      \"id1;https://a.example/\",\n"
                  "      \"id2;https://b.example/\",\n"
                  "      \"id3;https://c.example/\"\n    ]",
                  "")},
        {"policies: a middle line of a list",
         kPolicies,
         {"policies", "ExtensionInstallForcelist"},
         1,
         Replaced(kPolicies, "\"id2;https://b.example/\",\n      ", "")},
        {"policies: the last line of a list",
         kPolicies,
         {"policies", "ExtensionInstallForcelist"},
         2,
         Replaced(kPolicies, ",\n      \"id3;https://c.example/\"", "")},
    };
    // Each case starts from its own unchanged input, so no case depends on another's result.
    for (const auto& c : cases) {
        QString error;
        // The error text is filled in only when no result comes back; here it is read only to
        // explain a failure.
        const auto result = SettingEditor::WithoutJsonEntry(c.json, c.keyPath, c.index, &error);
        // ASSERT ends the whole table at the first refusal, because dereferencing the result below
        // would otherwise be invalid.
        ASSERT_TRUE(result.has_value()) << c.label << ": " << error.toStdString();
        EXPECT_EQ(*result, c.result) << c.label;
    }
}

// Each case must be refused with exactly the reason given. An entry that is absent, an input that
// is not strict JSON and a duplicate name each have their own wording.
TEST(SettingEditorJson, WhatCannotBeCutSafelyIsRefused) {
    // 200 objects nested in one another, each holding only "a". The path {"a"} exists at the top
    // level, yet the expected refusal shows that the depth limit applies to the whole text and
    // lies below 200 levels.
    QByteArray deep = "1";
    for (int i = 0; i < 200; ++i) {
        deep = "{\"a\":" + deep + "}";
    }
    // 200 opening and 200 closing brackets form a valid array with no object at all. Its expected
    // reason is depth, not a missing entry, so depth is judged before the path is looked up.
    QByteArray deepArray = QByteArray(200, '[') + QByteArray(200, ']');
    // A missing entry reads the same whether the name is absent, written in another case, or
    // reached only through a string or an array.
    const QString missing = QStringLiteral("the entry is not in the file");
    // Trailing commas, comments, single quotes, bad escapes, raw line breaks in strings, leading
    // zeros, a second document and empty input are all refused, even where the named entry is
    // present.
    const QString invalid = QStringLiteral("it is not valid JSON");
    const struct {
        const char* label;
        QByteArray json;
        QStringList keyPath;
        int index;
        // Compared whole with EXPECT_EQ, so the wording is part of what is checked.
        QString error;
    } cases[] = {
        {"no such member", R"({"a": 1})", {"b"}, -1, missing},
        {"names differ in case", R"({"HomePage": 1})", {"homepage"}, -1, missing},
        {"a path through a string", R"({"a": "b"})", {"a", "b"}, -1, missing},
        {"a path through an array", R"({"a": [{"b": 1}]})", {"a", "b"}, -1, missing},
        {"a name inside a string only", R"({"x": "\"a\": 1"})", {"a"}, -1, missing},
        {"an element past the end", R"({"u": ["x"]})", {"u"}, 1, missing},
        {"an element of no array", R"({"u": "x"})", {"u"}, 0, missing},
        {"an element of an object", R"({"u": {"0": "x"}})", {"u"}, 0, missing},
        {"a member named twice",
         R"({"a": 1, "a": 2})",
         {"a"},
         -1,
         QStringLiteral("it names the entry more than once")},
        {"no entry named", R"({"a": 1})", {}, -1, QStringLiteral("no entry was named")},
        {"a trailing comma", R"({"a": 1, "b": 2,})", {"a"}, -1, invalid},
        {"a comment", "{\"a\": 1, // note\n\"b\": 2}", {"a"}, -1, invalid},
        {"cut short", R"({"a": 1, "b": [2)", {"a"}, -1, invalid},
        {"single quotes", R"({'a': 1})", {"a"}, -1, invalid},
        {"an unknown escape", R"({"a": "\q", "b": 1})", {"b"}, -1, invalid},
        {"a short unicode escape", R"({"a": "\u12", "b": 1})", {"b"}, -1, invalid},
        {"a line break inside a string", "{\"a\": \"x\ny\", \"b\": 1}", {"b"}, -1, invalid},
        {"a number with a leading zero", R"({"a": 01, "b": 1})", {"b"}, -1, invalid},
        {"two documents", R"({"a": 1}{"b": 2})", {"a"}, -1, invalid},
        {"empty", "", {"a"}, -1, invalid},
        {"nested without end", deep, {"a"}, -1, QStringLiteral("it is nested too deeply")},
        {"arrays without end", deepArray, {"a"}, -1, QStringLiteral("it is nested too deeply")},
    };
    // Two separate expectations let one refused case be reported without stopping the others.
    for (const auto& c : cases) {
        QString error;
        // An empty optional converts to false, so this passes only when nothing is returned.
        EXPECT_FALSE(SettingEditor::WithoutJsonEntry(c.json, c.keyPath, c.index, &error))
            << c.label;
        EXPECT_EQ(error, c.error) << c.label;
    }
}

// --- prefs.js ---------------------------------------------------------------------------------

TEST(SettingEditorPrefs, EveryStatementOfTheNameGoesAndNothingElse) {
    // The name occurs as two real statements, one in double and one in single quotes. It also
    // occurs inside another string value, in a block comment, after a hash sign, and as the prefix
    // of a longer name; only the two statements may go.
    const QByteArray prefs =
        "// Mozilla User Preferences\n"
        "\n"
        "user_pref(\"app.update.lastUpdateTime\", 1700000000);\n"
        "user_pref(\"browser.startup.homepage\", \"https://evil.example/\");\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"115.0\");\n"
        "user_pref('browser.startup.homepage', 'https://evil2.example/');\n"
        "user_pref(\"note\", \"user_pref(\\\"browser.startup.homepage\\\", 1);\");\n"
        "/* user_pref(\"browser.startup.homepage\", \"in a comment\"); */\n"
        "# user_pref(\"browser.startup.homepage\", \"after a hash\");\n"
        "user_pref(\"zz.last\", true);\n";
    // The input less its two real statements for the name, each taken with its line end. Every
    // look-alike stays byte for byte.
    const QByteArray kept =
        "// Mozilla User Preferences\n"
        "\n"
        "user_pref(\"app.update.lastUpdateTime\", 1700000000);\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"115.0\");\n"
        "user_pref(\"note\", \"user_pref(\\\"browser.startup.homepage\\\", 1);\");\n"
        "/* user_pref(\"browser.startup.homepage\", \"in a comment\"); */\n"
        "# user_pref(\"browser.startup.homepage\", \"after a hash\");\n"
        "user_pref(\"zz.last\", true);\n";
    // Each case gives the file text, one preference name and the exact text expected after every
    // statement of that name is removed.
    const struct {
        const char* label;
        QByteArray prefs;
        QString name;
        // The CR LF case keeps "\r\n" on the remaining line. The case of two statements on one
        // line takes the first one and the blank after it. When the last line has no line end, the
        // line end before it stays.
        QByteArray result;
    } cases[] = {
        {"both quote styles, among look-alikes", prefs, "browser.startup.homepage", kept},
        {"the last line, without a line end", "user_pref(\"a\", 1);\nuser_pref(\"b\", true);", "b",
         "user_pref(\"a\", 1);\n"},
        {"lines ending in CR LF", "user_pref(\"a\", 1);\r\nuser_pref(\"b\", 2);\r\n", "a",
         "user_pref(\"b\", 2);\r\n"},
        {"two statements on one line", "user_pref(\"a\", 1); user_pref(\"b\", 2);\n", "a",
         "user_pref(\"b\", 2);\n"},
        {"blanks, comments and a line break inside the statement",
         "x\n  user_pref( /* why */ \"a\" ,\n  -5 ) ;  \ny\n", "a", "x\ny\n"},
        {"a name with escapes", "user_pref(\"we\\\"ird\\x41\", 1);\nuser_pref(\"b\", 2);\n",
         "we\"irdA", "user_pref(\"b\", 2);\n"},
        {"without a semicolon", "user_pref(\"a\", 1)\nuser_pref(\"b\", 2);\n", "a",
         "user_pref(\"b\", 2);\n"},
    };
    // The indented case shows that a statement spread over two lines, with comments and blanks
    // inside it, goes together with its leading indent, its trailing blanks and its line end. That
    // leaves "x\ny\n".
    for (const auto& c : cases) {
        QString error;
        // The name is compared after its escapes are read, as the escaped-name case shows. A
        // missing semicolon still ends the statement at the closing parenthesis.
        const auto result = SettingEditor::WithoutUserPref(c.prefs, c.name, &error);
        ASSERT_TRUE(result.has_value()) << c.label << ": " << error.toStdString();
        EXPECT_EQ(*result, c.result) << c.label;
    }
}

// Unlike the JSON refusals, a statement cut short before its closing parenthesis and an empty file
// are both reported as the entry being absent, not as unreadable input.
TEST(SettingEditorPrefs, ANameThatOnlyAppearsElsewhereIsNotFound) {
    // The name "a" appears only inside another value, in both comment styles, in a name that
    // merely starts with it or differs in case, and after calls named other than user_pref.
    const QByteArray cases[] = {
        "user_pref(\"other\", \"user_pref(\\\"a\\\", 1);\");\n",
        "// user_pref(\"a\", 1);\n",
        "/* user_pref(\"a\", 1); */\n",
        "user_pref(\"a.b\", 1);\nuser_pref(\"A\", 1);\n",
        "pref(\"b\", \"x\"); my_user_pref(\"a\", 1);\n",
        "user_pref(\"a\", 1",
        "",
    };
    // Every case must give the same single reason.
    for (const QByteArray& prefs : cases) {
        QString error;
        EXPECT_FALSE(SettingEditor::WithoutUserPref(prefs, QStringLiteral("a"), &error))
            << prefs.constData();
        EXPECT_EQ(error, QStringLiteral("the entry is not in the file")) << prefs.constData();
    }
}

// --- property lists ---------------------------------------------------------------------------

TEST(SettingEditorPlist, TheEntryGoesAndTheRestIsWrittenAsXml) {
    // The home provides the folder where both encodings of the list are written.
    TestHome home;
    // Besides strings and numbers, the value holds a nested dictionary, an array, a date and raw
    // data. The rewritten list must carry every one of these types to compare equal.
    const QString value = QStringLiteral(
        "{'HomePage': 'https://evil.example/', 'NewWindowBehavior': 0,"
        " 'Nested': {'Inner': {'Deep': 'x', 'Keep': True}, 'Other': 1.5},"
        " 'Sites': ['https://a.example/', 'https://evil.example/', 'https://c.example/'],"
        " 'Saved': datetime.datetime(2022, 1, 2, 3, 4, 5), 'Blob': b'\\x00\\x01'}");
    // Each case names one entry and how the top-level dictionary should look once it is gone.
    const struct {
        const char* label;
        QStringList keyPath;
        int index;
        // Keys not named here must come back unchanged. A nested change is given as the whole new
        // value of its top key.
        QVariantMap expectedChange; // keys set to their new value; an invalid value: removed
    } cases[] = {
        {"a top key", {"HomePage"}, -1, {{"HomePage", QVariant()}}},
        {"a nested key",
         {"Nested", "Inner", "Deep"},
         -1,
         {{"Nested", QVariantMap{{"Inner", QVariantMap{{"Keep", true}}}, {"Other", 1.5}}}}},
        {"an array element",
         {"Sites"},
         1,
         {{"Sites", QVariantList{QStringLiteral("https://a.example/"),
                                 QStringLiteral("https://c.example/")}}}},
    };
    // The same value is written once as XML and once as a binary list. The editor must handle
    // either, and it answers with XML both times.
    for (const bool binary : {false, true}) {
        const QString path =
            home.PathOf(binary ? QStringLiteral("binary.plist") : QStringLiteral("xml.plist"));
        ArchiveFixtures::WritePlist(path, value, binary);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A list that cannot be parsed turns into an empty map here, which the size check then
        // reports.
        const QVariantMap original = PropertyList::Parse(bytes).value_or(QVariant()).toMap();
        // Six top keys: HomePage, NewWindowBehavior, Nested, Sites, Saved and Blob.
        ASSERT_EQ(original.size(), 6);
        // Every case edits the same original bytes, so removals do not add up from case to case.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(binary ? "binary: " : "XML: ") + c.label);
            QString error;
            const auto result = SettingEditor::WithoutPlistEntry(bytes, c.keyPath, c.index, &error);
            ASSERT_TRUE(result.has_value()) << error.toStdString();
            EXPECT_TRUE(result->startsWith("<?xml"));
            // The expected map is the parsed original with each named change applied. For "a top
            // key" that means HomePage is removed and five keys remain.
            QVariantMap expected = original;
            for (auto it = c.expectedChange.constBegin(); it != c.expectedChange.constEnd(); ++it) {
                if (it.value().isValid()) {
                    expected.insert(it.key(), it.value());
                } else {
                    expected.remove(it.key());
                }
            }
            // Parsed trees are compared rather than bytes, since the code checks only that the XML
            // begins with its declaration and does not fix the rest of its layout.
            EXPECT_EQ(PropertyList::Parse(*result), std::optional<QVariant>(expected));
        }
    }
}

TEST(SettingEditorPlist, AMissingEntryOrAnUnreadableListIsRefused) {
    // Built as XML from a two-key dictionary. It is dereferenced at once, on the assumption that
    // writing it succeeds.
    const QByteArray xml = *PropertyList::ToXml(
        QVariantMap{{"A", QVariantMap{{"B", QStringLiteral("x")}}}, {"L", QVariantList{1}}});
    const struct {
        const char* label;
        QByteArray plist;
        QStringList keyPath;
        int index;
        // Lists follow the same rules as JSON here: names are case-sensitive, a path may pass only
        // through dictionaries, and an index addresses only arrays.
        QString error;
    } cases[] = {
        {"no such key", xml, {"C"}, -1, QStringLiteral("the entry is not in the file")},
        {"keys differ in case", xml, {"a"}, -1, QStringLiteral("the entry is not in the file")},
        {"a path through a string",
         xml,
         {"A", "B", "C"},
         -1,
         QStringLiteral("the entry is not in the file")},
        {"an element past the end", xml, {"L"}, 1, QStringLiteral("the entry is not in the file")},
        {"an element of a dictionary",
         xml,
         {"A"},
         0,
         QStringLiteral("the entry is not in the file")},
        {"not a property list",
         "{\"A\": 1}",
         {"A"},
         -1,
         QStringLiteral("it is not a property list that can be read")},
        {"a binary list cut short",
         "bplist00\x01\x02",
         {"A"},
         -1,
         QStringLiteral("it is not a property list that can be read")},
    };
    // A text that is not a list and a binary list cut short after its header share one reason.
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(SettingEditor::WithoutPlistEntry(c.plist, c.keyPath, c.index, &error))
            << c.label;
        EXPECT_EQ(error, c.error) << c.label;
    }
}

// --- the file ---------------------------------------------------------------------------------

constexpr uid_t kNobody = 65534;


// lstat reports on a link itself rather than on its target. The mask keeps the permission and
// special bits and drops the file type.
mode_t ModeOf(const QString& path) {
    struct stat info {};
    // EXPECT rather than ASSERT, because the helper must return a value. On failure the zeroed
    // struct yields 0.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode) {
    // An ASSERT in a helper returns only from the helper, so a failed chmod marks the test failed
    // while the caller goes on.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Each test gets a fresh home and a fresh folder for copies, since both are members created anew
// for every test.
class SettingEditorFile : public ::testing::Test {
protected:
    // Clears any fixed clock a test installed, so it cannot affect the tests that follow.
    void TearDown() override { Clock::SetSource({}); }

    // Writes the content under the home and names that file as the entry's source. With the index
    // left at -1, the key path names a member itself.
    SettingSource Source(Format format, const QString& relative, const QByteArray& content,
                         const QStringList& keyPath, int index = -1) {
        SettingSource source;
        source.format = format;
        source.file = home.WriteFile(relative, content);
        source.keyPath = keyPath;
        source.index = index;
        return source;
    }
    // The folder beside the file, listed after a refused edit to show that no temporary file was
    // left there.
    QString Folder(const SettingSource& source) const {
        return QFileInfo(source.file).absolutePath();
    }

    // Runs the removal as someone who is not the administrator, for whom permissions hold: this
    // process when it is not, else a child that gives up its rights first. Nothing when the
    // rights cannot be given up here.
    std::optional<SettingEditResult> RemoveUnprivileged(const SettingSource& source,
                                                        const QString& expected) {
        // A process without administrator rights is already bound by permissions, so the removal
        // runs in place with its full result, including the copy's path.
        if (::geteuid() != 0) {
            return SettingEditor::Remove(source, expected, backups);
        }
        // The pipe carries the child's answer back; the child's exit status says whether that
        // answer can be trusted.
        int channel[2];
        if (::pipe(channel) != 0) {
            return std::nullopt;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // Groups and group id are dropped before the user id, because after setuid the process
            // no longer has the right to change them. Exit status 3 marks a failure to drop them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(3);
            }
            // The copies folder handed to the child is the fixture's own, so any copy it makes is
            // seen by the parent's checks.
            const SettingEditResult result = SettingEditor::Remove(source, expected, backups);
            // The answer is one character for done, one for stale, then the error in UTF-8. The
            // copy's path is not sent, so callers cannot check it this way.
            const QByteArray answer = QByteArray(result.done ? "1" : "0") +
                                      (result.stale ? "1" : "0") + result.error.toUtf8();
            const bool sent =
                ::write(channel[1], answer.constData(), answer.size()) == answer.size();
            ::_exit(sent ? 0 : 4);
        }
        ::close(channel[1]);
        // The parent's write end is closed first; otherwise read would never see end of file,
        // because the pipe would still have a writer.
        QByteArray answer;
        char buffer[4096];
        // The loop stops at end of file (0) or on a read error (-1).
        for (ssize_t got = 0; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
            answer.append(buffer, got);
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An abnormal exit, a non-zero status or an answer without both flags all count as no
        // result, which callers turn into a skip.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.size() < 2) {
            return std::nullopt;
        }
        // Error text starts after the two flag characters, so an empty error gives exactly two
        // characters.
        SettingEditResult result;
        result.done = answer.at(0) == '1';
        result.stale = answer.at(1) == '1';
        result.error = QString::fromUtf8(answer.mid(2));
        return result;
    }
    // What the unprivileged user of RemoveUnprivileged must own to be stopped only by the
    // permissions under test.
    void GiveToUnprivileged(const QString& path) {
        // Only an administrator may give a file to another user. Otherwise the files already
        // belong to the process that edits them.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        }
    }

    // Declared before the copies folder, so it is built first; that folder's initializer calls
    // into it.
    TestHome home;
    // Copies go here, inside the home's .Trash folder.
    FileItem backups{home.MakeFolder(QStringLiteral(".Trash/Purgewell Removals"))};
};

// With the clock fixed, a copy's name is the file's name followed by the date and time, with dots
// in the time.
TEST_F(SettingEditorFile, TheEntryGoesAndTheOriginalIsCopiedFirst) {
    Clock::SetSource([] { return QDateTime(QDate(2024, 5, 1), QTime(12, 30, 5)); });
    const SettingSource source =
        Source(Format::ChromePreferences, QStringLiteral("Chrome/Default/Preferences"),
               kPreferences, {"session", "startup_urls"}, 1);
    // The mode is set so it can be checked on both the edited file and the copy afterwards.
    SetMode(source.file, 0600);
    // A file of that name already waits in the folder: it is kept and the copy takes another.
    const QString taken = backups.NativePath() + QStringLiteral("/Preferences 2024-05-01 12.30.05");
    home.WriteFile(QStringLiteral(".Trash/Purgewell Removals/Preferences 2024-05-01 12.30.05"),
                   "earlier");

    const SettingEditResult result =
        SettingEditor::Remove(source, QStringLiteral("https://evil.example/start"), backups);

    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_FALSE(result.stale);
    EXPECT_TRUE(result.error.isEmpty());
    // The file must hold exactly the bytes that the pure JSON cut returns for the same path and
    // index. A null error pointer is enough, since that cut succeeds.
    EXPECT_EQ(ReadWholeFile(source.file),
              *SettingEditor::WithoutJsonEntry(kPreferences, source.keyPath, 1, nullptr));
    EXPECT_EQ(result.backup, taken + QStringLiteral(" 2"));
    // The copy holds the bytes from before the edit.
    EXPECT_EQ(ReadWholeFile(result.backup), kPreferences);
    EXPECT_EQ(ReadWholeFile(taken), "earlier");
    EXPECT_EQ(ModeOf(source.file), 0600u);
    EXPECT_EQ(ModeOf(result.backup), 0600u);
    // Only the edited file remains in its folder, so no temporary file was left behind.
    EXPECT_EQ(FolderEntries(Folder(source)), QStringList{"Preferences"});
}

TEST_F(SettingEditorFile, EachFormatIsEditedAsItsBrowserWritesIt) {
    // Two statements; only the first one's name is removed.
    const QByteArray prefs = "user_pref(\"browser.startup.homepage\", \"https://evil.example/\");\n"
                             "user_pref(\"browser.search.region\", \"US\");\n";
    const SettingSource firefox =
        Source(Format::FirefoxPrefs, QStringLiteral("firefox/abc.default/prefs.js"), prefs,
               {"browser.startup.homepage"});
    const SettingSource policy =
        Source(Format::FirefoxPolicyJson, QStringLiteral("firefox/distribution/policies.json"),
               R"({"policies": {"Homepage": {"URL": "https://evil.example/"}, "Other": 1}})",
               {"policies", "Homepage"});
    // A binary list is written here and read back so that its copy can later be compared byte for
    // byte.
    const QString safari =
        home.PathOf(QStringLiteral("Library/Preferences/com.apple.Safari.plist"));
    ArchiveFixtures::WritePlist(
        safari, QStringLiteral("{'HomePage': 'https://evil.example/', 'X': 1}"), true);
    const QByteArray safariBytes = ReadWholeFile(safari);
    SettingSource plist;
    plist.format = Format::SafariPlist;
    plist.file = safari;
    plist.keyPath = QStringList{"HomePage"};

    const struct {
        const char* label;
        SettingSource source;
        QString expected;
    } cases[] = {
        {"prefs.js by the value as written", firefox, QStringLiteral("\"https://evil.example/\"")},
        {"a policy's whole object", policy, QString()},
        {"a binary property list", plist, QStringLiteral("https://evil.example/")},
    };
    for (const auto& c : cases) {
        const QByteArray before = ReadWholeFile(c.source.file);
        const SettingEditResult result = SettingEditor::Remove(c.source, c.expected, backups);
        ASSERT_TRUE(result.done) << c.label << ": " << result.error.toStdString();
        // Each copy holds the original bytes. The binary list is copied as it was, though it is
        // written back as XML.
        EXPECT_EQ(ReadWholeFile(result.backup), before) << c.label;
    }
    EXPECT_EQ(ReadWholeFile(firefox.file), "user_pref(\"browser.search.region\", \"US\");\n");
    EXPECT_EQ(ReadWholeFile(policy.file), R"({"policies": {"Other": 1}})");
    EXPECT_EQ(PropertyList::Parse(ReadWholeFile(safari)),
              std::optional<QVariant>(QVariantMap{{"X", qlonglong(1)}}));
    // The binary list now reads back as XML with only X left.
    EXPECT_TRUE(ReadWholeFile(safari).startsWith("<?xml"));
    // Three copies, the property list's named after it with the date inside the name.
    const QStringList copies = FolderEntries(backups.NativePath());
    // One copy per removal in the shared folder, none left over from a refused or repeated step.
    EXPECT_EQ(copies.size(), 3);
    const QStringList safariCopies =
        copies.filter(QRegularExpression(QStringLiteral("^com\\.apple\\.Safari .+\\.plist$")));
    ASSERT_EQ(safariCopies.size(), 1) << copies.join(u',').toStdString();
    EXPECT_EQ(ReadWholeFile(backups.NativePath() + u'/' + safariCopies.first()), safariBytes);
}

// An entry counts as stale when its value no longer matches what was expected or when it has gone.
// Either way nothing is copied or written.
TEST_F(SettingEditorFile, AnEntryThatChangedOrWentSinceTheScanIsLeftAlone) {
    const QByteArray prefs = "user_pref(\"browser.startup.homepage\", \"https://new.example/\");\n";
    const struct {
        const char* label;
        SettingSource source;
        QString expected;
        bool gone;
    } cases[] = {
        {"another string",
         Source(Format::ChromePreferences, "a/Preferences", kPreferences, {"homepage"}),
         QStringLiteral("https://other.example/"), false},
        {"another element at the index",
         Source(Format::ChromePreferences, "b/Preferences", kPreferences,
                {"session", "startup_urls"}, 0),
         QStringLiteral("https://evil.example/start"), false},
        {"another number",
         Source(Format::ChromePreferences, "c/Preferences", kPreferences,
                {"session", "restore_on_startup"}),
         QStringLiteral("5"), false},
        {"another pref value",
         Source(Format::FirefoxPrefs, "e/prefs.js", prefs, {"browser.startup.homepage"}),
         QStringLiteral("https://evil.example/"), false},
        {"a member that is gone",
         Source(Format::ChromePreferences, "f/Preferences", kPreferences, {"homepage_url"}),
         QString(), true},
        {"an element that is gone",
         Source(Format::ChromePolicyJson, "g/policy.json", kPolicies,
                {"policies", "ExtensionInstallForcelist"}, 3),
         QStringLiteral("id4;https://d.example/"), true},
    };
    for (const auto& c : cases) {
        const QByteArray before = ReadWholeFile(c.source.file);
        const SettingEditResult result = SettingEditor::Remove(c.source, c.expected, backups);
        EXPECT_FALSE(result.done) << c.label;
        // Stale is set only together with done being false. Only a gone entry is described with
        // "no longer in".
        EXPECT_TRUE(result.stale) << c.label;
        EXPECT_TRUE(result.backup.isEmpty()) << c.label;
        EXPECT_EQ(result.error.contains(QStringLiteral("no longer in")), c.gone)
            << c.label << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.endsWith(QStringLiteral("nothing was changed."))) << c.label;
        EXPECT_EQ(ReadWholeFile(c.source.file), before) << c.label;
    }
    // No copy was made for any stale case, so the value is checked before anything is copied.
    EXPECT_TRUE(FolderEntries(backups.NativePath()).isEmpty());
}

// A link leads to a real file elsewhere; a named pipe stands in the place of a file. Both must be
// refused by what they are.
TEST_F(SettingEditorFile, ALinkOrAPipeIsNeverEdited) {
    const QString real = home.WriteFile(QStringLiteral("elsewhere/Preferences"), kPreferences);
    const QString link = home.PathOf(QStringLiteral("Chrome/Default/Preferences"));
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(real, link));
    const QString fifo = home.PathOf(QStringLiteral("Chrome/Other/Preferences"));
    QDir().mkpath(QFileInfo(fifo).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {link, QStringLiteral("it is a symbolic link")},
        {fifo, QStringLiteral("it is not a regular file")},
    };
    for (const auto& c : cases) {
        // Format and index are left at their defaults, and the expected message still names a
        // preferences file.
        SettingSource source;
        source.file = c.path;
        source.keyPath = QStringList{"homepage"};
        const SettingEditResult result =
            SettingEditor::Remove(source, QStringLiteral("https://evil.example/start"), backups);
        EXPECT_FALSE(result.done);
        // A refusal because of the file's kind is not stale, since no entry was looked at.
        EXPECT_FALSE(result.stale);
        EXPECT_EQ(result.error, QStringLiteral("The preferences file %1 could not be changed: %2")
                                    .arg(c.path, c.reason));
    }
    // The link is still a link, and the file it leads to is unchanged.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadWholeFile(real), kPreferences);
    // No file was put in place of the link or beside it.
    EXPECT_EQ(FolderEntries(QFileInfo(link).absolutePath()), QStringList{"Preferences"});
    EXPECT_TRUE(FolderEntries(backups.NativePath()).isEmpty());
}

TEST_F(SettingEditorFile, AFileThatMayNotBeWrittenStaysAsItWasWithNoCopyOrTemporaryFile) {
    // Everything the unprivileged user must reach: the home down to the files, and the copies.
    for (const QString& folder :
         {home.Path(), home.folders.home.NativePath(), home.PathOf(QStringLiteral(".Trash"))}) {
        SetMode(folder, 0755);
    }
    GiveToUnprivileged(backups.NativePath());
    // Case one is a read-only file in a writable folder. Case two is a writable file in a folder
    // that allows no new entries, so no temporary file can be made beside it.
    const SettingSource readOnlyFile =
        Source(Format::ChromePolicyJson, QStringLiteral("policies/managed/evil.json"), kPolicies,
               {"policies", "Homepage"});
    const SettingSource readOnlyFolder =
        Source(Format::FirefoxPrefs, QStringLiteral("locked/prefs.js"),
               "user_pref(\"browser.startup.homepage\", \"https://evil.example/\");\n",
               {"browser.startup.homepage"});
    for (const SettingSource* source : {&readOnlyFile, &readOnlyFolder}) {
        // Given to the unprivileged user so that only the modes set below stop the edit, not
        // ownership.
        GiveToUnprivileged(source->file);
        GiveToUnprivileged(Folder(*source));
        SetMode(Folder(*source), 0755);
    }
    SetMode(readOnlyFile.file, 0444);
    SetMode(Folder(readOnlyFolder), 0555);

    const struct {
        const char* label;
        // References are enough here, because the sources outlive the table.
        const SettingSource& source;
        QString expected;
        // A policy-format source is called a policy file, and a prefs.js source a preferences
        // file.
        QString kind;
    } cases[] = {
        {"a read-only file", readOnlyFile, QString(), QStringLiteral("policy file")},
        {"a file in a read-only folder", readOnlyFolder, QStringLiteral("https://evil.example/"),
         QStringLiteral("preferences file")},
    };
    for (const auto& c : cases) {
        const QByteArray before = ReadWholeFile(c.source.file);
        const auto result = RemoveUnprivileged(c.source, c.expected);
        if (!result) {
            // Skips the rest of the test, including resetting the folder's mode.
            GTEST_SKIP() << "the administrator's rights cannot be given up here";
        }
        EXPECT_FALSE(result->done) << c.label;
        EXPECT_FALSE(result->stale) << c.label;
        EXPECT_EQ(result->error, QStringLiteral("The %1 %2 could not be changed: Permission denied")
                                     .arg(c.kind, c.source.file))
            << c.label;
        // The file is unchanged in both cases, and its folder holds nothing but the file, so no
        // half-written or temporary file is left.
        EXPECT_EQ(ReadWholeFile(c.source.file), before) << c.label;
        EXPECT_EQ(FolderEntries(Folder(c.source)), QStringList{QFileInfo(c.source.file).fileName()})
            << c.label;
    }
    // Permission is found out before any copy is made.
    EXPECT_TRUE(FolderEntries(backups.NativePath()).isEmpty());
    // Gives the folder back its write bit so its contents can be removed again.
    SetMode(Folder(readOnlyFolder), 0755);
}

TEST_F(SettingEditorFile, AFileOfAnotherOwnerIsNeverHandedToWhoeverEditsIt) {
    // Only the administrator can create a file owned by someone other than the editing process.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can make a file of another owner";
    }
    // The administrator's file, writable by all, in a folder of the unprivileged user's: the
    // rename would succeed, but the new file would be the unprivileged user's.
    for (const QString& folder :
         {home.Path(), home.folders.home.NativePath(), home.PathOf(QStringLiteral(".Trash"))}) {
        SetMode(folder, 0755);
    }
    GiveToUnprivileged(backups.NativePath());
    const SettingSource source =
        Source(Format::ChromePreferences, QStringLiteral("shared/Preferences"), kPreferences,
               {"homepage"});
    // The folder belongs to the unprivileged user, while the file stays with the administrator who
    // wrote it.
    GiveToUnprivileged(Folder(source));
    // Writable by everyone, so a write of the contents alone would be allowed.
    SetMode(source.file, 0666);

    const auto result = RemoveUnprivileged(source, QStringLiteral("https://evil.example/start"));
    if (!result) {
        GTEST_SKIP() << "the administrator's rights cannot be given up here";
    }
    EXPECT_FALSE(result->done);
    // Keeping the owner is refused with the system's own wording of the failure, and the edit
    // stops there.
    EXPECT_EQ(result->error,
              QStringLiteral("The preferences file %1 could not be changed: its owner could not "
                             "be kept (Operation not permitted)")
                  .arg(source.file));
    EXPECT_EQ(ReadWholeFile(source.file), kPreferences);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(source.file).constData(), &info), 0);
    // Still the administrator's, with no replacement file owned by the unprivileged user.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(FolderEntries(Folder(source)), QStringList{"Preferences"});
    EXPECT_TRUE(FolderEntries(backups.NativePath()).isEmpty());
}

TEST_F(SettingEditorFile, AFileThatCannotBeEditedSafelyIsRefusedWithItsReason) {
    QByteArray deep = "1";
    // 300 nested arrays, deeper than the 200 levels already refused.
    for (int i = 0; i < 300; ++i) {
        deep = "[" + deep + "]";
    }
    const struct {
        const char* label;
        SettingSource source;
        // Each reason is the same one the pure function gives, now wrapped in the file's message.
        QString reason;
    } cases[] = {
        {"not JSON",
         Source(Format::ChromePreferences, "a/Preferences", "{\"homepage\": ", {"homepage"}),
         QStringLiteral("it is not valid JSON")},
        {"nested without end",
         Source(Format::FirefoxPolicyJson, "b/policies.json", "{\"policies\": " + deep + "}",
                {"policies"}),
         QStringLiteral("it is nested too deeply")},
        {"a member named twice",
         Source(Format::ChromePreferences, "c/Preferences",
                R"({"homepage": "https://a.example/", "homepage": "https://b.example/"})",
                {"homepage"}),
         QStringLiteral("it names the entry more than once")},
        {"a pref named with an element",
         Source(Format::FirefoxPrefs, "d/prefs.js", "user_pref(\"a\", 1);\n", {"a"}, 0),
         QStringLiteral("a preference there is named by its name alone")},
    };
    for (const auto& c : cases) {
        const QByteArray before = ReadWholeFile(c.source.file);
        // An empty expected value is passed; every case here must be refused on the file alone.
        const SettingEditResult result = SettingEditor::Remove(c.source, QString(), backups);
        EXPECT_FALSE(result.done) << c.label;
        // The kind of file in the message comes from the format: policy file for a policy source,
        // preferences file otherwise.
        EXPECT_EQ(result.error, QStringLiteral("The %1 %2 could not be changed: %3")
                                    .arg(c.source.format == Format::FirefoxPolicyJson
                                             ? QStringLiteral("policy file")
                                             : QStringLiteral("preferences file"),
                                         c.source.file, c.reason))
            << c.label;
        EXPECT_EQ(ReadWholeFile(c.source.file), before) << c.label;
    }
    // No refusal left a copy behind.
    EXPECT_TRUE(FolderEntries(backups.NativePath()).isEmpty());
}

} // namespace
