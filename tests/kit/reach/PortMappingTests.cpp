/*
 * Tests how a router is asked to forward a port, with a scripted gateway in the router's place. A
 * mapping run reads the external address, then asks for ports until an answer settles the result.
 * The gateway writes down each request, so the tests hold the exact order of requests as well as
 * the outcome. Further tables cover the order of ports, the judgement of an external address and
 * the error code in a fault, and the last test compares status values.
 */
#include "kit/reach/PortMapping.hpp"
#include "kit/reach/PortMapperStatus.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vel {
namespace {

using PortMapping::Answer;
using PortMapping::Blocker;
using PortMapping::Result;

TEST(PortMappingTest, ExternalPortsStartWithTheCurrentPortAndWrapWithoutZero) {
    using Ports = std::vector<std::uint16_t>;
    // Ten numbers are counted from the internal port, and the current port moves to the front
    // without being repeated: 7705 still gives ten ports, 9000 makes eleven. Counting past 65535
    // goes on through 0, which is left out, so 65530 gives six ports up to 65535 and then 1, 2 and
    // 3. A current port of 0 is ignored.
    const struct {
        std::uint16_t internal;
        std::optional<std::uint16_t> current;
        Ports expected;
    } cases[] = {
        {7701, std::nullopt, {7701, 7702, 7703, 7704, 7705, 7706, 7707, 7708, 7709, 7710}},
        {7701, 7705, {7705, 7701, 7702, 7703, 7704, 7706, 7707, 7708, 7709, 7710}},
        {7701, 9000, {9000, 7701, 7702, 7703, 7704, 7705, 7706, 7707, 7708, 7709, 7710}},
        {65530, std::nullopt, {65530, 65531, 65532, 65533, 65534, 65535, 1, 2, 3}},
        {7701, 0, {7701, 7702, 7703, 7704, 7705, 7706, 7707, 7708, 7709, 7710}},
        {0, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortMapping::externalPorts(c.internal, c.current), c.expected) << c.internal;
    }
}

// A router that answers from a script and writes down every request.
class ScriptedGateway final : public PortMapping::Gateway {
public:
    bool anyPort = false;
    // An empty optional in the script means no address for that one call, while a script that has
    // run out means none from then on.
    std::deque<std::optional<std::string>> addresses;
    std::deque<Answer> answers;  // used up in order; then `fallback`
    // With a conflict as the fallback, a row that scripts no answers plays a router on which every
    // port is taken.
    Answer fallback = Answer::refused(PortMapping::ErrorCode::conflict);
    std::deque<std::optional<std::uint16_t>> reserved;
    std::vector<std::string> log;

    bool supportsAnyPort() const override { return anyPort; }
    std::optional<std::string> externalAddress() override {
        log.push_back("address");
        if (addresses.empty()) return std::nullopt;
        auto next = addresses.front();
        addresses.pop_front();
        return next;
    }
    Answer addMapping(std::uint16_t port, std::uint32_t lease) override {
        // Written down before an answer is picked, so requests beyond the end of the script show
        // up in the log too.
        log.push_back("add " + std::to_string(port) + " " + std::to_string(lease));
        if (answers.empty()) return fallback;
        auto next = answers.front();
        answers.pop_front();
        return next;
    }
    std::optional<std::uint16_t> addAnyMapping(std::uint16_t port, std::uint32_t lease) override {
        log.push_back("any " + std::to_string(port) + " " + std::to_string(lease));
        // Without a scripted port the router supports the request but has nothing to give.
        if (reserved.empty()) return std::nullopt;
        auto next = reserved.front();
        reserved.pop_front();
        return next;
    }
};

using Log = std::vector<std::string>;

Log conflictsOnEveryPort(std::uint32_t lease) {
    Log log;
    // These are the ten ports tried for internal port 7701 when there is no current port.
    for (int port = 7701; port <= 7710; ++port) log.push_back("add " + std::to_string(port) + " " + std::to_string(lease));
    return log;
}

TEST(PortMappingTest, MapFollowsTheRoutersAnswers) {
    // The scripts capture this by reference and run later, in the loop at the end, so it has to
    // live as long as the table.
    const std::string publicAddress = "203.0.113.7";
    struct Case {
        const char* name;
        std::function<void(ScriptedGateway&)> script;
        std::uint32_t lease;
        Result expected;
        Log log;
    };
    // A private external address ends the run before any port is asked for. An unknown one does
    // not: it is read again once a mapping is made, and decides then. A conflict leads to the
    // any-port request where the router supports it, otherwise to the next port. Any other refusal
    // of a timed lease is tried once more on the same port with lease 0, and a second one ends the
    // run.
    const std::vector<Case> cases = {
        {"first port ok",
         [&](auto& g) {
             g.addresses = {publicAddress};
             g.answers = {Answer::ok()};
         },
         3600, Result::mapped(publicAddress, 7701), {"address", "add 7701 3600"}},
        {"private external address: nothing is asked",
         [](auto& g) { g.addresses = {"10.0.0.2"}; }, 3600, Result::blocked(Blocker::secondRouter), {"address"}},
        {"no address before, none after a made mapping",
         [](auto& g) { g.answers = {Answer::ok()}; }, 3600, Result::refused(), {"address", "add 7701 3600", "address"}},
        {"no address before, a shared one after",
         [](auto& g) {
             // The first reading gives nothing and the one after the mapping gives a shared
             // address, so the run ends as blocked although the router said yes.
             g.addresses = {std::nullopt, "100.64.1.2"};
             g.answers = {Answer::ok()};
         },
         3600, Result::blocked(Blocker::sharedAddress), {"address", "add 7701 3600", "address"}},
        {"no answer ends at once",
         [&](auto& g) {
             g.addresses = {publicAddress};
             // Silence is not treated like a refusal: there is no second try with lease 0 and no
             // next port.
             g.answers = {Answer::noAnswer()};
         },
         3600, Result::refused(), {"address", "add 7701 3600"}},
        {"725 then ok without expiry",
         [&](auto& g) {
             g.addresses = {publicAddress};
             // The port stays 7701 and only the lease changes, from 3600 to 0.
             g.answers = {Answer::refused(725), Answer::ok()};
         },
         3600, Result::mapped(publicAddress, 7701), {"address", "add 7701 3600", "add 7701 0"}},
        {"a refusal without a code, then another, ends",
         [&](auto& g) {
             g.addresses = {publicAddress};
             // The first refusal has no code and still gets the lease-0 retry; the second is no
             // conflict, so no further port is tried.
             g.answers = {Answer::refused(), Answer::refused(725)};
         },
         3600, Result::refused(), {"address", "add 7701 3600", "add 7701 0"}},
        {"conflict everywhere without any-port",
         [&](auto& g) { g.addresses = {publicAddress}; }, 3600, Result::refused(),
         [] {
             Log log{"address"};
             for (auto& line : conflictsOnEveryPort(3600)) log.push_back(line);
             return log;
         }()},
        {"conflict with any-port: the reserved port",
         [&](auto& g) {
             // No answers are scripted, so the first add meets the fallback conflict and the
             // any-port request follows at once.
             g.anyPort = true;
             g.addresses = {publicAddress};
             g.reserved = {40000};
         },
         3600, Result::mapped(publicAddress, 40000), {"address", "add 7701 3600", "any 7701 3600"}},
        {"conflict with any-port that gives none: add only from then on",
         [&](auto& g) {
             g.anyPort = true;
             g.addresses = {publicAddress};
             // The conflicts use up 7701 and 7702, and 7703 is granted. The any-port request is
             // made after the first conflict only, as the second one goes straight on to the next
             // port.
             g.answers = {Answer::refused(718), Answer::refused(718), Answer::ok()};
         },
         3600, Result::mapped(publicAddress, 7703),
         {"address", "add 7701 3600", "any 7701 3600", "add 7702 3600", "add 7703 3600"}},
        {"conflict on the lease-0 retry asks any-port",
         [&](auto& g) {
             g.anyPort = true;
             g.addresses = {publicAddress};
             // The retry with lease 0 can itself meet a conflict. The any-port request then goes
             // back to the lease of 3600 that the run began with.
             g.answers = {Answer::refused(725), Answer::refused(718)};
             g.reserved = {40001};
         },
         3600, Result::mapped(publicAddress, 40001), {"address", "add 7701 3600", "add 7701 0", "any 7701 3600"}},
        {"lease 0: a conflict asks any-port for a week",
         [&](auto& g) {
             g.anyPort = true;
             g.addresses = {publicAddress};
             // The any-port request is not made with lease 0; it asks for 604800 seconds, which is
             // 7 times 86400.
             g.reserved = {40002};
         },
         0, Result::mapped(publicAddress, 40002), {"address", "add 7701 0", "any 7701 604800"}},
        {"lease 0: any other refusal ends",
         [&](auto& g) {
             g.addresses = {publicAddress};
             // The run already began with lease 0, so there is no other lease left to try.
             g.answers = {Answer::refused(725)};
         },
         0, Result::refused(), {"address", "add 7701 0"}},
        {"a signed address is published as a plain quad",
         [](auto& g) {
             // The white space and the plus sign must not reach the result, which holds 8.8.8.8.
             g.addresses = {" +8.8.8.8\n"};
             g.answers = {Answer::ok()};
         },
         3600, Result::mapped("8.8.8.8", 7701), {"address", "add 7701 3600"}},
    };
    for (const auto& c : cases) {
        // Each row needs its own gateway, because a run uses up the scripted answers and adds to
        // the log.
        ScriptedGateway gateway;
        c.script(gateway);
        EXPECT_EQ(PortMapping::map(gateway, 7701, std::nullopt, c.lease), c.expected) << c.name;
        EXPECT_EQ(gateway.log, c.log) << c.name;
    }
}

TEST(PortMappingTest, ARenewalAsksForItsCurrentPortFirst) {
    ScriptedGateway gateway;
    gateway.addresses = {"203.0.113.7"};
    gateway.answers = {Answer::ok()};
    // The current port 7705 is asked for before the internal port 7701, so a renewal keeps its
    // external port if the router grants it.
    EXPECT_EQ(PortMapping::map(gateway, 7701, 7705, 3600), Result::mapped("203.0.113.7", 7705));
    EXPECT_EQ(gateway.log, (Log{"address", "add 7705 3600"}));
}

TEST(PortMappingTest, BlockerOfReportedAddresses) {
    const std::optional<Blocker> none;
    const struct {
        const char* address;
        std::optional<Blocker> expected;
    } cases[] = {
        {" 10.1.2.3\n", Blocker::secondRouter}, {"100.64.0.1", Blocker::sharedAddress},
        {"100.127.255.1", Blocker::sharedAddress}, {"100.128.0.1", none},
        {"100.63.0.1", none},                     {"169.254.3.4", Blocker::secondRouter},
        {"169.1.2.3", none},                      {"172.16.0.1", Blocker::secondRouter},
        {"172.31.0.1", Blocker::secondRouter},    {"172.32.0.1", none},
        {"192.168.1.1", Blocker::secondRouter},   {"192.0.0.8", Blocker::secondRouter},
        {"192.0.1.1", none},                      {"198.18.0.1", Blocker::secondRouter},
        {"198.19.255.1", Blocker::secondRouter},  {"198.20.0.1", none},
        {"203.0.113.7", none},                    {"127.0.0.1", Blocker::secondRouter},
        {"0.0.0.0", Blocker::secondRouter},       {"1.2.3", Blocker::secondRouter},
        {"1.2.3.4.5", Blocker::secondRouter},     {"1.2.3.256", Blocker::secondRouter},
        {"1..2.3", Blocker::secondRouter},        {"", Blocker::secondRouter},
        {"2001:db8::1", Blocker::secondRouter},   {"router.example", Blocker::secondRouter},
        {"+8.8.8.8", none},                       {"-0.1.2.3", Blocker::secondRouter},
        {"8.8.8.-1", Blocker::secondRouter},      {"8. 8.8.8", Blocker::secondRouter},
        {"99999999999999999999.1.1.1", Blocker::secondRouter},
    };
    // The quotes in the message make an empty address and stray white space visible.
    for (const auto& c : cases) EXPECT_EQ(PortMapping::blocker(c.address), c.expected) << '"' << c.address << '"';
}

TEST(PortMappingTest, ErrorCodeInAFault) {
    // White space around the digits is allowed, but the whole content must be a number, so 7a18 is
    // not read as 7. An element without a number is passed over and the search goes on, which is
    // how 501 is found behind x. The element name is matched with its case, and a number too large
    // for 64 bits gives no code.
    const struct {
        const char* fault;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"<UPnPError><errorCode> 718 </errorCode><errorDescription>Conflict</errorDescription></UPnPError>", 718},
        {"<errorCode>\n725\n</errorCode>", 725},
        {"<s:Fault><faultstring>UPnPError</faultstring></s:Fault>", std::nullopt},
        {"<errorCode></errorCode>", std::nullopt},
        {"<errorCode>7a18</errorCode>", std::nullopt},
        {"<errorCode>x</errorCode><errorCode>501</errorCode>", 501},
        {"<ErrorCode>718</ErrorCode>", std::nullopt},
        {"<errorCode>99999999999999999999</errorCode>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PortMapping::errorCode(c.fault), c.expected) << c.fault;
}

TEST(PortMappingTest, StatusEqualityComparesCaseAndPayload) {
    using Status = PortMapperStatus;
    // Two statuses are equal only if the case and all its values agree; the next two lines change
    // just the port and just the method.
    EXPECT_EQ(Status::mapped("203.0.113.7", 7701, "UPnP"), Status::mapped("203.0.113.7", 7701, "UPnP"));
    EXPECT_NE(Status::mapped("203.0.113.7", 7701, "UPnP"), Status::mapped("203.0.113.7", 7702, "UPnP"));
    EXPECT_NE(Status::mapped("203.0.113.7", 7701, "UPnP"), Status::mapped("203.0.113.7", 7701, "NAT-PMP"));
    EXPECT_NE(Status::blocked(Blocker::secondRouter), Status::blocked(Blocker::sharedAddress));
    EXPECT_NE(Status::failed("a"), Status::failed("b"));
    EXPECT_NE(Status::off(), Status::working());
    // The text form names both the case and the blocker.
    EXPECT_EQ(describe(Status::blocked(Blocker::sharedAddress)), "blocked(sharedAddress)");
}

}  // namespace
}  // namespace vel
