// SPDX-License-Identifier: GPL-3.0-or-later
// The content search against GNU grep itself: for every pattern and every folder of a fixture tree,
// the search must find a match exactly where "grep -E -i -r -q" exits with 0, refuse exactly the
// patterns grep refuses, and report a read error where grep would end with 2 without a match.
#include "content/ContentPatterns.h"
#include "content/ContentSearch.h"
#include "content/FolderContents.h"
#include "platform/ScanCoverage.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <clocale>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sets the process locale for the test's span, as the application takes it from the environment.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : pOld(setlocale(LC_ALL, nullptr)) {
        pSet = setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { setlocale(LC_ALL, pOld.c_str()); }
    bool Set() const { return pSet; }

private:
    std::string pOld;
    bool pSet = false;
};

// The literal's bytes, NUL bytes included.
template <size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file longer than two of the folder walk's reads (256 KiB each), with a match across each
// read's end and one at the file's very end.
QByteArray ManyPieces() {
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray bytes;
    const auto fillTo = [&bytes](qsizetype size) {
        while (bytes.size() < size) {
            bytes += QByteArray(qMin<qsizetype>(80, size - bytes.size() - 1), 'f') + '\n';
        }
        bytes.truncate(size);
    };
    fillTo(kPiece - 7);
    bytes += "see ads.example.com now\n";
    fillTo(2 * kPiece - 2);
    bytes += "id=4242\n";
    fillTo(2 * kPiece + 5000);
    return bytes + "\ntail-without-newline";
}

// Folders of one or a few files each, every one a hazard of its own for a line-based search.
QStringList MakeFixture(const QString& root) {
    const QByteArray longLine =
        QByteArray(70000, 'x') + "needle-in-a-long-line" + QByteArray(1000, 'y') + "\nshort line\n";
    const QList<QPair<QString, QByteArray>> files = {
        {"crlf/a.txt", "Hello World\r\nfoo.bar baz\r\nend$\r\n"},
        {"multibyte/a.txt", "\xc3\x89"
                            "COLE \xc3\xa9lan Stra\xc3\x9f"
                            "e\n\xc4\xb0stanbul "
                            "\xc4\xb1i \xc5\xbf"
                            "ecret\n\xef\xbc\xa1wide\n"
                            "the \xc5\xbf"
                            "ecret-handshake and \xe2\x84\xaa"
                            "ilowatt\n"},
        // A literal whose last letter the locale also spells otherwise (a long s, the Kelvin
        // sign), with that spelling the last thing on its line.
        {"folds/s.txt", "trackers and tracker\xc5\xbf\n"},
        {"folds/k.txt", "the stac\xe2\x84\xaa\n"},
        {"invalid/a.bin", "abc\xff\xfe"
                          "def\nxyz\xc3(\n\x80lone\n"},
        {"nul/a.bin", Bytes("left\0right\nq\0end\nnulz")},
        {"long/a.txt", longLine},
        {"hidden/.secret", "secret-token here\n"},
        {"nested/one/two/three.js", "function track(){return 'ads.example.com/x?id=42'}\n"},
        {"nested/top.js", "var a = 'aa'; var b = 'abab';\n"},
        {"empty/empty.txt", ""},
        {"nonewline/a.txt", "tail-without-newline"},
        {"blank/a.txt", "\n\n"},
        {"words/a.txt", "the cat sat\nconcatenate\n_under_score foo-bar\n"},
        // Read in several pieces, and a short file beside it: no byte of one file is seen twice
        // or seen in another.
        {"pieces/long.js", ManyPieces()},
        {"pieces/short.txt", "plain\n"},
    };
    for (const auto& [path, bytes] : files) {
        Write(root + u'/' + path, bytes);
    }
    // Below the top a link is skipped, to a file or to a folder, and so is a pipe.
    Write(root + QStringLiteral("/outside/target.txt"), "linked-only-text\n");
    QDir().mkpath(root + QStringLiteral("/links"));
    QFile::link(root + QStringLiteral("/outside/target.txt"),
                root + QStringLiteral("/links/to-file"));
    QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/links/to-folder"));
    Write(root + QStringLiteral("/links/real.txt"), "plain\n");
    mkfifo(QFile::encodeName(root + QStringLiteral("/links/pipe")).constData(), 0600);
    // An unreadable file (which root reads all the same).
    Write(root + QStringLiteral("/unreadable/a.txt"), "locked-away\n");
    chmod(QFile::encodeName(root + QStringLiteral("/unreadable/a.txt")).constData(), 0);

    QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    folders.removeAll(QStringLiteral("outside"));
    return folders;
}

// Every construct grep gives a meaning to, and the patterns grep refuses.
QStringList TablePatterns() {
    return {
        "hello",
        "HELLO world",
        "foo\\.bar",
        "foo.bar",
        "world$",
        "world\r",
        "^foo",
        "^end\\$",
        "end\\$",
        "(cat|dog)",
        "\\<cat\\>",
        "\\bcat\\b",
        "\\Bcat",
        "cat\\>",
        "\\w+-bar",
        "\\W",
        "[[:upper:]]{4}",
        "[[:alpha:]]+score",
        "[^a-z]",
        "a{2}",
        "(ab)\\1",
        "(a)\\1",
        "x{3,}",
        "ab?a",
        "y{1000}",
        "needle-in-a-long-line",
        "^x+needle",
        "ÉCOLE",
        "école",
        "élan",
        "STRASSE",
        "straße",
        "STRAẞE",
        "istanbul",
        "İstanbul",
        "ıi",
        "II",
        "secret",
        "ſecret",
        "secret-handshake",
        "the secret-hand",
        "kilowatt",
        "and kilowatt",
        "and trackers",
        "the stack",
        "wide",
        "Ａwide",
        "ａwide",
        "def",
        "abc.def",
        "xyz.\\(",
        "lone",
        "^.lone",
        "right",
        "left$",
        "^q$",
        "^end$",
        "nulz$",
        "secret-token",
        "ads\\.example\\.com",
        "track\\(\\)",
        "id=[0-9]+",
        "linked-only",
        "plain",
        "locked",
        "tail-without-newline$",
        "^$",
        "^",
        "",
        "a|",
        "foo\nbar",
        "nothing\nplain",
        "zzz\nqqq",
        "[:alpha:]",
        "[:]",
        "[[:alpha:]]",
        "[[:foo:]]",
        "(unclosed",
        "unopened)",
        "a{2,1}",
        "a{1",
        "*star",
        "+plus",
        "?q",
        "a**",
        "\\",
        "[z-a]",
        "x\\{1\\}",
        "\\d",
        "\\s+",
        "\\S",
        "(|cat)",
        "()",
        "a{,2}b",
        "{1}x",
        "ca(t|)",
        "[]x]",
        "[^]x]",
        "[a-]",
        "[.a.]",
        "[=a=]",
        "(x)(y)\\3",
        "\\(",
        "foo-?bar",
        "CONCAT(enate)?",
        "_under",
        "[[:space:]]sat",
    };
}

QStringList ShippedPatterns() {
    QStringList patterns;
    pugi::xml_document document;
    document.load_file(PURGEWELL_SOURCE_DIR "/resources/signatures.xml");
    for (const pugi::xpath_node& item : document.select_nodes("//item")) {
        const pugi::xml_node node = item.node();
        const QString type = QString::fromUtf8(node.attribute("type").value());
        if (type == QStringLiteral("extContent")) {
            patterns << QString::fromUtf8(node.child_value());
        }
        const QString having = QString::fromUtf8(node.attribute("havingContent").value());
        if (!having.isEmpty()) {
            patterns << having;
        }
    }
    return patterns;
}

// grep's answer: 0 a match, 1 none, 2 trouble.
int GrepExit(const QString& pattern, const QString& folder, const char* locale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    return RunProgram(QStringLiteral("grep"),
                      {QStringLiteral("-E"), QStringLiteral("-i"), QStringLiteral("-r"),
                       QStringLiteral("-q"), QStringLiteral("-e"), pattern, folder},
                      environment)
        .exitCode;
}

int EngineAnswer(const ContentPatterns& patterns, int index, const ContentMatches& matches) {
    if (!patterns.Pattern(index).IsValid()) {
        return 2;
    }
    if (matches.matched[static_cast<size_t>(index)]) {
        return 0;
    }
    return matches.readError ? 2 : 1;
}

class ContentSearchAgainstGrep : public testing::TestWithParam<const char*> {};

TEST_P(ContentSearchAgainstGrep, MatchMatrixEqualsGrepsOverTheFixtureTree) {
    LocaleScope locale(GetParam());
    ASSERT_TRUE(locale.Set()) << GetParam();
    QTemporaryDir root;
    const QStringList folders = MakeFixture(root.path());
    QStringList patterns = TablePatterns() + ShippedPatterns();
    patterns.removeDuplicates();
    // The empty pattern is answered before any search; the rest go through the engine.
    patterns.removeAll(QString());
    const ContentPatterns compiled(patterns);
    int compared = 0;
    for (const QString& folder : folders) {
        ContentSearch search(compiled);
        FolderContents::Search(root.path() + u'/' + folder, search);
        for (const QString& pattern : patterns) {
            const int index = compiled.IndexOf(pattern);
            const int expected = GrepExit(pattern, root.path() + u'/' + folder, GetParam());
            EXPECT_EQ(EngineAnswer(compiled, index, search.Matches()), expected)
                << "pattern [" << pattern.toStdString() << "] folder " << folder.toStdString()
                << " locale " << GetParam();
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

INSTANTIATE_TEST_SUITE_P(Locales, ContentSearchAgainstGrep, testing::Values("C.UTF-8", "C"));

// A small grammar of extended regular expressions over letters that fold in interesting ways.
class PatternGrammar {
public:
    explicit PatternGrammar(unsigned seed) : pRandom(seed) {}

    std::string Pattern(int depth = 0) {
        std::string pattern;
        const int pieces = Pick(1, 4);
        for (int i = 0; i < pieces; ++i) {
            const std::string atom = Atom(depth);
            // A repeated anchor is where grep's matcher and the library part ways; signatures have
            // no use for one.
            const bool anchor =
                atom == "^" || atom == "$" || atom == "\\<" || atom == "\\>" || atom == "\\b";
            pattern += atom + (anchor ? std::string() : Quantifier());
        }
        if (depth < 2 && Pick(0, 5) == 0) {
            pattern += '|' + Pattern(depth + 1);
        }
        return pattern;
    }

    // A line near a match of the pattern's letters: its atoms' letters, shuffled and mutated.
    std::string Line(const std::string& pattern) {
        static const std::vector<std::string> alphabet = {
            "a",        "b",        "A",        "B",        "s",
            "S",        "i",        "I",        "k",        "K",
            "\xc3\xa9", "\xc3\x89", "\xc4\xb1", "\xc5\xbf", "\xe2\x84\xaa",
            ".",        " ",        "-",        "_",        "x",
            "\xff"};
        std::string line;
        for (const char c : pattern) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ' ' || c == '-') {
                line += Pick(0, 6) == 0 ? alphabet[static_cast<size_t>(
                                              Pick(0, static_cast<int>(alphabet.size()) - 1))]
                                        : std::string(1, c);
            }
            if (Pick(0, 8) == 0) {
                line +=
                    alphabet[static_cast<size_t>(Pick(0, static_cast<int>(alphabet.size()) - 1))];
            }
        }
        return line;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(pRandom); }

    std::string Atom(int depth) {
        static const std::vector<std::string> atoms = {
            "a",           "b",           "s",        "i",   "k",   "K",     "\xc3\xa9",
            "\xc3\x89",    "\xc4\xb1",    "\xc5\xbf", ".",   "\\.", "[ab]",  "[^a]",
            "[[:alpha:]]", "[[:upper:]]", "\\w",      "\\W", "\\<", "\\>",   "\\b",
            "^",           "$",           "-",        " ",   "x",   "[a-c]", "[[:space:]]"};
        if (depth < 2 && Pick(0, 6) == 0) {
            return '(' + Pattern(depth + 1) + ')';
        }
        return atoms[static_cast<size_t>(Pick(0, static_cast<int>(atoms.size()) - 1))];
    }

    std::string Quantifier() {
        static const std::vector<std::string> quantifiers = {"",  "",  "",    "",      "*",
                                                             "+", "?", "{2}", "{1,2}", "{,1}"};
        return quantifiers[static_cast<size_t>(Pick(0, static_cast<int>(quantifiers.size()) - 1))];
    }

    std::mt19937 pRandom;
};

TEST(ContentSearchSweep, RandomPatternsAndNearbyLinesAgreeWithGrepLineByLine) {
    LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.Set());
    QTemporaryDir root;
    PatternGrammar grammar(20261213);
    for (int round = 0; round < 150; ++round) {
        const std::string pattern = grammar.Pattern();
        std::vector<std::string> lines;
        for (int i = 0; i < 24; ++i) {
            lines.push_back(grammar.Line(pattern));
        }
        QByteArray text;
        for (const std::string& line : lines) {
            text += QByteArray::fromStdString(line) + '\n';
        }
        const QString file = root.path() + QStringLiteral("/lines.txt");
        Write(file, text);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const ProgramRun grep = RunProgram(
            QStringLiteral("grep"),
            {QStringLiteral("-E"), QStringLiteral("-i"), QStringLiteral("-n"), QStringLiteral("-a"),
             QStringLiteral("-e"), QString::fromStdString(pattern), file},
            environment);
        const ContentPatterns compiled(QStringList{QString::fromStdString(pattern)});
        if (grep.exitCode == 2) {
            EXPECT_FALSE(compiled.Pattern(0).IsValid()) << pattern;
            continue;
        }
        ASSERT_TRUE(compiled.Pattern(0).IsValid()) << pattern;
        QSet<int> grepLines;
        for (const QString& out : grep.out.split(u'\n', Qt::SkipEmptyParts)) {
            grepLines.insert(out.section(u':', 0, 0).toInt());
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            ContentSearch search(compiled);
            const std::string withBreak = lines[i] + '\n';
            search.Feed(withBreak.data(), withBreak.size());
            search.EndFile();
            ASSERT_EQ(search.Matches().matched[0], grepLines.contains(static_cast<int>(i) + 1))
                << "first difference: pattern [" << pattern << "] line [" << lines[i] << "]";
        }
    }
}

// A file fed in pieces of any size reads as the same lines.
TEST(ContentSearchPieces, LinesSplitAcrossPiecesAndNulBytesAreLinesAsGrepReadsThem) {
    const ContentPatterns patterns(
        {QStringLiteral("alpha beta"), QStringLiteral("^gamma$"), QStringLiteral("left.right")});
    const QByteArray text = Bytes("xx alpha beta yy\nga\0mma\ngamma\nleft\0right");
    for (const int pieceSize : {1, 2, 3, 7, 64}) {
        ContentSearch search(patterns);
        for (int at = 0; at < text.size(); at += pieceSize) {
            search.Feed(text.constData() + at,
                        static_cast<size_t>(qMin<qsizetype>(pieceSize, text.size() - at)));
        }
        search.EndFile();
        EXPECT_EQ(search.Matches().matched, (std::vector<bool>{true, true, false}))
            << "piece size " << pieceSize;
    }
}

// A pattern with back-references is left to a confirmation under a time limit: the search only
// gathers the lines that hold its literals, and hands them over once they grow large.
TEST(ContentSearchLeftOut, BackReferencePatternsGatherTheirLinesForConfirmation) {
    const ContentPatterns patterns({QStringLiteral("(tracker)-\\1"), QStringLiteral("plain")},
                                   ContentPatterns::BackReferences::Leave);
    ASSERT_TRUE(patterns.IsLeftOut(0));
    ASSERT_FALSE(patterns.IsLeftOut(1));
    {
        ContentSearch search(patterns);
        const QByteArray text = Bytes("a TRACKER-tracker b\nnothing here\nplain\0tracker-x");
        search.Feed(text.constData(), static_cast<size_t>(text.size()));
        search.EndFile();
        EXPECT_EQ(search.Matches().matched, (std::vector<bool>{false, true}));
        ASSERT_EQ(search.Matches().candidates.count(0), 1U);
        const std::string& lines = search.Matches().candidates.at(0);
        EXPECT_NE(lines.find("a TRACKER-tracker b\n"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("nothing"), std::string::npos) << lines;
    }
    // Past the cap the lines go to the confirmation at once, and what it answers stands.
    std::vector<size_t> handedOver;
    ContentSearch search(patterns, [&](int pattern, const std::string& lines) {
        EXPECT_EQ(pattern, 0);
        handedOver.push_back(lines.size());
        return lines.find("tracker-tracker") != std::string::npos;
    });
    const std::string line = "tracker-x " + std::string(1000, 'y') + "\n";
    for (size_t fed = 0; fed <= ContentSearch::kCandidateCap; fed += line.size()) {
        search.Feed(line.data(), line.size());
    }
    search.Feed("tracker-tracker\n", 16);
    search.EndFile();
    ASSERT_EQ(handedOver.size(), 1U);
    EXPECT_GE(handedOver[0], ContentSearch::kCandidateCap);
    EXPECT_FALSE(search.Matches().matched[0]);
    EXPECT_EQ(search.Matches().candidates.at(0), "tracker-tracker\n");
}
} // namespace

namespace {
// A file of `size` bytes, all holes but `text` at `at`: sparse, so it costs no disk.
void WriteSparse(const QString& path, qint64 size, qint64 at, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(::ftruncate(file.handle(), size), 0);
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(text), text.size());
}
} // namespace

// A file grown sparse past the cap is searched up to it and the cut told; what lies past the cap
// is not reached, and is not taken for clean either.
TEST(ContentSearchCut, AFilePastTheCapIsSearchedUpToItAndTheCutTold) {
    QTemporaryDir root;
    const ContentPatterns patterns({QStringLiteral("tracker\\.example")});
    struct Row {
        const char* name;
        qint64 size;
        qint64 at;
        bool found;
        bool cut;
    };
    const std::vector<Row> rows = {
        {"before the cap", FolderContents::kFileCap + 4096, 1000, true, false},
        {"past the cap", FolderContents::kFileCap + 4096, FolderContents::kFileCap + 100, false,
         true},
        {"a file exactly at the cap", FolderContents::kFileCap, FolderContents::kFileCap - 100,
         true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = root.filePath(QString::fromLatin1(row.name));
        QDir().mkpath(folder);
        WriteSparse(folder + QStringLiteral("/big.js"), row.size, row.at,
                    "\ntracker.example.net\n");
        ContentSearch search(patterns);
        FolderContents::Search(folder, search);
        EXPECT_EQ(search.Matches().matched[0], row.found);
        EXPECT_EQ(search.Matches().cut, row.cut);
        if (row.cut) {
            EXPECT_TRUE(search.Matches().cutReason.contains(QStringLiteral("big.js")))
                << search.Matches().cutReason.toStdString();
        }
    }
}

// The scan's byte budget bounds every search of the scan together: past it nothing more is
// searched, each search says it was cut, and a search outside a scan has no budget.
TEST(ContentSearchCut, TheScansByteBudgetIsSharedAndSpentOnce) {
    const ContentPatterns patterns({QStringLiteral("needle")});
    const std::string hay(1000, 'x');
    const std::string needle = "\nneedle\n";
    ScanCoverage coverage(1500);
    {
        const ScanCoverage::Scope scope(coverage);
        ContentSearch first(patterns);
        first.Feed(hay.data(), hay.size());
        first.EndFile();
        EXPECT_FALSE(first.Matches().cut);
        ContentSearch second(patterns);
        second.Feed(hay.data(), hay.size());
        second.Feed(needle.data(), needle.size());
        second.EndFile();
        EXPECT_TRUE(second.Matches().cut);
        EXPECT_FALSE(second.Matches().matched[0]);
        EXPECT_TRUE(second.Stopped());
        EXPECT_EQ(coverage.Left(), 0);
    }
    ContentSearch outside(patterns);
    outside.Feed(hay.data(), hay.size());
    outside.Feed(needle.data(), needle.size());
    outside.EndFile();
    EXPECT_TRUE(outside.Matches().matched[0]);
    EXPECT_FALSE(outside.Matches().cut);
}
