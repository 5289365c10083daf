/*
 * Builds the HTTP POST that tells a phone, through its /CGI/Execute interface, to start or stop
 * receiving a multicast RTP stream. StartExecuteObject or StopExecuteObject produce the execute
 * object, which BuildExecuteRequest places after "XML=" as the body. The credential picked by
 * EffectivePhoneCredential is encoded by BasicAuthorization for the Authorization header.
 * IsValidPhoneAddress is the check a caller can make on the host before it goes into the Host
 * header.
 */
#include "service/phones/executerequest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

#include "service/protocol/codepage.h"

namespace zentrana {

namespace {

std::string Base64(std::string_view bytes) {
    // Four output characters per three input bytes, rounded up, plus the terminating zero.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    // EVP_EncodeBlock returns the length without the terminating zero, so the string holds only
    // the encoded characters; 5 input bytes, for example, fill 8 of the 9 slots.
    const int length =
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(encoded.data()),
                       static_cast<std::size_t>(length));
}

bool IsHostCharacter(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    return letter || digit || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
}

std::string ExecuteObject(const std::string& url) {
    return "<CiscoIPPhoneExecute><ExecuteItem Priority=\"0\" URL=\"" + url +
           "\"/></CiscoIPPhoneExecute>";
}

}  // namespace

PhoneCredential EffectivePhoneCredential(const std::string& user, const std::string& password,
                                         const PhoneCredential& defaultCredential) {
    if (user.empty() || password.empty()) {
        return defaultCredential;
    }
    return {user, password};
}

std::string BasicAuthorization(const PhoneCredential& credential) {
    // The user and password are joined with ':' and then converted to Windows-1252, so a non-ASCII
    // letter goes to the phone as its single-byte form.
    return Base64(Utf8ToWin1252(credential.user + ":" + credential.password));
}

std::string StartExecuteObject(const std::string& multicastaddress, int multicastport, int volume) {
    return ExecuteObject("RTPMRx:" + multicastaddress + ":" + std::to_string(multicastport) + ":" +
                         std::to_string(volume));
}

std::string StopExecuteObject() {
    return ExecuteObject("RTPMRx:Stop");
}

bool IsValidPhoneAddress(std::string_view address) {
    return !address.empty() && std::all_of(address.begin(), address.end(), IsHostCharacter);
}

std::string BuildExecuteRequest(const std::string& host, const PhoneCredential& credential,
                                const std::string& executeObject) {
    // Content-Length is taken from this body, with "XML=" already in front, and counts bytes
    // because std::string size is bytes.
    const std::string body = "XML=" + executeObject;
    return "POST /CGI/Execute HTTP/1.1\r\n"
           "Host: " +
           host +
           "\r\n"
           "Authorization: Basic " +
           BasicAuthorization(credential) +
           "\r\n"
           "Connection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace zentrana
