#pragma once

#include "service/axl/discoveryholder.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/commands/testpages.h"
#include "service/phones/authserver.h"
#include "tests/commands/fakesipextensions.h"

namespace zentrana::test {

// What the DEVICEMANAGER object reaches, owned by a test as the service owns it: declared before
// the object, so that it outlives it.
struct ServiceParts {
    DiscoveryHolder discovery;
    AuthenticationService authentication;
    TestPages testPages;
    FakeSipExtensions sip;

    DeviceManagerParts Parts() { return {discovery, authentication, testPages, sip}; }
};

}  // namespace zentrana::test
