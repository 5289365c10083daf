/*
 * Masks password attribute values before logging: PASSWORD='x' becomes PASSWORD="********", with
 * the original quote style lost.
 */
#include "service/appserver/logmasking.h"

#include <regex>

namespace zentrana {

std::string WithoutPasswords(std::string_view xml) {
    static const std::regex passwordAttribute(
        R"(([A-Za-z0-9_.:-]*[Pp][Aa][Ss][Ss][Ww][Oo][Rr][Dd][A-Za-z0-9_.:-]*\s*=\s*)("[^"]*"|'[^']*'))");
    return std::regex_replace(std::string(xml), passwordAttribute, "$1\"********\"");
}

}  // namespace zentrana
