#include "service/axl/ciscoaxlthread.h"

namespace zentrana {

namespace {
// Stands in until discovery is built: never finds a phone.
class IdleAXLThread : public TCiscoAXLThread {
  public:
    void UpdateConnection(const std::string&, int, const std::string&,
                          const std::string&) override {}
    TCiscoAXLPhoneList GetCurrentPhoneList() const override { return {}; }
    bool isloaded() const override { return false; }
    void Terminate() override {}
};
}  // namespace

std::shared_ptr<TCiscoAXLThread> TCiscoAXLThread::CreateIt(const std::string&, int,
                                                           const std::string&, const std::string&,
                                                           AXLTimings) {
    return std::make_shared<IdleAXLThread>();
}

}  // namespace zentrana
