#pragma once

#include "service/axl/ciscoaxlthread.h"
#include "service/host/settings.h"
#include "service/phones/authserver.h"
#include "service/phones/ciscosendthread.h"

namespace zentrana {

// The part of the settings that each component is started with.

AuthenticationOptions AuthenticationOptionsOf(const Settings& settings);
AXLTlsOptions AXLTlsOptionsOf(const Settings& settings);
PageSettings PageSettingsOf(const Settings& settings);

}  // namespace zentrana
