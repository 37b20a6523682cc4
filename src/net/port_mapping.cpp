// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/port_mapping.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <sys/select.h>

#include <chrono>
#include <optional>

namespace net {

namespace {

// Gets the home router to pass a UDP port on to this machine, over UPnP first and over NAT-PMP if
// that fails for whatever reason. The constructor starts a thread, and run() keeps the mapping
// objects as its locals, so that thread alone talks to the router. Once a mapping stands, run()
// reports it, then sleeps and renews in turn until sleepFor() says the game ended, and removes it.
// The destructor sets ended_ under lock_, wakes the sleeper and joins, so it waits for a query
// still under way.
constexpr int discoverMs = 1500;
// Mappings run out by themselves this long after a game that was killed.
constexpr std::uint32_t lease_s = 3600;
// Counted from the wished port up: for 7777 the tries are 7777 to 7784.
constexpr int outsidePortsToTry = 8;
constexpr double natPmpAnswer_s = 2.0;
constexpr const char* description = "Velkards remote play";

// A mapping made with UPnP, as it must be named again to renew or remove it.
class UpnpMapping {
public:
    ~UpnpMapping() {
        if (haveUrls_) FreeUPNPUrls(&urls_);
    }

    // The mapping, or why there is none.
    Result<PortMap> make(std::uint16_t port) {
        int error = 0;
        UPNPDev* devices =
            upnpDiscover(discoverMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (devices == nullptr) return Failure{"no UPnP router answered"};
        char lan[64] = {};
        const int found = UPNP_GetValidIGD(devices, &urls_, &data_, lan, sizeof lan);
        freeUPNPDevlist(devices);
        // The URLs are allocated for every result but 0, also for the devices turned down below,
        // so the destructor must free them whether or not a mapping follows.
        haveUrls_ = found != 0;
        if (found != 1) {
            return Failure{found == 0   ? "no UPnP router answered"
                           : found == 2 ? "the UPnP router says it is not connected"
                                        : "the UPnP device that answered is no router"};
        }
        char outside[40] = {};
        // Asked before the port is mapped, so that giving up here leaves no mapping behind on the
        // router.
        if (UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, outside) != 0 ||
            outside[0] == '\0') {
            return Failure{"the UPnP router does not tell its outside address"};
        }
        lanAddress_ = lan;
        inPort_ = std::to_string(port);
        int last = 0;
        for (int i = 0; i < outsidePortsToTry; ++i) {
            const auto outsidePort = static_cast<std::uint16_t>(port + i);
            outPort_ = std::to_string(outsidePort);
            last = add();
            if (last == 0) {
                mapped_ = true;
                return PortMap{outside, outsidePort, "UPnP"};
            }
            if (last != 718) break;  // not "that port is taken": another will fail alike
        }
        return Failure{std::string("the UPnP router would not pass the port: ") +
                       strupnperror(last)};
    }

    // Makes the mapping again before its lease runs out.
    void renew() {
        // add() names the same outside port, inside port and address as before, so the router sees
        // the old mapping asked for again. If this fails, the next try comes with the next
        // renewal.
        if (mapped_) add();
    }
    bool permanent() const { return lease_ == "0"; }

    void remove() {
        if (!mapped_) return;
        UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, outPort_.c_str(), "UDP",
                               nullptr);
        mapped_ = false;
    }

private:
    int add() {
        int r = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, outPort_.c_str(),
                                    inPort_.c_str(), lanAddress_.c_str(), description, "UDP",
                                    nullptr, lease_.c_str());
        if (r == 725) {  // only permanent leases: taken away at the end all the same
            // Kept for later calls: permanent() then tells run() that nothing needs renewing, and
            // a further add() asks for a permanent lease straight away.
            lease_ = "0";
            r = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, outPort_.c_str(),
                                    inPort_.c_str(), lanAddress_.c_str(), description, "UDP",
                                    nullptr, lease_.c_str());
        }
        return r;
    }

    UPNPUrls urls_{};
    IGDdatas data_{};
    bool haveUrls_ = false;
    bool mapped_ = false;
    std::string lanAddress_, inPort_, outPort_;
    std::string lease_ = std::to_string(lease_s);
};

// A mapping made with NAT-PMP.
class NatPmpMapping {
public:
    ~NatPmpMapping() {
        // Only a natpmp_ that initnatpmp() set up may be closed.
        if (open_) closenatpmp(&natpmp_);
    }

    Result<PortMap> make(std::uint16_t port) {
        if (initnatpmp(&natpmp_, 0, 0) != 0) return Failure{"no gateway to ask with NAT-PMP"};
        open_ = true;
        in_addr gateway{};
        gateway.s_addr = natpmp_.gateway;
        char gatewayText[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &gateway, gatewayText, sizeof gatewayText);
        const std::string silent =
            std::string("the gateway ") + gatewayText + " does not answer NAT-PMP";
        natpmpresp_t answer{};
        // The address request comes first and also shows whether the gateway speaks NAT-PMP at
        // all, before a mapping is asked for.
        if (sendpublicaddressrequest(&natpmp_) < 0 || !read(answer)) return Failure{silent};
        char outside[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &answer.pnu.publicaddress.addr, outside, sizeof outside);
        // request() sends port_ as the inside port, so it must be set before the first call.
        port_ = port;
        if (!request(port, lease_s, answer)) return Failure{silent};
        if (answer.resultcode != 0) {
            return Failure{std::string("the gateway ") + gatewayText +
                           " would not pass the port (NAT-PMP result " +
                           std::to_string(answer.resultcode) + ")"};
        }
        // The gateway may grant another port than the one wished for. The granted one is reported
        // and named again in renew() and remove(); as long as it is 0 there is no mapping and both
        // do nothing.
        outsidePort_ = answer.pnu.newportmapping.mappedpublicport;
        return PortMap{outside, outsidePort_, "NAT-PMP"};
    }

    void renew() {
        natpmpresp_t answer{};
        if (outsidePort_ != 0) request(outsidePort_, lease_s, answer);
    }

    void remove() {
        natpmpresp_t answer{};
        // A lifetime of 0 asks the gateway to delete the mapping.
        if (outsidePort_ != 0) request(outsidePort_, 0, answer);
        outsidePort_ = 0;
    }

private:
    bool request(std::uint16_t outsidePort, std::uint32_t lifetime_s, natpmpresp_t& answer) {
        return sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_UDP, port_, outsidePort,
                                         lifetime_s) >= 0 &&
               read(answer);
    }

    // libnatpmp sends again on its own schedule; we wait only so long.
    bool read(natpmpresp_t& answer) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(natPmpAnswer_s));
        for (;;) {
            fd_set fds;
            FD_ZERO(&fds);
            // select() overwrites the set, so it is filled anew on every pass.
            FD_SET(natpmp_.s, &fds);
            timeval timeout{};
            // Waits no longer than until libnatpmp's next resend is due, as the resend happens
            // inside the read call below.
            getnatpmprequesttimeout(&natpmp_, &timeout);
            select(natpmp_.s + 1, &fds, nullptr, nullptr, &timeout);
            const int r = readnatpmpresponseorretry(&natpmp_, &answer);
            if (r == 0) return true;
            // The time is checked after the read, so an answer that came during the last wait
            // still counts, and the whole may take a little over 2 s.
            if (r != NATPMP_TRYAGAIN || std::chrono::steady_clock::now() >= until) return false;
        }
    }

    natpmp_t natpmp_{};
    bool open_ = false;
    std::uint16_t port_ = 0;
    std::uint16_t outsidePort_ = 0;
};

}  // namespace

// The thread may use lock_, ending_ and ended_ at once, so thread_ must stay the last member
// declared: the others are then built before it starts.
PortMapping::PortMapping(std::uint16_t port, std::function<void(const Result<PortMap>&)> done)
    : thread_([this, port, done = std::move(done)] { run(port, done); }) {}

PortMapping::~PortMapping() {
    {
        // Without the lock, the flag and the notify could fall between the sleeper's check and its
        // wait, and it would sleep out its full time.
        const std::lock_guard lock(lock_);
        ended_ = true;
    }
    ending_.notify_all();
    // As this joins the asking thread, `done` must not destroy the object from within its call.
    thread_.join();
}

bool PortMapping::sleepFor(double seconds) {
    std::unique_lock lock(lock_);
    // The condition keeps a stray wakeup from ending the sleep early, and returns at once if the
    // end came before the wait began.
    return !ending_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended_; });
}

void PortMapping::run(std::uint16_t port, const std::function<void(const Result<PortMap>&)>& done) {
    UpnpMapping upnp;
    auto mapped = upnp.make(port);
    if (mapped) {
        done(mapped);
        // Half of the 3600 s lease gives a renewal every 1800 s. A permanent mapping sleeps 1e9 s,
        // some 31 years, which in practice means until the game ends.
        while (sleepFor(upnp.permanent() ? 1e9 : lease_s / 2.0))
            upnp.renew();
        upnp.remove();
        return;
    }
    NatPmpMapping natPmp;
    auto second = natPmp.make(port);
    if (!second) {
        done(Failure{"UPnP: " + mapped.error() + "; NAT-PMP: " + second.error()});
        return;
    }
    done(second);
    while (sleepFor(lease_s / 2.0))
        natPmp.renew();
    natPmp.remove();
}

}  // namespace net
