/*
 * Checks the text that asks a phone to start or stop a multicast stream: the execute object, the
 * HTTP POST that carries it, the Basic credential in its header, and the address check that guards
 * the Host header. The start test feeds StartExecuteObject's output straight into
 * BuildExecuteRequest, as a caller would.
 */
#include "service/phones/executerequest.h"

#include <gtest/gtest.h>

namespace zentrana {
namespace {

const std::string kStartObject =
    "<CiscoIPPhoneExecute><ExecuteItem Priority=\"0\" "
    "URL=\"RTPMRx:239.1.1.1:20480:50\"/></CiscoIPPhoneExecute>";
const std::string kStopObject =
    "<CiscoIPPhoneExecute><ExecuteItem Priority=\"0\" URL=\"RTPMRx:Stop\"/></CiscoIPPhoneExecute>";

// Gives every test the same default credential to hand to EffectivePhoneCredential.
class ExecuteRequest : public ::testing::Test {
  protected:
    const PhoneCredential defaultCredential{"wexlortu", "wexlortu"};
};

TEST_F(ExecuteRequest, StartCommandIsTheWholeRequestByteForByte) {
    EXPECT_EQ(StartExecuteObject("239.1.1.1", 20480, 50), kStartObject);
    // The body is "XML=" followed by the object unchanged, so Content-Length is 4 + 102 = 106; the
    // Host header holds the address exactly as given.
    EXPECT_EQ(BuildExecuteRequest("10.0.0.7", {"alice", "s3cret"}, kStartObject),
              "POST /CGI/Execute HTTP/1.1\r\n"
              "Host: 10.0.0.7\r\n"
              "Authorization: Basic YWxpY2U6czNjcmV0\r\n"
              "Connection: close\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 106\r\n"
              "\r\n"
              "XML=" +
                  kStartObject);
}

TEST_F(ExecuteRequest, StopCommandCarriesNoStreamOrVolume) {
    EXPECT_EQ(StopExecuteObject(), kStopObject);
    const std::string request = BuildExecuteRequest("phone.example", {"u", "p"}, kStopObject);
    // The stop object is 88 bytes long, so 4 + 88 gives the 92 expected.
    EXPECT_TRUE(request.ends_with("\r\nContent-Length: 92\r\n\r\nXML=" + kStopObject));
}

TEST_F(ExecuteRequest, EmptyUserOrPasswordMeansTheDefaultCredentialForBoth) {
    // A blank user does not keep the stored password, and a blank password does not keep the user:
    // either blank swaps in the whole default pair.
    const struct {
        std::string user;
        std::string password;
        std::string expectedUser;
        std::string expectedPassword;
    } cases[] = {
        {"alice", "s3cret", "alice", "s3cret"},
        {"", "stored-password", "wexlortu", "wexlortu"},
        {"alice", "", "wexlortu", "wexlortu"},
        {"", "", "wexlortu", "wexlortu"},
    };
    for (const auto& c : cases) {
        const auto credential = EffectivePhoneCredential(c.user, c.password, defaultCredential);
        EXPECT_EQ(credential.user, c.expectedUser) << c.user << "/" << c.password;
        EXPECT_EQ(credential.password, c.expectedPassword) << c.user << "/" << c.password;
    }
    // "wexlortu:wexlortu"
    EXPECT_EQ(BasicAuthorization(EffectivePhoneCredential("", "x", defaultCredential)),
              "d2V4bG9ydHU6d2V4bG9ydHU=");
}

TEST_F(ExecuteRequest, DefaultCredentialIsTheOneGiven) {
    const auto credential = EffectivePhoneCredential("", "", {"pager", "Sp3aker!"});
    EXPECT_EQ(credential.user, "pager");
    EXPECT_EQ(credential.password, "Sp3aker!");
    // "pager:Sp3aker!"
    EXPECT_EQ(BasicAuthorization(credential), "cGPbELI0Y6SiVUmvyaN=");
}

// The UTF-8 input is converted before Base64; the six resulting bytes make eight Base64 characters
// with no padding.
TEST_F(ExecuteRequest, CredentialIsEncodedInWindows1252) {
    // "José:€" is 4A 6F 73 E9 3A 80 in Windows-1252.
    EXPECT_EQ(BasicAuthorization({"Jos\xC3\xA9", "\xE2\x82\xAC"}), "Sm9z6TqA");
}

TEST_F(ExecuteRequest, OnlyAddressesThatCanStandInAHostHeaderAreValid) {
    // The valid cases use only letters, digits and the characters . - _ : [ ], covering both
    // bracketed and bare IPv6.
    for (const char* valid : {"10.1.2.3", "phone-12.example_net", "[fe80::1]", "::1", "SEP00AB"}) {
        EXPECT_TRUE(IsValidPhoneAddress(valid)) << valid;
    }
    // Each invalid case is either empty or holds something else: a line break, a tab, a space, a
    // slash, an at sign, a question mark or a non-ASCII byte.
    for (const char* invalid :
         {"", "10.1.2.3\r\nX-Injected: 1", "10.1.2.3\n", "phone 1", "10.1.2.3/admin",
          "user@10.1.2.3", "10.1.2.3?x", "t\xC3\xA9l\xC3\xA9phone", "10.1.2.3\t"}) {
        EXPECT_FALSE(IsValidPhoneAddress(invalid)) << invalid;
    }
}

}  // namespace
}  // namespace zentrana
