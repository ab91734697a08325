// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"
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
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

namespace {

// Reads a whole file for the tests. It uses EXPECT rather than ASSERT because gtest's fatal
// assertions only work in functions returning void, so a file that cannot be opened is reported
// and gives an empty array.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Fills from the last byte backwards, taking the low eight bits each time, so the most significant
// byte comes first. For example BigEndian(0x0102, 3) gives 00 01 02. Higher bytes that do not fit
// in `width` are dropped.
QByteArray BigEndian(quint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i) {
        bytes[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

// A binary list made by hand: the objects' bytes one after another, then the offset table (eight
// bytes per offset) and the trailer, with references `refWidth` bytes wide.
QByteArray HandMadeBinary(const QList<QByteArray>& objects, quint8 top = 0, int refWidth = 1) {
    // Each offset is taken before its object is appended, so entry i holds where object i starts.
    // The table follows the last object.
    QByteArray bytes = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += BigEndian(bytes.size(), 8);
        bytes += object;
    }
    const auto tableOffset = bytes.size();
    bytes += table;
    // The trailer is 32 bytes: six zero bytes, then the offset width (always 8 here), then the
    // reference width. After those come the object count, the top object's index and the table's
    // position, each eight bytes wide.
    return bytes + QByteArray(6, '\0') + char(8) + char(refWidth) + BigEndian(objects.size(), 8) +
           BigEndian(top, 8) + BigEndian(tableOffset, 8);
}

// An object's marker with its count, which follows as an integer object when four bits cannot
// hold it.
QByteArray Marker(int kind, qint64 count) {
    // Counts 0 to 14 fit in the marker's low four bits. The value 15 is kept as the sign that a
    // count follows.
    if (count < 15) {
        return QByteArray(1, static_cast<char>(kind << 4 | count));
    }
    // For example Marker(0x5, 20) gives 0x5F, then 0x13 and the eight bytes of 20. Every extended
    // count here is therefore written eight bytes wide, whatever its size.
    return QByteArray(1, static_cast<char>(kind << 4 | 0xF)) + '\x13' + BigEndian(count, 8);
}

QByteArray AsciiString(const QByteArray& text) {
    return Marker(0x5, text.size()) + text;
}

// An array holding the object `reference` `times` times.
QByteArray ArrayOf(qint64 reference, qint64 times, int refWidth = 1) {
    // Every element refers to the same object, so the array costs `times * refWidth` bytes however
    // large that object is.
    return Marker(0xA, times) + BigEndian(reference, refWidth).repeated(times);
}

// Gives the peak resident size of this process so far. It only ever grows. ru_maxrss is taken in
// kilobytes, hence the factor 1024.
qint64 MaxResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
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
    // Builds keys key00 to key19. The arguments pad to two digits with '0', matching the '%02d' in
    // the description above.
    QVariantMap many;
    for (int i = 0; i < 20; ++i) {
        many.insert(QStringLiteral("key%1").arg(i, 2, 10, QChar(u'0')), qlonglong(i));
    }
    QByteArray blob;
    for (char c = 0; c < 20; ++c) {
        blob.append(c);
    }
    // QVariantMap keeps its keys sorted, so comparing keys() below checks that both maps hold the
    // same keys.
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
    // The same value is written once as binary and once as XML. The header check proves that the
    // form written is the one meant.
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
            // Dates are compared in UTC, because a parsed date need not come back in the time spec
            // that the expectation uses.
            if (it.value().typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(got.toDateTime().toUTC(), it.value().toDateTime())
                    << it.key().toStdString();
            } else if (it.value().typeId() == QMetaType::LongLong) {
                // Integers are compared as numbers, so it does not matter which integer type the
                // parser picks for each.
                EXPECT_EQ(got.toLongLong(), it.value().toLongLong()) << it.key().toStdString();
            } else {
                EXPECT_EQ(got, it.value()) << it.key().toStdString();
            }
        }
    }
}

TEST(PropertyList, DamagedOrHostileListsGiveNothing) {
    TestHome home;
    // The unharmed list must read first, so that each failure below comes from its own damage and
    // not from the sample.
    const QString good = home.PathOf("good.plist");
    ArchiveFixtures::WritePlist(good, QStringLiteral("{'a': ['b', 'c']}"), true);
    const QByteArray bytes = ReadAll(good);
    ASSERT_TRUE(PropertyList::Parse(bytes).has_value());

    // An array that holds itself, and a chain of arrays each holding the next one twice: decoded
    // naively, the first never ends and the second takes 2^40 steps.
    QList<QByteArray> chain;
    // Object i refers to object i + 1 twice. Object 40, the last array's target, is the
    // one-character string "x".
    for (int i = 0; i < 40; ++i) {
        chain << QByteArray("\xA2") + char(i + 1) + char(i + 1);
    }
    chain << QByteArray("\x51x");
    // A chain of 100 arrays read first near the top, then met again at the end of another such
    // chain: shared, it must still count as nested 200 deep.
    QList<QByteArray> deepAgain{QByteArray("\xA2\x01\x66", 3)};
    // Object 0 refers to objects 1 and 0x66, which is 102. Objects 1 to 100 each hold the next,
    // ending at the string, object 101. Objects 102 to 200 also hold the next, and object 201
    // leads back to 1. The path 0, 102…201, 1…101 is therefore about 200 arrays deep, although
    // each array is stored once.
    for (int i = 1; i <= 100; ++i) {
        deepAgain << QByteArray("\xA1") + char(i + 1);
    }
    deepAgain << QByteArray("\x51x");
    for (int i = 102; i <= 201; ++i) {
        deepAgain << QByteArray("\xA1") + char(i == 201 ? 1 : i + 1);
    }
    // A one-element array that refers to object 5, when only object 0 exists.
    QByteArray outOfRange = HandMadeBinary({QByteArray("\xA1\x05", 2)});
    QByteArray tableBeyondEnd = bytes;
    // The last byte is the low byte of the trailer's table position. Raising it to 0x7f sends the
    // reader past the data to look for the table.
    tableBeyondEnd[tableBeyondEnd.size() - 1] = char(0x7f);
    // The literal is split so that the hex escape ends at 7F instead of taking in "abc". The
    // string declares 0x7F, that is 127, characters through a one-byte integer, but only three
    // follow.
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
        {"shared chain met again deep down", HandMadeBinary(deepAgain)},
        {"XML that is not a property list", QByteArray("<dict><key>a</key></dict>")},
        {"XML key without value", QByteArray("<plist><dict><key>a</key></dict></plist>")},
        {"not XML at all", QByteArray("{\"a\": 1}")},
    };
    // Catches the console lines the refusals may write, so they do not mix with the test's own
    // output.
    ConsoleCapture console;
    for (const auto& c : cases) {
        EXPECT_FALSE(PropertyList::Parse(c.bytes).has_value()) << c.label;
    }
    // The hand-made form itself is sound: the same builder gives a readable list.
    const auto fine = PropertyList::Parse(HandMadeBinary({QByteArray("\xA1\x01", 2), "\x52ok"}));
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->toList(), QVariantList{QStringLiteral("ok")});
}

// Dates are doubles of seconds since 2001: one that is not a number or beyond any real range is an
// invalid date, and the rest of the list is still read.
TEST(PropertyList, BinaryDatesOutOfRangeAreInvalid) {
    const double inf = std::numeric_limits<double>::infinity();
    // Zero seconds is this moment. On the cases below: 1e16 seconds is 1e19 milliseconds, above
    // the largest qint64 (about 9.22e18). 366 days back reaches 2000-01-01 because 2000 has 366
    // days. 7305 is 20 × 365 plus the leap days of 2004, 2008, 2012, 2016 and 2020.
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const struct {
        const char* label;
        double seconds;
        QDateTime expected;
    } cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), QDateTime()},
        {"infinite", inf, QDateTime()},
        {"minus infinite", -inf, QDateTime()},
        {"huge", 1e300, QDateTime()},
        {"huge before", -1e300, QDateTime()},
        {"past 64-bit milliseconds", 1e16, QDateTime()},
        {"the epoch", 0.0, epoch},
        {"half a second", 0.5, epoch.addMSecs(500)},
        {"a leap year before", -366.0 * 86400, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)},
        {"twenty years on", 7305.0 * 86400, QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        quint64 bits = 0;
        // The double's bits are copied rather than converted, so NaN and the infinities reach the
        // file unchanged. They are then written big-endian as the object stored under "When".
        std::memcpy(&bits, &c.seconds, sizeof bits);
        // A dictionary of two entries: its keys are objects 1 and 3 ("When" and "Name"), and its
        // values are objects 2 and 4. The odd date is thus surrounded by ordinary strings that
        // must still be read.
        const auto parsed = PropertyList::Parse(HandMadeBinary({
            QByteArray("\xD2\x01\x03\x02\x04", 5),
            AsciiString("When"),
            QByteArray("\x33") + BigEndian(bits, 8),
            AsciiString("Name"),
            AsciiString("kept"),
        }));
        ASSERT_TRUE(parsed.has_value());
        const QVariantMap map = parsed->toMap();
        EXPECT_EQ(map.value("Name"), QVariant(QStringLiteral("kept")));
        ASSERT_EQ(map.value("When").typeId(), QMetaType::QDateTime);
        const QDateTime when = map.value("When").toDateTime();
        // Validity is compared for every case. The times themselves are compared only where a
        // valid date is expected.
        EXPECT_EQ(when.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(when.toUTC(), c.expected);
        }
    }
}

// An object referred to many times is decoded once and shared.
TEST(PropertyList, SharedObjectsAreReadOnce) {
    // The text is 1024 characters, over 14, so its string takes the extended count.
    const QByteArray text(1024, 'x');
    // Object 0 is "list". Object 1 is an array of 1000 references to object 2, the long string.
    // Object 3 is a dictionary mapping object 0 to object 1, and the top argument 3 makes it the
    // root.
    const auto parsed = PropertyList::Parse(HandMadeBinary(
        {AsciiString("list"), ArrayOf(2, 1000), AsciiString(text), QByteArray("\xD1\x00\x01", 3)},
        3));
    ASSERT_TRUE(parsed.has_value());
    const QVariantList list = parsed->toMap().value("list").toList();
    ASSERT_EQ(list.size(), 1000);
    for (const QVariant& element : list) {
        ASSERT_EQ(element, QVariant(QString::fromLatin1(text)));
    }
}

// Lists whose few objects refer to one another so often that, unfolded, they would take
// gigabytes: refused with a console line, without the memory ever being taken.
TEST(PropertyList, ListsThatUnfoldBeyondBoundsAreRefusedAloud) {
    // A 64 KiB text that every reference below points at.
    const QByteArray big(64 * 1024, 'x');
    QList<QByteArray> manyKeys{QByteArray(), AsciiString(big)};
    // Object 0 is a placeholder until the dictionary is built. Object 1 is the long string, and
    // objects 2 to 2001 are the keys "k0" to "k1999". References reach 2001, beyond one byte, so
    // they are two bytes wide and the list is built with refWidth 2.
    QByteArray dictionary = Marker(0xD, 2000);
    for (int i = 0; i < 2000; ++i) {
        manyKeys << AsciiString("k" + QByteArray::number(i));
        dictionary += BigEndian(2 + i, 2);
    }
    // All 2000 values refer to object 1, so 2000 × 65536 = 131,072,000 characters would be
    // unfolded.
    dictionary += BigEndian(1, 2).repeated(2000);
    manyKeys[0] = dictionary;

    // The other cases work the same way. The first unfolds 100000 × 65536 bytes, about 6.5 GB. The
    // third holds 1000 × 1000 copies of the long string. The fourth holds 3000 × 3000, nine
    // million elements, although its text is one character.
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"a long string 100000 times", HandMadeBinary({ArrayOf(1, 100000), AsciiString(big)})},
        {"a long string under 2000 keys", HandMadeBinary(manyKeys, 0, 2)},
        {"arrays of arrays of a long string",
         HandMadeBinary({ArrayOf(1, 1000), ArrayOf(2, 1000), AsciiString(big)})},
        {"arrays of arrays of a short string",
         HandMadeBinary({ArrayOf(1, 3000), ArrayOf(2, 3000), AsciiString("x")})},
    };
    // Takes the peak before the loop. The check after it keeps the growth during all four refusals
    // under 200 MiB, far below what unfolding would take.
    const qint64 before = MaxResidentBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ConsoleCapture console;
        EXPECT_FALSE(PropertyList::Parse(c.bytes).has_value());
        // The refusal names the input's own size, so each case expects its own byte count.
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("A binary property list of %1 bytes was not read: "
                                             "its values would take more than 128 MiB unfolded")
                                  .arg(c.bytes.size())});
    }
    EXPECT_LT(MaxResidentBytes() - before, qint64(200) << 20);
}

// Values of every type a property list holds, with the texts XML makes hard: markup characters, a
// carriage return (which a reader turns into a line feed unless it is a reference), blanks alone
// (which a reader may drop), a character outside the 16-bit range.
QVariantMap EveryType() {
    // Holds every byte value from 0 to 255, the zero byte included.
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
    // The written text must open with the XML declaration naming UTF-8, followed by a line feed.
    EXPECT_TRUE(xml->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    const auto parsed = PropertyList::Parse(*xml);
    ASSERT_TRUE(parsed.has_value()) << xml->constData();
    const QVariantMap back = parsed->toMap();
    ASSERT_EQ(back.keys(), value.keys());
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        // Each value must come back exactly, type included, key by key, so a failure names its
        // key.
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
    }
    // Each top value alone as well: a list need not be a dictionary.
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        // Each top-level value is also written on its own, so the root can be a string, number,
        // list and so on, not only a dictionary.
        const auto alone = PropertyList::ToXml(it.value());
        ASSERT_TRUE(alone.has_value()) << it.key().toStdString();
        EXPECT_EQ(PropertyList::Parse(*alone), std::optional<QVariant>(it.value()))
            << it.key().toStdString();
    }
    // NaN never equals itself, so it could not pass the comparisons above. value_or(0.0) makes a
    // failed parse give 0, which the isnan check rejects.
    const auto nan = PropertyList::ToXml(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(PropertyList::Parse(*nan).value_or(0.0).toDouble()));
}

TEST(PropertyList, BinaryListConvertedToXmlKeepsEveryValue) {
    TestHome home;
    const QString binary = home.PathOf(QStringLiteral("in.plist"));
    // The description is in Python syntax, and the final true asks for the binary form.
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
    // Reading the written XML must give the same value that the binary gave.
    EXPECT_EQ(PropertyList::Parse(*xml), value);
    // Another reader of property lists finds in the XML written exactly what the binary holds.
    const QString written = home.WriteFile(QStringLiteral("out.plist"), *xml);
    // plistlib loads both files and exits with status 0 only if they are equal. ShellQuote keeps
    // each path one word for the shell.
    RunOrFail(QStringLiteral("python3 -c 'import plistlib,sys; "
                             "a=plistlib.load(open(sys.argv[1],\"rb\")); "
                             "b=plistlib.load(open(sys.argv[2],\"rb\")); "
                             "sys.exit(0 if a == b else 1)' %1 %2")
                  .arg(ShellQuote(binary), ShellQuote(written)));
}

TEST(PropertyList, ValuesNoPropertyListCanHoldAreNotWritten) {
    // Starts from an empty list and wraps it 200 times, giving 201 levels of nesting.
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
        // Every case, including a single bad value deep inside, must make the whole write fail.
        EXPECT_FALSE(PropertyList::ToXml(c.value).has_value()) << c.label;
    }
}

} // namespace
