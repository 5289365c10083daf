#include "service/phones/phonecredentials.h"

#include <openssl/crypto.h>

#include "service/storage/ciscophonetable.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {
// Compares without leaking through timing how much of the password matched.
bool SameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

PhoneCredentials::PhoneCredentials(PhoneCredential defaultCredential)
    : defaultCredential_(std::move(defaultCredential)) {}
PhoneCredentials::~PhoneCredentials() = default;

bool PhoneCredentials::IsKnown(const std::string& user, const std::string& password) {
    if (user.empty() || password.empty()) {
        return false;
    }
    if (user == defaultCredential_.user && SameSecret(password, defaultCredential_.password)) {
        return true;
    }
    return IsStoredPhoneCredential(user, password);
}

bool PhoneCredentials::IsStoredPhoneCredential(const std::string& user,
                                               const std::string& password) {
    std::lock_guard lock(mutex_);
    if (!db_) {
        db_ = std::make_unique<TThreadDB>();
    }
    // A credential that cannot be checked is refused; the database layer has logged why.
    try {
        return CiscoPhoneTable(*db_).UsesCredential(user, password);
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace zentrana
