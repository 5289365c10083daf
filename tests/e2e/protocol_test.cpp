// The console protocol against the running service: welcome, replies, MAIN commands, requests
// that get no reply, frame lengths out of range, and peers that are not local.
#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

using E2eProtocol = ServiceFixture;

// Sent unprompted as the first frame of every console connection, before any request; the tests
// compare it byte for byte, length prefix included.
constexpr std::string_view kWelcome =
    "<QXSERVER><QXOBJECT NAME=\"WELCOME\"></QXOBJECT><QXCOMMAND NAME=\"WELCOME\"></QXCOMMAND>"
    "<VERSION NUMBER=\"3.0\" ID=\"QXTRL\" AUTHORIZED=\"TRUE\"></VERSION></QXSERVER>";

// Reads raw bytes rather than going through the console client, so the four-byte length prefix of
// each frame is checked as well as the text.
TEST_F(E2eProtocol, WelcomeAndPingReplyAreExactFrames) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    RawConnection connection;
    EXPECT_EQ(connection.ReadFrameBytes(kWait), Framed(kWelcome));

    connection.Write(Framed(kPing));
    EXPECT_EQ(connection.ReadFrameBytes(kWait),
              Framed("<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
                     "NAME=\"PINGSERVER\"></QXCOMMAND><STATUS OSTATUS=\"0\"></STATUS>"
                     "</QXAPPSERVER>"));
}

TEST_F(E2eProtocol, GetConfigSettingsReportsTheFreshDefaultsInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // A fresh home gives these values; the attributes are compared as one string, so their order
    // is checked as much as their values.
    EXPECT_EQ(Ask(Request("MAIN", "GETCONFIGSETTINGS")),
              Reply("MAIN", "GETCONFIGSETTINGS",
                    "<REPLY OSTATUS=\"O\" REGVERSION=\"1\" AUTOSTART=\"True\" "
                    "ENABLELOGGING=\"True\" EXTENDEDLOGGING=\"True\" CONFIGLOCATION=\"0\" "
                    "ENABLESIP=\"0\" SIPSERVERIP=\"\" SIPSERVERPORT=\"5060\" SIPDELAY=\"3\" "
                    "SIPPOSTDELAY=\"1000\" SIPPACKETSIZE=\"20\" SIPDOMAIN=\"\" "
                    "AUTHENTICATIONMODE=\"0\" AUTHENTICATIONPORT=\"0\" CISCOAXLIP=\"\" "
                    "CISCOAXLPORT=\"8443\" CISCOAXLUSER=\"\" CISCOAXLPASSWORD=\"\" "
                    "SIPALLOWALLEXT=\"0\" SIPTRUSTEDPEERS=\"\" SIPMEDIATIMEOUT=\"30\"/>"));
    // The log line shows that the request reached the MAIN handler and that logging is on in a
    // fresh home.
    EXPECT_TRUE(WaitForLog("MainFunctions: Getting configuration from server"));
}

TEST_F(E2eProtocol, SetOptionsSavesTheSettingsAndSilencesTheLog) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The two values set EnableLogging and ExtendedLogging in that order: "False" is saved as 0
    // and "True" as 1.
    EXPECT_EQ(Ask(BuildRequest("MAIN", "SETOPTIONS", {"False", "True"})),
              Reply("MAIN", "SETOPTIONS", kStatusOkBody));
    const auto ini = ReadIni(Home() / "zentrana.ini");
    EXPECT_EQ(ini.at("Main/EnableLogging"), "0");
    EXPECT_EQ(ini.at("Main/ExtendedLogging"), "1");

    // Reading back through the service checks the settings it holds, not only the file it wrote.
    const std::string config = Ask(Request("MAIN", "GETCONFIGSETTINGS"));
    EXPECT_NE(config.find("ENABLELOGGING=\"False\" EXTENDEDLOGGING=\"True\""), std::string::npos)
        << config;

    // Stopping flushes the log, so lines that were written would be on disk by now.
    ASSERT_EQ(StopService(), 0);
    const std::string log = NewestLog();
    // With logging switched off, neither the handler's line nor the service's stop line may reach
    // the log.
    EXPECT_EQ(log.find("MainFunctions: Getting configuration from server"), std::string::npos);
    EXPECT_EQ(log.find("Stopping application service"), std::string::npos);
}

TEST_F(E2eProtocol, SetOptionsWithAWordThatIsNoBooleanIsRefusedAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The file is compared as a whole, so a change to any key fails the test, not only to the two
    // this command sets.
    const std::string iniBefore = ReadWholeFile(Home() / "zentrana.ini");
    const std::string reply = Ask(BuildRequest("MAIN", "SETOPTIONS", {"maybe", "True"}));
    // Only the prefix is fixed: the code just has to be negative, and the message is not checked.
    EXPECT_TRUE(reply.starts_with(
        "<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND NAME=\"SETOPTIONS\">"
        "</QXCOMMAND><STATUS OSTATUS=\"E\" CODE=\"-"))
        << reply;
    EXPECT_EQ(ReadWholeFile(Home() / "zentrana.ini"), iniBefore);
    // Logging stays on, so the refused value was not applied in memory either.
    EXPECT_NE(Ask(Request("MAIN", "GETCONFIGSETTINGS")).find("ENABLELOGGING=\"True\""),
              std::string::npos);
}

TEST_F(E2eProtocol, RequestsForNoKnownHandlerGetTheSuccessStatus) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {Request("NOSUCHOBJECT", "PINGSERVER"), Reply("NOSUCHOBJECT", "PINGSERVER", kStatusOkBody)},
        {Request("MAIN", "NOSUCHCOMMAND"), Reply("MAIN", "NOSUCHCOMMAND", kStatusOkBody)},
        // Object names are matched case and all: lower-case "main" is no MAIN request.
        {Request("main", "GETCONFIGSETTINGS"), Reply("main", "GETCONFIGSETTINGS", kStatusOkBody)},
        // Names are echoed escaped, so that the reply stays well-formed.
        {Request("MAIN", "A&quot;B&lt;C&amp;"), Reply("MAIN", "A&quot;B&lt;C&amp;", kStatusOkBody)},
        // The name of the object element is not read.
        {"<QXAPPCLIENT><QXOBJECTCOUNT NAME=\"MAIN\"></QXOBJECTCOUNT><QXCOMMAND "
         "NAME=\"PINGSERVER\"></QXCOMMAND></QXAPPCLIENT>",
         kPingReply},
    };
    // All cases share one console connection, so each reply also shows that the previous request
    // left it usable.
    for (const auto& c : cases) {
        Console().Send(c.request);
        EXPECT_EQ(Console().Receive(kWait), c.reply) << c.request;
    }
}

TEST_F(E2eProtocol, FramesThatAreNoRequestGetNoReplyAndTheConnectionGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::string malformed = "<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\">";
    const std::string otherRoot =
        "<QXOTHERROOT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
        "NAME=\"PINGSERVER\"></QXCOMMAND></QXOTHERROOT>";
    // The empty string is sent as a frame whose length is zero.
    for (const std::string& frame : {malformed, otherRoot, std::string()}) {
        Console().Send(frame);
        Console().Send(kPing);
        // Replies come in order, so a reply to the bad frame would arrive first.
        EXPECT_EQ(Console().Receive(kWait), kPingReply) << "after '" << frame << "'";
    }
    // Only the malformed frame is logged: the quoted frame is followed by " : " and the parser's
    // message.
    EXPECT_TRUE(WaitForLog("Error parsing XML from client: " + malformed + " : "));

    ASSERT_EQ(StopService(), 0);
    EXPECT_EQ(NewestLog().find("QXOTHERROOT"), std::string::npos)
        << "a frame with another root is dropped without a log line";
}

// A request that is XML but lacks what its command reads is answered with an error, so that no
// console waits for its time-out.
TEST_F(E2eProtocol, RequestsThatLackAnElementGetAnErrorReply) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The root has a single child, which trips the node-count check quoted in the log line awaited
    // below.
    const std::string singleChild =
        "<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT></QXAPPCLIENT>";
    // The object and command expected in the reply's echo; they are empty where the request names
    // none.
    const struct {
        std::string request;
        std::string object;
        std::string command;
    } cases[] = {
        {singleChild, "MAIN", ""},
        {"<QXAPPCLIENT></QXAPPCLIENT>", "", ""},
        {Request("MAIN", "SETOPTIONS"), "MAIN", "SETOPTIONS"},
        {Request("DEVICEMANAGER", "ADDCISCOPHONE"), "DEVICEMANAGER", "ADDCISCOPHONE"},
        {Request("DEVICEMANAGER", "EDITCISCOCM"), "DEVICEMANAGER", "EDITCISCOCM"},
        {Request("ZONEMANAGER", "ADDZONE"), "ZONEMANAGER", "ADDZONE"},
    };
    for (const auto& c : cases) {
        Console().Send(c.request);
        const auto reply = Console().Receive(kWait);
        // A missing reply stops the loop, since the next line dereferences it.
        ASSERT_TRUE(reply) << c.request;
        EXPECT_TRUE(reply->starts_with("<QXAPPSERVER><QXOBJECT NAME=\"" + c.object +
                                       "\"></QXOBJECT><QXCOMMAND NAME=\"" + c.command +
                                       "\"></QXCOMMAND><STATUS OSTATUS=\"E\" CODE=\"-"))
            << *reply;
    }
    // After all the error replies the same connection still answers a ping.
    EXPECT_EQ(Ask(kPing), kPingReply);
    EXPECT_TRUE(
        WaitForLog("Unexpected XML response from server. Node count less than 2." + singleChild));
}

// The masking of a request quoted in the log once recursed per character and crashed the
// service on a frame of a few kilobytes.
TEST_F(E2eProtocol, AHugeUnreadableFrameIsLoggedCutAndTheServiceGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // One "<" and 10000 letters make 10001 characters; the awaited "8001 more characters left out"
    // means the first 2000 are quoted and the rest cut.
    const std::string frame = "<" + std::string(10000, 'a');
    Console().Send(frame);
    Console().Send(kPing);
    // The ping sent after the huge frame is the first reply, so the unreadable frame got no reply
    // of its own.
    EXPECT_EQ(Console().Receive(kWait), kPingReply);
    EXPECT_TRUE(WaitForLog("[8001 more characters left out]"));
    EXPECT_TRUE(Service().Running());
}

TEST_F(E2eProtocol, NoValueOfARequestReachesTheLog) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The control program sends a call manager edit whose identifier is no number, with LeakMe as
    // its last value.
    const CtlResult refused = RunCtl(
        {"DEVICEMANAGER", "EDITCISCOCM", "notanumber", "127.0.0.9", "8443", "cmuser", "LeakMe"});
    EXPECT_NE(refused.status, 3) << "the request must be answered";
    // A handler's error is logged with the request, and names no value either.
    EXPECT_NE(Ask(BuildRequest("MAIN", "SETOPTIONS", {"LeakMe", "True"})).find("OSTATUS=\"E\""),
              std::string::npos);
    // A request that cannot even be read is quoted in the log too.
    Console().Send("<QXAPPCLIENT><PARAMETERS P1=\"LeakMe\" CISCOAXLPASSWORD=\"LeakMe\">");
    EXPECT_EQ(Ask(kPing), kPingReply);
    ASSERT_EQ(StopService(), 0);
    const std::string log = NewestLog();
    // Every attribute value is replaced by eight asterisks whatever its length: the six-letter
    // LeakMe becomes "********".
    EXPECT_NE(log.find("<QXAPPCLIENT><PARAMETERS P1=\"********\" CISCOAXLPASSWORD=\"********\">"),
              std::string::npos)
        << "the unreadable request is quoted, masked";
    // No value from any of the three requests may appear anywhere in the log: not from the control
    // program's request, the handler error or the unreadable frame.
    EXPECT_EQ(log.find("LeakMe"), std::string::npos) << log;
}

TEST_F(E2eProtocol, FrameLengthOutOfRangeClosesTheConnection) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const struct {
        std::string prefix;
        std::string length;
    } cases[] = {
        {std::string("\x01\x10\x00\x00", 4), "17825792"},  // 17 MiB, payload never sent
        {std::string("\xFF\xFF\xFF\xFF", 4), "-1"},
    };
    for (const auto& c : cases) {
        RawConnection connection;
        // The welcome is read first, so anything received after the prefix could only be the
        // service's answer to it.
        ASSERT_EQ(connection.ReadFrameBytes(kWait), Framed(kWelcome));
        // Only the four length bytes are written; the service has to judge the length and close
        // without waiting for a payload.
        connection.Write(c.prefix);
        std::string received;
        EXPECT_TRUE(connection.ClosedByPeer(kWait, &received)) << c.length;
        EXPECT_EQ(received, "");
        // Four bytes all set, read as a signed 32-bit number, give -1, which is how the log
        // reports that length.
        EXPECT_TRUE(WaitForLog("Closing connection from 127.0.0.1: frame length " + c.length +
                               " is out of range"));
    }
    // Closing those connections leaves the fixture's own console working.
    EXPECT_EQ(Ask(kPing), kPingReply);
}

TEST_F(E2eProtocol, PeerThatIsNotLocalGetsNoWelcomeAndIsDisconnected) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    RawConnection stranger("127.0.0.2");
    std::string received;
    EXPECT_TRUE(stranger.ClosedByPeer(kWait, &received));
    // Not even the welcome frame is sent before the service closes.
    EXPECT_EQ(received, "");
    EXPECT_TRUE(
        WaitForLog("Unauthorized client.  Client is not on local machine. Client is at 127.0.0.2. "
                   "Disconnecting client"));
    EXPECT_EQ(Ask(kPing), kPingReply);
}

TEST_F(E2eProtocol, AConsoleInTheMiddleOfAFrameDoesNotHoldUpAnother) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    RawConnection slow;
    ASSERT_EQ(slow.ReadFrameBytes(kWait), Framed(kWelcome));
    // Ten bytes are the four-byte length and the first six bytes of the payload, leaving the
    // service mid-frame on this connection.
    slow.Write(Framed(kPing).substr(0, 10));

    // The other console is answered while the slow one still owes the rest of its frame.
    EXPECT_EQ(Ask(kPing), kPingReply);

    slow.Write(Framed(kPing).substr(10));
    // Sending the rest completes the frame, and the slow console then gets its own reply.
    EXPECT_EQ(slow.ReadFrameBytes(kWait), Framed(kPingReply));
}

// A console addresses a phone by its name, so a name must come back byte for byte, also with
// the five bytes that Windows-1252 leaves undefined.
TEST_F(E2eProtocol, EveryWindows1252ByteOfANameComesBackAsSent) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::string name = "Hall \x81\x8D\x8F\x90\x9D \xE9\x80";  // on the wire, one byte each
    RawConnection connection;
    ASSERT_TRUE(connection.ReadFrameBytes(kWait));
    // The request is written by hand with the raw name bytes, and the raw reply frame is returned,
    // or an empty string if none came in time.
    const auto ask = [&](const std::string& command, const std::string& parameters) {
        connection.Write(Framed(
            "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT>"
            "<QXCOMMAND NAME=\"" +
            command + "\"></QXCOMMAND><PARAMETERS " + parameters + "></PARAMETERS></QXAPPCLIENT>"));
        return connection.ReadFrameBytes(kWait).value_or("");
    };
    EXPECT_NE(ask("ADDCISCOPHONE",
                  "P1=\"" + name + "\" P2=\"2001\" P3=\"127.0.0.21\" P4=\"\" P5=\"\" P6=\"-1\"")
                  .find("<STATUS OSTATUS=\"0\">"),
              std::string::npos);
    // The listing must carry the name with the same bytes.
    EXPECT_NE(ask("LISTCISCOPHONES", "").find("NAME=\"" + name + "\""), std::string::npos);
    // Looking the phone up by the name as sent finds its address.
    EXPECT_NE(ask("GETCISCOPHONE", "P1=\"" + name + "\"").find("PHONEIP=\"127.0.0.21\""),
              std::string::npos)
        << "the name read back addresses the phone";
}

}  // namespace
}  // namespace zentrana::test
