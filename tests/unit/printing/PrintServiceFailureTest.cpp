// A print service that is missing, gone or silent, made by the test itself:
// no scheduler is needed.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

// A Unix socket that is bound and listening but never accepted from: the
// connection succeeds and every request waits for an answer forever.
class TSilentSocket {
public:
    explicit TSilentSocket(const std::string& path, bool keepListening) : path_(path) {
        fd_ = socket(AF_LOCAL, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_LOCAL;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0;
        if (!keepListening) {
            // The file stays behind with nobody listening: a stale socket.
            close(fd_);
            fd_ = -1;
        }
    }
    ~TSilentSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Bound() const { return bound_; }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

std::string PrintError(TPrinter& printer) {
    const std::exception_ptr ending = PrintEnding(printer, [] { return SyntheticFormImage(64, 48); });
    if (!ending) {
        return "printed";
    }
    try {
        std::rethrow_exception(ending);
    } catch (const EOSError& error) {
        return "EOSError: " + error.Message();
    } catch (const Exception& error) {
        return "other: " + error.Message();
    }
    return "printed";
}

class PrintServiceFailureTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    std::string SocketPath(const char* name) { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(PrintServiceFailureTest, NoSchedulerGivesTheSystemErrorOfTheConnect) {
    struct TCase {
        const char* name;
        bool createStale;
        const char* expected;
    };
    const TCase cases[] = {
        {"missing.sock", false, "EOSError: System Error.  Code: 2.\nNo such file or directory"},
        {"stale.sock", true, "EOSError: System Error.  Code: 111.\nConnection refused"},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TSilentSocket> stale;
        if (c.createStale) {
            stale = std::make_unique<TSilentSocket>(SocketPath(c.name), false);
            ASSERT_TRUE(stale->Bound());
        }
        TPrinter printer(SocketPath(c.name));
        EXPECT_EQ(PrintError(printer), c.expected) << c.name;
        EXPECT_FALSE(printer.Printing());
        // Nothing was chosen, so the next request asks again and fails the same way.
        EXPECT_EQ(PrintError(printer), c.expected) << c.name;
        EXPECT_TRUE(printer.PrinterName().empty());
    }
}

TEST_F(PrintServiceFailureTest, SilentSchedulerTimesOutInsteadOfHanging) {
    TSilentSocket silent(SocketPath("silent.sock"), true);
    ASSERT_TRUE(silent.Bound());
    TPrinter printer(SocketPath("silent.sock"));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PrintError(printer), "EOSError: System Error.  Code: 110.\nConnection timed out");
    const auto waited = std::chrono::steady_clock::now() - start;
    // The bound is the behaviour asked for (seconds, not the minutes a blocking
    // listing would take), not a speed measurement.
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_FALSE(printer.Printing());
}

// A TCP port on loopback that is free (refused) or that listens without
// ever answering (silent).
int LoopbackPort(int family, bool listening, int* keep) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *v4;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || (listening && listen(fd, 8) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    const int port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (listening) {
        *keep = fd;
    } else {
        close(fd);  // bound a moment ago, so nothing else listens there now
    }
    return port;
}

// A print service named by host: one that does not exist, a port where no
// scheduler answers, and an IPv6 address in brackets as lpstat takes it
// (there a listener that never answers: the bound, not "no route").
TEST_F(PrintServiceFailureTest, ServiceByHostThatCannotBeReachedSaysWhy) {
    int silent = -1;
    const int refusedPort = LoopbackPort(AF_INET, false, nullptr);
    const int silentPort = LoopbackPort(AF_INET6, true, &silent);
    if (!refusedPort || !silentPort) {
        GTEST_SKIP() << "no loopback ports here";
    }
    struct TCase {
        std::string server;
        const char* expected;
    };
    const TCase cases[] = {
        {"kovra-no-such-host.invalid", "EOSError: System Error.  Code: 113.\nNo route to host"},
        {"127.0.0.1:" + std::to_string(refusedPort),
         "EOSError: System Error.  Code: 111.\nConnection refused"},
        {"[::1]:" + std::to_string(silentPort), "EOSError: System Error.  Code: 110.\nConnection timed out"},
    };
    for (const TCase& c : cases) {
        TPrinter printer(c.server);
        EXPECT_EQ(PrintError(printer), c.expected) << c.server;
        EXPECT_FALSE(printer.Printing());
    }
    close(silent);
}

}  // namespace
