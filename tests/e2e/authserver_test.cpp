// The phones' authentication URL served by the running service.
#include <httplib.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <vector>

#include "tests/e2e/servicefixture.h"
#include "tests/support/descriptorlimit.h"

namespace zentrana::test {
namespace {

const std::string kStartLine = "Starting authentication server on port: 8104";

// Status and body of one request to the authentication port; -1 and "" when it failed.
std::pair<int, std::string> SendToAuthServer(const std::string& method, const std::string& path,
                                             const std::string& form) {
    // The five-second connection and read timeouts keep a server that never answers from hanging
    // the test; any method other than POST is sent as a GET and form is ignored.
    httplib::Client client("127.0.0.1", kAuthenticationPort);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto result = method == "POST"
                            ? client.Post(path, form, "application/x-www-form-urlencoded")
                            : client.Get(path);
    // A failed transport returns -1 and "", so ExpectAnswers reports a status mismatch instead of
    // dereferencing an empty result.
    if (!result) {
        return {-1, ""};
    }
    return {result->status, result->body};
}

class E2eAuthServer : public ServiceFixture {
  protected:
    // Requests go out only once both the start line has been logged and the port accepts
    // connections.
    void StartWithAuthServer() {
        ASSERT_NO_FATAL_FAILURE(StartService());
        ASSERT_TRUE(WaitForLog(kStartLine));
        ASSERT_TRUE(WaitForPortState(kAuthenticationPort, true, kWait));
    }

    // values is pasted into the SQL as it is, so callers pass all five columns already quoted and
    // in the listed order.
    void StorePhone(const std::string& values) {
        ExecSql(
            "INSERT INTO ciscophone (ciscophoneid, phonename, phoneip, phoneuser, phonepassword) "
            "VALUES (" +
            values + ")");
    }
};

struct AuthCase {
    const char* name;
    const char* method;
    const char* path;
    const char* form;
    const char* answer;
};

// Every case expects HTTP 200; a refusal shows only in the body, UN-AUTHORIZED.
void ExpectAnswers(const std::vector<AuthCase>& cases) {
    for (const AuthCase& c : cases) {
        const auto [status, body] = SendToAuthServer(c.method, c.path, c.form);
        EXPECT_EQ(status, 200) << c.name;
        EXPECT_EQ(body, c.answer) << c.name;
    }
}

TEST_F(E2eAuthServer, AuthorizesTheDefaultPhoneCredentialOnly) {
    ASSERT_NO_FATAL_FAILURE(StartWithAuthServer());
    // The credential is read from the query string or from a urlencoded POST body, at any path
    // including "/"; a wrong or empty password and a missing credential are refused.
    const std::vector<AuthCase> cases = {
        {"query string", "GET",
         "/authenticate.asp?UserID=wexlortu&Password=wexlortu&devicename=SEP001122334455", "",
         "AUTHORIZED"},
        {"form body", "POST", "/authenticate.asp", "UserID=wexlortu&Password=wexlortu",
         "AUTHORIZED"},
        {"wrong password", "GET", "/authenticate.asp?UserID=wexlortu&Password=wrongpw-query", "",
         "UN-AUTHORIZED"},
        {"wrong password in the body", "POST", "/", "UserID=wexlortu&Password=wrongpw-form",
         "UN-AUTHORIZED"},
        {"no credential", "GET", "/", "", "UN-AUTHORIZED"},
        {"empty password", "GET", "/authenticate.asp?UserID=wexlortu&Password=", "",
         "UN-AUTHORIZED"},
    };
    ExpectAnswers(cases);

    // The log is read after the stop, so every line has been written; each wrong password carries
    // the marker wrongpw, so one search proves that no sent password was logged.
    ASSERT_EQ(StopService(), 0);
    const std::string log = NewestLog();
    EXPECT_NE(log.find("Refused authentication request from 127.0.0.1"), std::string::npos);
    EXPECT_EQ(log.find("wrongpw"), std::string::npos) << "a password reached the log";
}

TEST_F(E2eAuthServer, AuthorizesTheCredentialOfAStoredPhone) {
    ASSERT_NO_FATAL_FAILURE(StartWithAuthServer());
    ASSERT_NO_FATAL_FAILURE(StorePhone("0, 'p', '127.0.1.1', 'alice', 's3cret'"));
    ASSERT_NO_FATAL_FAILURE(StorePhone("1, 'q', '127.0.1.2', 'bob', ''"));
    // Once a user is stored, the default password no longer authorizes it, and an empty stored
    // password does not match an empty one that is sent.
    const std::vector<AuthCase> cases = {
        {"stored credential", "GET", "/authenticate.asp?UserID=alice&Password=s3cret", "",
         "AUTHORIZED"},
        {"stored credential in the body", "POST", "/", "UserID=alice&Password=s3cret",
         "AUTHORIZED"},
        {"stored user, wrong password", "GET", "/?UserID=alice&Password=s3cre", "",
         "UN-AUTHORIZED"},
        {"stored user, default password", "GET", "/?UserID=alice&Password=wexlortu", "",
         "UN-AUTHORIZED"},
        {"stored phone without a password", "GET", "/?UserID=bob&Password=", "", "UN-AUTHORIZED"},
    };
    ExpectAnswers(cases);

    ASSERT_EQ(StopService(), 0);
    const std::string log = NewestLog();
    EXPECT_NE(log.find("Refused authentication request from 127.0.0.1 for user \"alice\""),
              std::string::npos)
        << log;
    // s3cre is a prefix of both the stored password and the wrong one, so this single search
    // covers both.
    EXPECT_EQ(log.find("s3cre"), std::string::npos) << "a password reached the log";
}

TEST_F(E2eAuthServer, AnswersAPhoneWhileManyIdleConnectionsAreOpen) {
    // 500 idle sockets, and the check below keeps 100 descriptors spare for the test's other files
    // and connections.
    constexpr std::size_t kIdle = 500;
    RaiseDescriptorLimit();
    if (DescriptorLimit() < kIdle + 100) {
        GTEST_SKIP() << "too few descriptors for " << kIdle << " connections";
    }
    ASSERT_NO_FATAL_FAILURE(StartWithAuthServer());
    asio::io_context context;
    std::vector<asio::ip::tcp::socket> idle;
    idle.reserve(kIdle);
    const asio::ip::tcp::endpoint server(asio::ip::make_address_v4("127.0.0.1"),
                                         kAuthenticationPort);
    for (std::size_t i = 0; i < kIdle; ++i) {
        // The sockets connect but send nothing, and they stay open while the phone's request is
        // answered, because the vector lives until the end of the test.
        idle.emplace_back(context).connect(server);
    }
    ExpectAnswers({{"query string", "GET", "/authenticate.asp?UserID=wexlortu&Password=wexlortu",
                    "", "AUTHORIZED"}});
    ASSERT_EQ(StopService(), 0);
}

TEST_F(E2eAuthServer, AuthenticationModeOneStartsNoServer) {
    // The setting is written before the start so that the service reads it at start-up;
    // GETCONFIGSETTINGS then shows that the value took effect.
    WriteWholeFile(Home() / "zentrana.ini", "[Main]\nAuthenticationMode=1\n");
    ASSERT_NO_FATAL_FAILURE(StartService());
    EXPECT_NE(Ask(Request("MAIN", "GETCONFIGSETTINGS")).find("AUTHENTICATIONMODE=\"1\""),
              std::string::npos);
    // The port staying closed for the whole of kAbsenceWait is the evidence that no authentication
    // server is listening.
    EXPECT_FALSE(WaitForPortState(kAuthenticationPort, true, kAbsenceWait));

    // The start-up has long finished once the stop lines are written.
    ASSERT_EQ(StopService(), 0);
    const std::string log = NewestLog();
    EXPECT_NE(log.find("Freeing DeviceManager objects"), std::string::npos);
    EXPECT_EQ(log.find("Starting authentication server"), std::string::npos);
}

}  // namespace
}  // namespace zentrana::test
