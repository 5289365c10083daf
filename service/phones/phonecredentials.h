#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "service/phones/executerequest.h"

namespace zentrana {

class TThreadDB;

// Tells whether a credential is one that this service itself uses to command phones: the user
// name and password of a stored phone, or the default phone credential.
// Safe to call from several threads; they share one database session in turn.
class PhoneCredentials {
  public:
    explicit PhoneCredentials(PhoneCredential defaultCredential);
    ~PhoneCredentials();

    bool IsKnown(const std::string& user, const std::string& password);

  private:
    bool IsStoredPhoneCredential(const std::string& user, const std::string& password);

    const PhoneCredential defaultCredential_;
    std::mutex mutex_;
    std::unique_ptr<TThreadDB> db_;
};

}  // namespace zentrana
