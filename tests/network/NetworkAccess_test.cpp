// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "network/NetworkAccess.h"
#include "platform/Console.h"
#include "support/LoopbackHttpServer.h"
#include "support/NetworkTestSupport.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
const QString kPlace = QStringLiteral(" by App.GetDataViaSynchronousHTTP");

struct DownloadCase {
    const char* name;
    void (*prepare)(LoopbackHttpServer& server);
    QByteArray expectedBody;
    // The console line, with URL standing for the requested URL and PORT for the server's port;
    // empty: no line.
    QString expectedLine;
    // The paths the server was asked for; empty: "/file" alone.
    QStringList expectedPaths = {};
    qint64 maxBytes = NetworkAccess::kDefaultMaxBytes;
};

// Test listings name a case by its name, not by the bytes of the structure.
void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr char kBinaryBytes[] = "\x00\x01\r\n\xff\xfe signature\x00\x80";
const QByteArray kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

QString ErrorLine(int code) {
    return QStringLiteral("Got error (%1) while trying to load page at URL in "
                          "App.GetDataViaSynchronousHTTP")
        .arg(code);
}

const QString kTooManyRedirects =
    QStringLiteral("Got more than 5 redirects while trying to load page at URL in "
                   "App.GetDataViaSynchronousHTTP");

// Serves "/file" as the start of a chain of `hops` redirects that ends in a file.
void RedirectChain(LoopbackHttpServer& s, int hops) {
    QString from = QStringLiteral("/file");
    for (int hop = 1; hop <= hops; ++hop) {
        const QString to = QStringLiteral("/hop%1").arg(hop);
        s.ServeRedirect(from, to.toUtf8());
        from = to;
    }
    s.Serve(from, "end of the chain");
}

QStringList ChainPaths(int hops) {
    QStringList paths{QStringLiteral("/file")};
    for (int hop = 1; hop <= hops; ++hop) {
        paths << QStringLiteral("/hop%1").arg(hop);
    }
    return paths;
}

// Far more than any cap below lets through, yet far less than an unbounded client would take.
constexpr qint64 kMostStreamedPastTheCap = 16 * 1024 * 1024;

class Download : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Download, GivesTheBodyByteForByteOrEmptyWithItsConsoleLine) {
    const DownloadCase& c = GetParam();
    LoopbackHttpServer server;
    c.prepare(server);
    NetworkAccess network;
    // Only the silent server waits for the time-out; the others must never come near it.
    network.SetTimeoutMilliseconds(server.IsSilent() ? 300 : 20000);
    const QString url = server.Url() + QStringLiteral("/file");

    ConsoleCapture console;
    const QByteArray body = network.GetDataViaSynchronousHTTP(url, c.maxBytes);

    EXPECT_EQ(body, c.expectedBody);
    QStringList expectedLines;
    if (!c.expectedLine.isEmpty()) {
        expectedLines << QString(c.expectedLine)
                             .replace(QStringLiteral("URL"), url)
                             .replace(QStringLiteral("PORT"), QString::number(server.Port()));
    }
    EXPECT_EQ(console.Lines(), expectedLines);
    const QStringList expectedPaths =
        c.expectedPaths.isEmpty() ? QStringList{QStringLiteral("/file")} : c.expectedPaths;
    ASSERT_EQ(server.requestedPaths, expectedPaths);
    EXPECT_EQ(server.userAgents.value(0), QByteArray("Purgewell/") + PURGEWELL_VERSION_SHORT);
    EXPECT_LT(server.StreamedBytes(QStringLiteral("/file")), kMostStreamedPastTheCap);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Download,
    ::testing::Values(
        DownloadCase{"BinaryBody",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), kBinary); },
                     kBinary, QString()},
        // Only a 200 answer is content: an error page, however it reads, is a failed download.
        DownloadCase{"ErrorPage", [](LoopbackHttpServer&) {}, {}, ErrorLine(404)},
        DownloadCase{"ServerErrorWithDigits",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), "42\n", 500); },
                     {},
                     ErrorLine(500)},
        DownloadCase{"RedirectStatusWithDigitsAndNoPlace",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), "42\n", 302); },
                     {},
                     ErrorLine(302)},
        DownloadCase{"RedirectOnTheSameHost", [](LoopbackHttpServer& s) { RedirectChain(s, 1); },
                     "end of the chain", QString(), ChainPaths(1)},
        DownloadCase{"FiveRedirects", [](LoopbackHttpServer& s) { RedirectChain(s, 5); },
                     "end of the chain", QString(), ChainPaths(5)},
        DownloadCase{"SixRedirects",
                     [](LoopbackHttpServer& s) { RedirectChain(s, 6); },
                     {},
                     kTooManyRedirects,
                     ChainPaths(5)},
        DownloadCase{
            "RedirectLoop",
            [](LoopbackHttpServer& s) { s.ServeRedirect(QStringLiteral("/file"), "/file"); },
            {},
            kTooManyRedirects,
            QStringList(6, QStringLiteral("/file"))},
        // The same server under another name: reachable, and still never asked.
        DownloadCase{"RedirectToAnotherHost",
                     [](LoopbackHttpServer& s) {
                         s.ServeRedirect(QStringLiteral("/file"),
                                         "http://localhost:" + QByteArray::number(s.Port()) +
                                             "/moved");
                         s.Serve(QStringLiteral("/moved"), "elsewhere");
                     },
                     {},
                     QStringLiteral("Refused redirect from URL to http://localhost:PORT/moved in "
                                    "App.GetDataViaSynchronousHTTP")},
        DownloadCase{"EmptyBody",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), {}); },
                     {},
                     QStringLiteral("No data received from URL") + kPlace},
        DownloadCase{"CutShort",
                     [](LoopbackHttpServer& s) {
                         s.ServeCutShort(QStringLiteral("/file"), "<signatures", 4000);
                     },
                     {},
                     ErrorLine(2)},
        DownloadCase{
            "BodyExactlyAtTheCap",
            [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), QByteArray(64, '7')); },
            QByteArray(64, '7'),
            QString(),
            {},
            64},
        // An endless body without a length is stopped once it passes the cap.
        DownloadCase{"EndlessBody",
                     [](LoopbackHttpServer& s) { s.ServeStream(QStringLiteral("/file"), "4"); },
                     {},
                     QStringLiteral("Got more than 64 bytes while trying to load page at URL in "
                                    "App.GetDataViaSynchronousHTTP"),
                     {},
                     64},
        // Pieces each well within the cap that pass it only together, with no length announced.
        DownloadCase{"SmallPiecesPastTheCap",
                     [](LoopbackHttpServer& s) {
                         s.ServeInPieces(QStringLiteral("/file"), QByteArray(100, 'p'), 10);
                     },
                     {},
                     QStringLiteral("Got more than 64 bytes while trying to load page at URL in "
                                    "App.GetDataViaSynchronousHTTP"),
                     {},
                     64},
        // A body announced larger than the cap is refused before it is read.
        DownloadCase{"HugeAnnouncedBody",
                     [](LoopbackHttpServer& s) {
                         s.ServeStream(QStringLiteral("/file"), "<x/>", 200LL * 1024 * 1024);
                     },
                     {},
                     QStringLiteral("Got more than 65536 bytes while trying to load page at URL "
                                    "in App.GetDataViaSynchronousHTTP"),
                     {},
                     65536},
        // Accepts the connection and never answers: the time-out ends the wait.
        DownloadCase{"SilentServer",
                     [](LoopbackHttpServer& s) { s.SetSilent(true); },
                     {},
                     QStringLiteral("No data received from URL") + kPlace}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return info.param.name; });

TEST(DownloadFailures, RefusedConnectionGivesEmptyText) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/sigversion.txt").arg(port);
    ConsoleCapture console;
    EXPECT_TRUE(NetworkAccess().GetDataViaSynchronousHTTP(url).isEmpty());
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("No data received from ") + url + kPlace});
}

// Counts look-ups, and can stand for a computer whose system says it has no network.
class ObservedNetwork : public NetworkAccess {
public:
    bool networkUp = true;
    QStringList lookedUp;

protected:
    bool NetworkIsUp() override { return networkUp; }
    QString ResolveHostName(const QString& hostName) override {
        lookedUp << hostName;
        return NetworkAccess::ResolveHostName(hostName);
    }
};

TEST(HasNetworkConnection, LooksUpTheMakersHostAndAnswersByTheResult) {
    struct Case {
        QByteArray host;
        bool networkUp;
        bool expected;
        qsizetype lookUps;
    };
    for (const Case& c : {Case{"localhost", true, true, 1}, Case{kUnresolvableHost, true, false, 1},
                          // No network at all: no look-up is tried.
                          Case{"localhost", false, false, 0}}) {
        SCOPED_TRACE(c.host.toStdString() + (c.networkUp ? " up" : " down"));
        ScopedEnvironment host("PURGEWELL_MAKER_HOST", c.host);
        ObservedNetwork network;
        network.networkUp = c.networkUp;
        EXPECT_EQ(network.HasNetworkConnection(), c.expected);
        EXPECT_EQ(network.lookedUp.size(), c.lookUps);
        if (c.lookUps > 0) {
            EXPECT_EQ(network.lookedUp.constFirst(), QString::fromUtf8(c.host));
        }
    }
}

TEST(HasNetworkConnection, RealSystemCheckWithLoopbackName) {
    ScopedEnvironment host("PURGEWELL_MAKER_HOST", "localhost");
    EXPECT_TRUE(NetworkAccess().HasNetworkConnection());
}
} // namespace
