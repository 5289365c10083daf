#pragma once

#include <string>
#include <string_view>

namespace zentrana {

// The HTTP request that commands one Cisco phone through its Execute interface.

inline constexpr int kPhoneExecutePort = 80;

// A user name and password for the phone's basic authentication.
struct PhoneCredential {
    std::string user;
    std::string password;
};

// The phone's own credential, or the default phone credential for both user and password when
// either is empty: a phone never gets half of its own credential.
PhoneCredential EffectivePhoneCredential(const std::string& user, const std::string& password,
                                         const PhoneCredential& defaultCredential);

// Base64 of "user:password" in Windows-1252, as basic authentication carries it.
std::string BasicAuthorization(const PhoneCredential& credential);

// <CiscoIPPhoneExecute> object that makes the phone play the multicast stream at the volume.
std::string StartExecuteObject(const std::string& multicastaddress, int multicastport, int volume);
// The object that makes the phone stop playing.
std::string StopExecuteObject();

// True when the address can stand in a Host header as it is: letters, digits and ".-:[]_"
// only, so no text of a stored address can add a header line or change the request target.
bool IsValidPhoneAddress(std::string_view address);

// The whole request to the phone at host: headers, empty line and the body "XML=" followed by
// the object as it is (phones expect it unencoded although the content type says otherwise).
std::string BuildExecuteRequest(const std::string& host, const PhoneCredential& credential,
                                const std::string& executeObject);

}  // namespace zentrana
