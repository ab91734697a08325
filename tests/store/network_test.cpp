/*
 * Tests NetworkAccess. GetDataViaSynchronousHTTP is run against a loopback server that gives a
 * binary body, an error page, an error status, an empty body, a cut-short body or no answer at
 * all; each run checks the bytes returned, the console line, the single requested path and the
 * user agent. Another test uses a refused connection. HasNetworkConnection is tested through a
 * subclass that fakes NetworkIsUp and records each host name it looks up, and once more with the
 * real system check.
 */
#include "../support/LoopbackHttpServer.h"
#include "BuildConfig.h"
#include "StoreTestSupport.h"
#include "app/NetworkAccess.h"
#include "platform/Console.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// Ends every "No data received" line, after the requested URL.
const QString kPlace = QStringLiteral(" by App.GetDataViaSynchronousHTTP");

struct DownloadCase {
    const char* name;
    void (*prepare)(LoopbackHttpServer& server);
    QByteArray expectedBody;
    // The console line, with URL standing for the requested URL; empty: no line.
    QString expectedLine;
};

// Test listings name a case by its name, not by the bytes of the structure.
void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr char kBinaryBytes[] = "\x00\x01\r\n\xff\xfe signature\x00\x80";
// Subtracting one drops only the terminating null, so the embedded null bytes stay part of the
// body.
const QByteArray kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);
const QByteArray kErrorPage("<html><body><h1>404 Not Found</h1></body></html>\n");

class Download : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Download, GivesTheBodyByteForByteOrEmptyWithItsConsoleLine) {
    const DownloadCase& c = GetParam();
    LoopbackHttpServer server;
    c.prepare(server);
    NetworkAccess network;
    // Only the silent server waits for the time-out; the others must never come near it.
    network.SetTimeoutMilliseconds(server.IsSilent() ? 300 : 20000);
    // The only path any case asks for; just BinaryBody, EmptyBody, ServerErrorWithBody and
    // CutShort serve it explicitly.
    const QString url = server.Url() + QStringLiteral("/file");

    ConsoleCapture console;
    const QByteArray body = network.GetDataViaSynchronousHTTP(url);

    EXPECT_EQ(body, c.expectedBody);
    QStringList expectedLines;
    if (!c.expectedLine.isEmpty()) {
        // The placeholder word URL is replaced by the full requested URL, so the expected line
        // names the very address that was fetched.
        expectedLines << QString(c.expectedLine).replace(QStringLiteral("URL"), url);
    }
    EXPECT_EQ(console.Lines(), expectedLines);
    // Exactly one request, and it must be /file; the user agent of that one request is checked
    // next.
    ASSERT_EQ(server.requestedPaths, QStringList{QStringLiteral("/file")});
    // The user agent is a fixed prefix followed by the build's short version.
    EXPECT_EQ(server.userAgents.value(0), QByteArray("Purgewell/") + PURGEWELL_VERSION_SHORT);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Download,
    ::testing::Values(
        DownloadCase{"BinaryBody",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), kBinary); },
                     kBinary, QString()},
        // The status is not examined: a server's error page is what the URL answered.
        DownloadCase{"ErrorPage", [](LoopbackHttpServer&) {}, kErrorPage, QString()},
        DownloadCase{"ServerErrorWithBody",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), "busy", 503); },
                     "busy", QString()},
        DownloadCase{"EmptyBody",
                     [](LoopbackHttpServer& s) { s.Serve(QStringLiteral("/file"), {}); },
                     {},
                     QStringLiteral("No data received from URL") + kPlace},
        DownloadCase{"CutShort",
                     [](LoopbackHttpServer& s) {
                         // The connection ends before the whole body arrives, and the partial
                         // bytes are not returned: the result is empty, and an error line is
                         // written.
                         s.ServeCutShort(QStringLiteral("/file"), "<signatures", 4000);
                     },
                     {},
                     QStringLiteral("Got error (2) while trying to load page at URL in "
                                    "App.GetDataViaSynchronousHTTP")},
        // Accepts the connection and never answers: the time-out ends the wait.
        DownloadCase{"SilentServer",
                     [](LoopbackHttpServer& s) { s.SetSilent(true); },
                     {},
                     QStringLiteral("No data received from URL") + kPlace}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return info.param.name; });

// Listening on port 0 gives a free port; when the probe closes at the end of the block, nothing
// listens there, so the connection is refused.
TEST(DownloadFailures, RefusedConnectionGivesEmptyText) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/sigversion.txt").arg(port);
    ConsoleCapture console;
    // A refused connection gives an empty body and the same "No data received" line as an empty
    // answer.
    EXPECT_TRUE(NetworkAccess().GetDataViaSynchronousHTTP(url).isEmpty());
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("No data received from ") + url + kPlace});
}

// Counts look-ups, and can stand for a computer whose system says it has no network.
class ObservedNetwork : public NetworkAccess {
public:
    // Stands in for the system's own report of whether a network exists.
    bool networkUp = true;
    QStringList lookedUp;

protected:
    bool NetworkIsUp() override { return networkUp; }
    QString ResolveHostName(const QString& hostName) override {
        // Records the name and then does the real look-up, so the results are genuine.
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
    // Cases: a name that resolves gives true after one look-up; the unresolvable name gives false
    // after one look-up; and with no network, the answer is false without any look-up.
    for (const Case& c : {Case{"localhost", true, true, 1}, Case{kUnresolvableHost, true, false, 1},
                          // No network at all: no look-up is tried.
                          Case{"localhost", false, false, 0}}) {
        // Labels any failure with the host and the network state of that iteration.
        SCOPED_TRACE(c.host.toStdString() + (c.networkUp ? " up" : " down"));
        // Set inside the loop, so each case's host is put back before the next case begins.
        ScopedEnvironment host("PURGEWELL_MAKER_HOST", c.host);
        ObservedNetwork network;
        network.networkUp = c.networkUp;
        EXPECT_EQ(network.HasNetworkConnection(), c.expected);
        EXPECT_EQ(network.lookedUp.size(), c.lookUps);
        if (c.lookUps > 0) {
            // The name looked up must be exactly the value of the environment variable.
            EXPECT_EQ(network.lookedUp.constFirst(), QString::fromUtf8(c.host));
        }
    }
}

TEST(HasNetworkConnection, RealSystemCheckWithLoopbackName) {
    ScopedEnvironment host("PURGEWELL_MAKER_HOST", "localhost");
    // Uses the real system check, so it passes only where the machine reports some network and
    // localhost resolves.
    EXPECT_TRUE(NetworkAccess().HasNetworkConnection());
}
} // namespace
