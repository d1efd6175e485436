/// Keeping the machine awake through the login manager's inhibitor lock on the system bus.
#pragma once

#include <string>

namespace pagora::base {

/// An inhibitor lock that the login manager holds while its descriptor stays open.
class SleepInhibitor {
public:
    /// Asks the login manager on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set) for a "sleep:idle"
    /// lock in "block" mode. Never throws: without a bus or a login manager the lock is simply not held.
    explicit SleepInhibitor(const std::string& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    bool held() const { return fd_ >= 0; }
    /// Why no lock is held; empty when one is.
    const std::string& failure() const { return failure_; }
    /// Closes the descriptor, which ends the lock; later calls do nothing.
    void release();

private:
    int fd_ = -1;
    std::string failure_;
};

}  // namespace pagora::base
