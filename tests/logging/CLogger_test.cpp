// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns an empty list when the file cannot be opened. SkipEmptyParts drops the empty piece after
// the final line break, and would also drop a truly empty line.
QStringList LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Sets the clock source for its lifetime and clears it with an empty function on destruction, so
// one test's fixed time never leaks into the next.
class FixedClock {
public:
    explicit FixedClock(QDateTime when) {
        Clock::SetSource([when] { return when; });
    }
    ~FixedClock() { Clock::SetSource({}); }
};

// Lines take the form "yyyy-MM-dd HH:mm:ss: text". Logging again after a stop, or opening a second
// logger on the same path, appends rather than starting over.
TEST(CLogger, AppendsDatedLinesAcrossStopsAndLoggers) {
    TestHome home;
    const QString path = home.PathOf(QStringLiteral("log.txt"));
    FixedClock clock(QDateTime(QDate(2014, 5, 6), QTime(9, 41, 7)));
    {
        CLogger logger{FileItem(path)};
        // No file exists until the first line is logged.
        EXPECT_FALSE(logger.LogFileExists()) << "the file is made by the first line, not before";
        EXPECT_EQ(logger.Log(QStringLiteral("----- Scan Started -----")), 0);
        logger.StopLogging();
        // Logging after StopLogging still answers 0 and writes. The empty text keeps its date
        // prefix, giving "2014-05-06 09:41:07: ".
        EXPECT_EQ(logger.Log(QString()), 0);
        EXPECT_TRUE(logger.LogFileExists());
    }
    CLogger later{path};
    EXPECT_EQ(later.Log(QStringLiteral("third")), 0);
    later.StopLogging();
    EXPECT_EQ(LinesOf(path), (QStringList{"2014-05-06 09:41:07: ----- Scan Started -----",
                                          "2014-05-06 09:41:07: ", "2014-05-06 09:41:07: third"}));
}

// The file is read without StopLogging, so each line must already be on disk when Log returns.
TEST(CLogger, EveryLineIsOnDiskWhileTheLogIsOpen) {
    TestHome home;
    const QString path = home.PathOf(QStringLiteral("log.txt"));
    CLogger logger{FileItem(path)};
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(logger.Log(QString::number(i)), 0);
    }
    const QStringList lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": 49")));
}

// An invalid date from the clock makes Log answer 4 and print one error, yet the text is still
// written, bare and without a prefix.
TEST(CLogger, WithoutADateTheTextStandsAlone) {
    TestHome home;
    const QString path = home.PathOf(QStringLiteral("log.txt"));
    FixedClock clock{QDateTime()};
    ConsoleCapture console;
    CLogger logger{FileItem(path)};
    EXPECT_EQ(logger.Log(QStringLiteral("text")), 4);
    EXPECT_EQ(console.Lines(), QStringList{"Error in CLogger.Log : unable to get Date object"});
    logger.StopLogging();
    EXPECT_EQ(LinesOf(path), QStringList{"text"});
}

TEST(CLogger, AFileThatCannotBeOpenedAnswersTwoAndIsRetried) {
    TestHome home;
    // A folder where the log file should be cannot be opened for writing, whatever the rights.
    const QString path = home.MakeFolder(QStringLiteral("log.txt"));
    ConsoleCapture console;
    CLogger logger{FileItem(path)};
    // The failed open answers 2 and prints two lines: the first from StartLogging, the second from
    // Log.
    EXPECT_EQ(logger.Log(QStringLiteral("x")), 2);
    EXPECT_EQ(console.Lines(), (QStringList{"Error in CLogger.StartLogging : error opening stream",
                                            "Error (2) in CLogger.Log : unable to start logging"}));
    ASSERT_TRUE(QDir(path).removeRecursively());
    // The next Log tries the open again, so once the folder is gone it succeeds and the file holds
    // only "y".
    EXPECT_EQ(logger.Log(QStringLiteral("y")), 0);
    logger.StopLogging();
    EXPECT_EQ(LinesOf(path).size(), 1);
}

TEST(CLogger, NilFileRaisesMinusOne) {
    ConsoleCapture console;
    try {
        // A null FileItem throws from the constructor with number -1 and also prints the error to
        // the console.
        CLogger logger{FileItem()};
        FAIL() << "no error raised";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.ErrorNumber(), -1);
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Bad parameter passed to CLogger.Constructor : logFile = nil"));
    }
    EXPECT_EQ(console.Lines(),
              QStringList{"Unknown exception raised (-1) : Bad parameter passed to "
                          "CLogger.Constructor : logFile = nil"});
    // An empty path is accepted by the constructor, but Log then answers 1.
    CLogger noFile{QString()};
    EXPECT_EQ(noFile.Log(QStringLiteral("x")), 1);
}

TEST(MErrorLib, RaisesWithNumberMessageAndType) {
    ConsoleCapture console;
    try {
        MErrorLib::MErrRaiseException(QStringLiteral("plain"));
    } catch (const CSignatureException&) {
        FAIL() << "a plain raise must not be a signature error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.ErrorNumber(), -1);
        EXPECT_EQ(RuntimeExceptionExtensions::Type(error), QStringLiteral("RuntimeException"));
    }
    CSignatureException signatureError;
    try {
        // Raises the given object with number 4 and this message, so it is caught as a
        // CSignatureException.
        MErrorLib::MErrRaiseException(&signatureError, 4, QStringLiteral("Signatures invalid!"));
    } catch (const CSignatureException& error) {
        EXPECT_EQ(error.ErrorNumber(), 4);
        EXPECT_EQ(error.Message(), QStringLiteral("Signatures invalid!"));
    }
    // Each raise prints one line: a plain raise as an unknown exception, a signature error under
    // its class name.
    EXPECT_EQ(console.Lines(),
              (QStringList{"Unknown exception raised (-1) : plain",
                           "CSignatureException raised (4) : Signatures invalid!"}));
    // ErrorLine formats "Error (number) in where : message".
    EXPECT_EQ(RuntimeExceptionExtensions::ErrorLine(signatureError, QStringLiteral("A.B")),
              QStringLiteral("Error (4) in A.B : Signatures invalid!"));
}

} // namespace
