#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The phone's record of one paired host, keyed by `hostID`, with what the
// phone knows about reaching it away from home.
struct PairedHost {
    // The route chosen for reaching the host away from home.
    enum class AwayRoute : std::uint8_t {
        router,    // the port the host opened on its router (`publicAddress`)
        anywhere,  // the default relay
        own,       // `manualAddress` or a relay of the user's own
        homeOnly,  // no route away from home
    };

    // What the chosen route can do now.
    class AwayState {
    public:
        enum class Case : std::uint8_t { stopped, ready, anywhere, directAddress, notSetUp, homeOnly };

        // The router route is blocked; `status` is one that isStopped.
        static AwayState stopped(AwayStatus status) { return AwayState(Case::stopped, status); }
        static AwayState ready() { return AwayState(Case::ready); }
        static AwayState anywhere() { return AwayState(Case::anywhere); }
        static AwayState directAddress() { return AwayState(Case::directAddress); }
        static AwayState notSetUp() { return AwayState(Case::notSetUp); }
        static AwayState homeOnly() { return AwayState(Case::homeOnly); }

        Case kind() const { return kind_; }
        // The host's reported status, for `stopped` only.
        std::optional<AwayStatus> stoppedStatus() const { return status_; }

        bool operator==(const AwayState&) const = default;

    private:
        explicit AwayState(Case kind, std::optional<AwayStatus> status = std::nullopt) : kind_(kind), status_(status) {}
        Case kind_;
        std::optional<AwayStatus> status_;
    };

    PairedHost(std::string hostID, std::string hostName, Bytes secret, std::optional<RelayEndpoint> relay,
               std::optional<std::string> manualAddress, std::optional<std::string> publicAddress, Date pairedAt);

    std::string hostID;
    std::string hostName;
    Bytes secret;  // the pre-shared key of session handshakes with this host
    std::optional<RelayEndpoint> relay;
    std::optional<std::string> manualAddress;
    std::optional<std::string> publicAddress;
    Date pairedAt;
    std::optional<std::vector<std::string>> macAddresses;
    std::optional<std::string> lanAddress;
    std::optional<std::string> away;  // raw text of the host's last AwayStatus
    std::optional<AwayRoute> awayRoute;

    const std::string& id() const { return hostID; }

    // `away` read as an AwayStatus; none when absent or not a status's text.
    std::optional<AwayStatus> awayStatus() const;
    void setAwayStatus(std::optional<AwayStatus> status);

    std::string roomID() const;
    std::string lanTag() const;
    // A relay that is not the default relay (whatever its port).
    bool hasOwnRelay() const;
    // `awayRoute`, or `anywhere` when none was chosen.
    AwayRoute route() const { return awayRoute.value_or(AwayRoute::anywhere); }
    AwayState awayState() const;

    Json toJSON() const;
    // Throws JSONError for a missing or mistyped field or an unknown route.
    static PairedHost fromJSON(const Json& json);

    bool operator==(const PairedHost&) const = default;
};

// Everything but the secret, which is shown only by its length.
std::ostream& operator<<(std::ostream& out, const PairedHost& host);

}  // namespace vel

template <>
struct vel::JsonEnum<vel::PairedHost::AwayRoute> {
    static constexpr std::array cases{std::pair{PairedHost::AwayRoute::router, std::string_view("router")},
                                      std::pair{PairedHost::AwayRoute::anywhere, std::string_view("anywhere")},
                                      std::pair{PairedHost::AwayRoute::own, std::string_view("own")},
                                      std::pair{PairedHost::AwayRoute::homeOnly, std::string_view("homeOnly")}};
};

template <>
struct std::hash<vel::PairedHost> {
    std::size_t operator()(const vel::PairedHost& host) const noexcept;
};
