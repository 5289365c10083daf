/*
 * Stands in for the SIP extension manager in command tests. The three list getters return whatever
 * a test last stored with SetList or SetAllowed. Each change method only appends its arguments to
 * a Calls record, which Recorded hands back as a copy. Every member takes the same mutex, so a
 * command running on another thread can record while the test reads. A test seeds the lists, runs
 * a command, then inspects Recorded(); None() shows that the command told the manager nothing.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/sip/sipextensionrecords.h"

namespace zentrana::test {

// An extension manager without agents: hands out set lists and records what it is told.
class FakeSipExtensions : public SipExtensionOperations {
  public:
    // Everything the commands told the manager, in the order they told it.
    struct Calls {
        std::vector<TSIPAddExtension> added;
        std::vector<TSIPEditExtension> edited;
        std::vector<std::string> deleted;
        std::vector<std::string> allowedAdded;
        std::vector<std::pair<std::string, std::string>> allowedEdited;
        std::vector<std::string> allowedDeleted;
        // Counts Restart calls; a restart carries no arguments, so a count is all there is to
        // record.
        int restarts = 0;

        // True only when no change of any kind and no restart has been recorded. Refusal tests use
        // it to show that the manager was left untold.
        bool None() const {
            return added.empty() && edited.empty() && deleted.empty() && allowedAdded.empty() &&
                   allowedEdited.empty() && allowedDeleted.empty() && restarts == 0;
        }
    };

    TSIPListExt GetSIPList() override {
        std::lock_guard lock(mutex_);
        return list_;
    }
    // Returns the same stored list as GetSIPList; the fake makes no difference between the full
    // list and the other one.
    TSIPListExt GetFullSIPList() override {
        std::lock_guard lock(mutex_);
        return list_;
    }
    TSIPAllowedList GetAllowedSIPList() override {
        std::lock_guard lock(mutex_);
        return allowed_;
    }

    void AddSIPExtension(const TSIPAddExtension& psip) override {
        std::lock_guard lock(mutex_);
        calls_.added.push_back(psip);
    }
    void EditSIPExtension(const TSIPEditExtension& psip) override {
        std::lock_guard lock(mutex_);
        calls_.edited.push_back(psip);
    }
    void DeleteSIPExtension(const std::string& extension) override {
        std::lock_guard lock(mutex_);
        calls_.deleted.push_back(extension);
    }
    void AddAllowedExtension(const std::string& extension) override {
        std::lock_guard lock(mutex_);
        calls_.allowedAdded.push_back(extension);
    }
    void EditAllowedExtension(const std::string& oldextension,
                              const std::string& newextension) override {
        std::lock_guard lock(mutex_);
        // Each edit is kept as an (old, new) pair in call order, so a test can check both names
        // together.
        calls_.allowedEdited.emplace_back(oldextension, newextension);
    }
    void DeleteAllowedExtension(const std::string& extension) override {
        std::lock_guard lock(mutex_);
        calls_.allowedDeleted.push_back(extension);
    }
    void Restart() override {
        std::lock_guard lock(mutex_);
        ++calls_.restarts;
    }

    void SetList(TSIPListExt list) {
        std::lock_guard lock(mutex_);
        list_ = std::move(list);
    }
    void SetAllowed(TSIPAllowedList allowed) {
        std::lock_guard lock(mutex_);
        allowed_ = std::move(allowed);
    }
    // Returns a copy taken under the lock, so later calls do not change a snapshot a test is
    // holding.
    Calls Recorded() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // Mutable so that the const Recorded can still lock it.
    mutable std::mutex mutex_;
    TSIPListExt list_;
    TSIPAllowedList allowed_;
    Calls calls_;
};

}  // namespace zentrana::test
