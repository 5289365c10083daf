/*
 * Copies the fields each component starts with out of Settings. The authentication options and the
 * page settings share one default phone credential, built from the Cisco phone user and password.
 */
#include "service/commands/componentsettings.h"

namespace zentrana {

namespace {

PhoneCredential DefaultPhoneCredential(const Settings& settings) {
    return {settings.ciscoPhoneUser, settings.ciscoPhonePassword};
}

}  // namespace

AuthenticationOptions AuthenticationOptionsOf(const Settings& settings) {
    return {settings.authenticationMode, settings.authenticationPort,
            DefaultPhoneCredential(settings)};
}

AXLTlsOptions AXLTlsOptionsOf(const Settings& settings) {
    return {settings.ciscoAxlVerifyCert, settings.ciscoAxlCaFile};
}

PageSettings PageSettingsOf(const Settings& settings) {
    return {DefaultPhoneCredential(settings), settings.sipPacketSize, settings.sipPostDelay};
}

}  // namespace zentrana
