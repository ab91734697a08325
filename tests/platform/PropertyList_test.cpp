// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PropertyList.h"
#include "platform/ShellQuote.h"
#include "support/ArchiveFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A binary list made by hand: the objects' bytes one after another, then the offset table (one
// byte per offset) and the trailer (references one byte wide).
QByteArray HandMadeBinary(const QList<QByteArray>& objects, quint8 top = 0) {
    QByteArray bytes = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        table.append(static_cast<char>(bytes.size()));
        bytes += object;
    }
    const auto tableOffset = static_cast<quint8>(bytes.size());
    bytes += table;
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(tableOffset);
    return bytes + trailer;
}

TEST(PropertyList, BothFormsGiveTheSameValues) {
    TestHome home;
    // Long enough for the extended counts (over 14 characters, entries and bytes), a string
    // outside ASCII (stored as UTF-16), integers of every width, a nested dictionary and array.
    const QString value = QStringLiteral(
        "{'CFBundleIdentifier': 'com.example.long-enough-identifier',"
        " 'CFBundleDisplayName': 'Caf\\u00e9 \\u2603 Helper', 'Small': 7, 'Wide': 70000,"
        " 'Huge': 1 << 40, 'Negative': -5, 'Ratio': 0.25, 'Yes': True, 'No': False,"
        " 'Blob': bytes(range(20)), 'When': datetime.datetime(2020, 5, 1, 12, 30, 0),"
        " 'Nested': {'List': ['a', 1, {'k': 'v'}], 'Empty': []},"
        " 'Many': {('key%02d' % i): i for i in range(20)}}");
    QVariantMap many;
    for (int i = 0; i < 20; ++i) {
        many.insert(QStringLiteral("key%1").arg(i, 2, 10, QChar(u'0')), qlonglong(i));
    }
    QByteArray blob;
    for (char c = 0; c < 20; ++c) {
        blob.append(c);
    }
    const QVariantMap expected{
        {"CFBundleIdentifier", QStringLiteral("com.example.long-enough-identifier")},
        {"CFBundleDisplayName", QStringLiteral("Caf\u00e9 \u2603 Helper")},
        {"Small", qlonglong(7)},
        {"Wide", qlonglong(70000)},
        {"Huge", qlonglong(1) << 40},
        {"Negative", qlonglong(-5)},
        {"Ratio", 0.25},
        {"Yes", true},
        {"No", false},
        {"Blob", blob},
        {"When", QDateTime(QDate(2020, 5, 1), QTime(12, 30), Qt::UTC)},
        {"Nested", QVariantMap{{"List", QVariantList{QStringLiteral("a"), qlonglong(1),
                                                     QVariantMap{{"k", QStringLiteral("v")}}}},
                               {"Empty", QVariantList{}}}},
        {"Many", many},
    };
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const QString path = home.PathOf(binary ? "binary.plist" : "xml.plist");
        ArchiveFixtures::WritePlist(path, value, binary);
        const QByteArray bytes = ReadAll(path);
        ASSERT_EQ(bytes.startsWith("bplist00"), binary);
        const auto parsed = PropertyList::Parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        const QVariantMap map = parsed->toMap();
        ASSERT_EQ(map.keys(), expected.keys());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const QVariant got = map.value(it.key());
            if (it.value().typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(got.toDateTime().toUTC(), it.value().toDateTime())
                    << it.key().toStdString();
            } else if (it.value().typeId() == QMetaType::LongLong) {
                EXPECT_EQ(got.toLongLong(), it.value().toLongLong()) << it.key().toStdString();
            } else {
                EXPECT_EQ(got, it.value()) << it.key().toStdString();
            }
        }
    }
}

TEST(PropertyList, DamagedOrHostileListsGiveNothing) {
    TestHome home;
    const QString good = home.PathOf("good.plist");
    ArchiveFixtures::WritePlist(good, QStringLiteral("{'a': ['b', 'c']}"), true);
    const QByteArray bytes = ReadAll(good);
    ASSERT_TRUE(PropertyList::Parse(bytes).has_value());

    // An array that holds itself, and a chain of arrays each holding the next one twice: decoded
    // naively, the first never ends and the second takes 2^40 steps.
    QList<QByteArray> chain;
    for (int i = 0; i < 40; ++i) {
        chain << QByteArray("\xA2") + char(i + 1) + char(i + 1);
    }
    chain << QByteArray("\x51x");
    QByteArray outOfRange = HandMadeBinary({QByteArray("\xA1\x05", 2)});
    QByteArray tableBeyondEnd = bytes;
    tableBeyondEnd[tableBeyondEnd.size() - 1] = char(0x7f);
    QByteArray longString = HandMadeBinary({QByteArray("\x5F\x10\x7F"
                                                       "abc")});

    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray("bplist00")},
        {"cut short", bytes.left(bytes.size() - 5)},
        {"offset table beyond the end", tableBeyondEnd},
        {"reference to no object", outOfRange},
        {"string longer than the file", longString},
        {"array holding itself", HandMadeBinary({QByteArray("\xA1\x00", 2)})},
        {"shared objects without end", HandMadeBinary(chain)},
        {"XML that is not a property list", QByteArray("<dict><key>a</key></dict>")},
        {"XML key without value", QByteArray("<plist><dict><key>a</key></dict></plist>")},
        {"not XML at all", QByteArray("{\"a\": 1}")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::Parse(c.bytes).has_value()) << c.label;
    }
    // The hand-made form itself is sound: the same builder gives a readable list.
    const auto fine = PropertyList::Parse(HandMadeBinary({QByteArray("\xA1\x01", 2), "\x52ok"}));
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->toList(), QVariantList{QStringLiteral("ok")});
}

// Values of every type a property list holds, with the texts XML makes hard: markup characters, a
// carriage return (which a reader turns into a line feed unless it is a reference), blanks alone
// (which a reader may drop), a character outside the 16-bit range.
QVariantMap EveryType() {
    QByteArray blob;
    for (int c = 0; c < 256; ++c) {
        blob.append(static_cast<char>(c));
    }
    return QVariantMap{
        {"markup", QStringLiteral("a & b < c > d ]]> \"e\" 'f'")},
        {"lines", QStringLiteral("one\r\ntwo\rthree\n\tfour")},
        {"blanks", QStringLiteral("   ")},
        {"empty", QString()},
        {"wide", QStringLiteral("Caf\u00e9 \u2603 ") + QString::fromUcs4(U"\U0001F600")},
        {"key & <odd>", QStringLiteral("key escaped too")},
        {"zero", qlonglong(0)},
        {"negative", qlonglong(-42)},
        {"huge", std::numeric_limits<qlonglong>::max()},
        {"lowest", std::numeric_limits<qlonglong>::min()},
        {"ratio", 0.1},
        {"tiny", 5e-324},
        {"whole real", 3.0},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"negative infinite", -std::numeric_limits<double>::infinity()},
        {"yes", true},
        {"no", false},
        {"blob", blob},
        {"no bytes", QByteArray()},
        {"when", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC)},
        {"nested", QVariantMap{{"list", QVariantList{QStringLiteral("a"), qlonglong(1),
                                                     QVariantMap{{"k", QStringLiteral("v")}},
                                                     QVariantList{}}},
                               {"empty", QVariantMap{}}}},
    };
}

TEST(PropertyList, XmlWrittenReadsBackAsTheSameValues) {
    const QVariantMap value = EveryType();
    const auto xml = PropertyList::ToXml(value);
    ASSERT_TRUE(xml.has_value());
    EXPECT_TRUE(xml->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    const auto parsed = PropertyList::Parse(*xml);
    ASSERT_TRUE(parsed.has_value()) << xml->constData();
    const QVariantMap back = parsed->toMap();
    ASSERT_EQ(back.keys(), value.keys());
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
    }
    // Each top value alone as well: a list need not be a dictionary.
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        const auto alone = PropertyList::ToXml(it.value());
        ASSERT_TRUE(alone.has_value()) << it.key().toStdString();
        EXPECT_EQ(PropertyList::Parse(*alone), std::optional<QVariant>(it.value()))
            << it.key().toStdString();
    }
    const auto nan = PropertyList::ToXml(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(PropertyList::Parse(*nan).value_or(0.0).toDouble()));
}

TEST(PropertyList, BinaryListConvertedToXmlKeepsEveryValue) {
    TestHome home;
    const QString binary = home.PathOf(QStringLiteral("in.plist"));
    ArchiveFixtures::WritePlist(
        binary,
        QStringLiteral("{'HomePage': 'http://example.com/?a=1&b=<2>', 'Count': 1 << 40,"
                       " 'Negative': -7, 'Ratio': 0.25, 'On': True, 'Off': False,"
                       " 'Blob': bytes(range(40)), 'When': datetime.datetime(2021, 2, 3, 4, 5, 6),"
                       " 'Nested': {'List': ['x', 2, {'k': 'v'}], 'Empty': {}},"
                       " 'Many': {('key%02d' % i): 'v' * i for i in range(20)}}"),
        true);
    const QByteArray bytes = ReadAll(binary);
    ASSERT_TRUE(bytes.startsWith("bplist00"));
    const auto value = PropertyList::Parse(bytes);
    ASSERT_TRUE(value.has_value());
    const auto xml = PropertyList::ToXml(*value);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(PropertyList::Parse(*xml), value);
    // Another reader of property lists finds in the XML written exactly what the binary holds.
    const QString written = home.WriteFile(QStringLiteral("out.plist"), *xml);
    RunOrFail(QStringLiteral("python3 -c 'import plistlib,sys; "
                             "a=plistlib.load(open(sys.argv[1],\"rb\")); "
                             "b=plistlib.load(open(sys.argv[2],\"rb\")); "
                             "sys.exit(0 if a == b else 1)' %1 %2")
                  .arg(ShellQuote(binary), ShellQuote(written)));
}

TEST(PropertyList, ValuesNoPropertyListCanHoldAreNotWritten) {
    QVariant deep = QVariantList{};
    for (int i = 0; i < 200; ++i) {
        deep = QVariantList{deep};
    }
    const struct {
        const char* label;
        QVariant value;
    } cases[] = {
        {"nothing", QVariant()},
        {"a type of its own", QVariant(QUrl(QStringLiteral("http://example.com/")))},
        {"a control character", QStringLiteral("a\x01z")},
        {"a lone surrogate", QString(QChar(0xD800))},
        {"a control character in a key", QVariantMap{{QStringLiteral("\x02"), true}}},
        {"an invalid date", QDateTime()},
        {"one bad value deep inside",
         QVariantMap{{"a", QVariantList{qlonglong(1), QVariantMap{{"b", QVariant()}}}}}},
        {"nesting without end", deep},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::ToXml(c.value).has_value()) << c.label;
    }
}

} // namespace
