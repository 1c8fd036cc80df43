/*
 * Runs the real UPnP client over loopback against a fake gateway that answers searches, serves a
 * description and takes SOAP actions. A test changes the router's script, runs a round or a bare
 * search, and then compares the result and the exchanges the device recorded. The device answers
 * on threads of its own, so the script is shared state behind a mutex: `edit` changes it, and each
 * answer works on a copy. The recorded exchanges pile up for as long as the fixture lives, so
 * tests with several rounds note the count before each one and look only past it.
 */
#include "host/reach/UPnPClient.hpp"

#include "tests/support/FakeRouters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::FakeGatewayDevice;
using Exchange = FakeGatewayDevice::HttpExchange;
using Response = FakeGatewayDevice::HttpResponse;

const std::string v1 = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string v2 = "urn:schemas-upnp-org:service:WANIPConnection:2";

// A router whose answers the test sets before it searches.
struct RouterScript {
    std::string service = v1;
    std::string controlURL = "/ctl";
    std::string externalAddress = "203.0.113.7";
    std::function<Response(const Exchange&)> addPortMapping = [](const Exchange&) { return Response{200, ""}; };
    // By default the action is refused, as by a router that knows only version 1 of the service.
    std::function<Response(const Exchange&)> addAnyPortMapping = [](const Exchange&) {
        return Response{500, FakeGatewayDevice::soapFault(401)};
    };
    // Left empty, this and `descriptionReply` fall back to the standard answers that `answer`
    // builds from the fields above.
    std::function<Response(const Exchange&)> externalAddressReply;
    std::function<Response(const Exchange&)> descriptionReply;
    // The device puts its own HTTP base in place of {http}, which a script can't know beforehand.
    std::vector<std::string> locations{"{http}/rootDesc.xml"};
};

struct UPnPFixture : ::testing::Test {
    // Before the device, whose threads read them from the start.
    std::mutex scriptMutex_;
    RouterScript script_;
    Cancellation cancellation;
    FakeGatewayDevice device{
        [this](const std::string&) {
            std::vector<std::string> replies;
            // The loop's reference to `locations` keeps the whole temporary copy alive until the
            // loop ends, so the lock is not held meanwhile.
            for (const auto& location : current().locations)
                replies.push_back(FakeGatewayDevice::searchReply(location));
            return replies;
        },
        [this](const Exchange& e) { return answer(current(), e); }};

    // The device's threads read the script while the test may be changing
    // it: each reads a copy taken under the lock, and the test changes it
    // only through `edit`.
    void edit(const std::function<void(RouterScript&)>& change) {
        std::lock_guard lock(scriptMutex_);
        change(script_);
    }
    // Returns a copy so that the lock is released before a reply function runs; a slow one does
    // not block `edit`. State that must last from one request to the next therefore can't be held
    // by value in a reply function.
    RouterScript current() {
        std::lock_guard lock(scriptMutex_);
        return script_;
    }

    static Response answer(const RouterScript& script, const Exchange& e) {
        if (e.method == "GET" && e.path == "/rootDesc.xml") {
            if (script.descriptionReply) return script.descriptionReply(e);
            return {200, FakeGatewayDevice::description(script.service, script.controlURL)};
        }
        const auto action = e.soapAction();
        if (action == "GetExternalIPAddress") {
            if (script.externalAddressReply) return script.externalAddressReply(e);
            return {200, FakeGatewayDevice::soapResponse(action, script.service,
                                                         {{"NewExternalIPAddress", script.externalAddress}})};
        }
        if (action == "AddPortMapping") return script.addPortMapping(e);
        if (action == "AddAnyPortMapping") return script.addAnyPortMapping(e);
        // The path is not looked at for actions, so a delete sent to another control path succeeds
        // as well; tests that care check the path in the recorded exchange.
        if (action == "DeletePortMapping") return {200, ""};
        return {404, ""};
    }

    // Aims the search at the fake device instead of the network. The fixed local address makes the
    // request bodies the same on every machine.
    UPnPClient::Options options(Duration wait = 300ms) {
        UPnPClient::Options o;
        o.discovery.target = device.address();
        o.discovery.port = device.ssdpPort();
        o.discovery.wait = wait;
        o.localAddress = [](const std::string&) { return std::optional<std::string>("192.168.1.20"); };
        return o;
    }

    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& e : device.exchanges()) out.push_back(e.method == "GET" ? "GET " + e.path : e.soapAction());
        return out;
    }
    std::string control() const { return device.httpBase() + "/ctl"; }
};

// One full round on the standard script: both searches, the description, the address, then the
// mapping. The body is compared as a whole, so the order of the arguments and the absence of white
// space between elements count too.
TEST_F(UPnPFixture, MapsThroughTheFirstGatewayWithExactRequests) {
    const UPnPClient client(options(), cancellation);
    const auto result = client.tryUPnP(7701, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, UPnPResult::mapped({control(), v1, 7701}, "203.0.113.7"));

    EXPECT_EQ(device.searches(), (std::vector<std::string>{SsdpDiscovery::searchRequest(1),
                                                           SsdpDiscovery::searchRequest(2)}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"GET /rootDesc.xml", "GetExternalIPAddress", "AddPortMapping"}));
    const auto add = device.exchanges()[2];
    EXPECT_EQ(add.method, "POST");
    EXPECT_EQ(add.path, "/ctl");
    EXPECT_EQ(add.headers.at("content-type"), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(add.headers.at("soapaction"), "\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"");
    // A client that sends Expect may hold its body back until the server says to continue, so the
    // header must be absent.
    EXPECT_EQ(add.headers.count("expect"), 0u);
    EXPECT_EQ(add.body,
              "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:AddPortMapping "
              "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"><NewRemoteHost></NewRemoteHost>"
              "<NewExternalPort>7701</NewExternalPort><NewProtocol>TCP</NewProtocol>"
              "<NewInternalPort>7701</NewInternalPort><NewInternalClient>192.168.1.20</NewInternalClient>"
              "<NewEnabled>1</NewEnabled><NewPortMappingDescription>Velmora</NewPortMappingDescription>"
              "<NewLeaseDuration>3600</NewLeaseDuration></u:AddPortMapping></s:Body></s:Envelope>");
}

TEST_F(UPnPFixture, RefusalsAndAddressesDecideTheRound) {
    struct Case {
        const char* name;
        std::function<void(RouterScript&)> setUp;
        std::optional<UPnPResult> expected;
    };
    // Fault 718 is the standard's answer for a port that is already mapped to someone else.
    const auto conflict = [](const Exchange&) { return Response{500, FakeGatewayDevice::soapFault(718)}; };
    const std::vector<Case> cases = {
        {"a private external address", [](auto& s) { s.externalAddress = "10.0.0.2"; },
         UPnPResult::blocked(PortMapping::Blocker::secondRouter)},
        {"a conflict on every port", [&](auto& s) { s.addPortMapping = conflict; }, std::nullopt},
        {"version 2 reserves another port",
         [&](auto& s) {
             s.service = v2;
             s.addPortMapping = conflict;
             // With AddPortMapping in conflict, success can come only from here, and the mapping
             // must carry the reserved port 40000 and not the 7701 asked for.
             s.addAnyPortMapping = [](const Exchange&) {
                 return Response{200, FakeGatewayDevice::soapResponse("AddAnyPortMapping", v2,
                                                                      {{"NewReservedPort", "40000"}})};
             };
         },
         std::nullopt /* checked below */},
        {"a reply past 64 KiB is no answer",
         [](auto& s) { s.addPortMapping = [](const Exchange&) { return Response{200, std::string(10 << 20, 'x')}; }; },
         std::nullopt},
        {"a description past 256 KiB is none",
         [](auto& s) {
             s.descriptionReply = [](const Exchange&) {
                 // The body opens with a complete, valid description and goes on with 10 MiB of
                 // blanks. A client that cut it at the limit and read the rest would find the
                 // service and send actions, which the check on the exchanges would show.
                 return Response{200, FakeGatewayDevice::description(v1, "/ctl") + std::string(10 << 20, ' ')};
             };
         },
         std::nullopt},
        {"a redirected description is not followed",
         [](auto& s) {
             s.descriptionReply = [](const Exchange&) {
                 // A client that followed this would leave a GET for /real.xml in the record.
                 return Response{302, "", {"Location: /real.xml"}};
             };
         },
         std::nullopt},
        {"a file location is never read", [](auto& s) { s.locations = {"file:///etc/passwd"}; }, std::nullopt},
        {"a location on another host is never read",
         [](auto& s) { s.locations = {"http://127.0.0.1:9/rootDesc.xml"}; }, std::nullopt},
        {"a control URL on another host gets no action",
         [](auto& s) { s.controlURL = "http://127.0.0.1:9/ctl"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        edit([&](RouterScript& script) {
            // Starts from the defaults again, so nothing a former case set carries over.
            script = RouterScript();
            c.setUp(script);
        });
        const auto before = device.exchanges().size();
        const auto result = UPnPClient(options(), cancellation).tryUPnP(7701, std::nullopt);
        // The case names choose the extra checks here and below, so rewording a name can silently
        // drop its check.
        if (std::string(c.name) == "version 2 reserves another port") {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(*result, UPnPResult::mapped({control(), v2, 40000}, "203.0.113.7"));
            continue;
        }
        EXPECT_EQ(result, c.expected) << c.name;
        const auto all = device.exchanges();
        std::vector<std::string> seen;
        for (auto i = before; i < all.size(); ++i) seen.push_back(all[i].method + " " + all[i].path);
        if (std::string(c.name).find("never read") != std::string::npos) {
            EXPECT_TRUE(seen.empty()) << c.name;
        }
        // The description was fetched once and nothing came after it: no second GET and no action.
        if (std::string(c.name).find("description") != std::string::npos ||
            std::string(c.name).find("another host gets") != std::string::npos) {
            EXPECT_EQ(seen, std::vector<std::string>{"GET /rootDesc.xml"}) << c.name;
        }
    }
}

// The renewal keeps the held port 7705 although 7701 is passed in. The description, the address
// and the new mapping take the first three exchanges, and the delete on the old control URL is the
// fourth.
TEST_F(UPnPFixture, ARenewalElsewhereRemovesTheOldMappingFirst) {
    const UPnPMapping old{device.httpBase() + "/old", v1, 7705};
    const auto result = UPnPClient(options(), cancellation).tryUPnP(7701, old);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, UPnPResult::mapped({control(), v1, 7705}, "203.0.113.7"));
    // The same port on a new control URL still moves the mapping.
    const auto exchanges = device.exchanges();
    ASSERT_EQ(exchanges.size(), 4u);
    EXPECT_EQ(exchanges[3].path, "/old");
    EXPECT_EQ(exchanges[3].soapAction(), "DeletePortMapping");
    EXPECT_NE(exchanges[3].body.find("<NewRemoteHost></NewRemoteHost><NewExternalPort>7705</NewExternalPort>"
                                     "<NewProtocol>TCP</NewProtocol>"),
              std::string::npos);
}

TEST_F(UPnPFixture, AForwardMadeWhereTheAddressThenFailsIsRemovedAtOnce) {
    // The address is asked before and after the mapping; these scripts
    // give none first and then none, a private one or none again after a
    // forward without expiry.
    const auto fault = Response{500, FakeGatewayDevice::soapFault(501)};
    struct Case {
        const char* name;
        std::string secondAddress;  // empty: a fault
        bool permanentOnly = false;
        std::optional<UPnPResult> expected;
    };
    const std::vector<Case> cases = {
        {"no address at all", "", false, std::nullopt},
        {"a private address once mapped", "10.0.0.2", false, UPnPResult::blocked(PortMapping::Blocker::secondRouter)},
        {"a shared address once mapped", "100.64.0.9", false, UPnPResult::blocked(PortMapping::Blocker::sharedAddress)},
        {"no address after a forward without expiry", "", true, std::nullopt},
    };
    for (const auto& c : cases) {
        edit([&](RouterScript& script) {
            script = RouterScript();
            // The script is copied for each request, and its reply functions with it. The shared
            // pointer lets those copies count together; a plain number would begin at 0 in every
            // copy. It is atomic because the device's threads raise it.
            auto asked = std::make_shared<std::atomic<int>>(0);
            script.externalAddressReply = [fault, asked, address = c.secondAddress,
                                           service = script.service](const Exchange& e) {
                if (++*asked == 1 || address.empty()) return fault;
                return Response{200, FakeGatewayDevice::soapResponse(e.soapAction(), service,
                                                                     {{"NewExternalIPAddress", address}})};
            };
            if (c.permanentOnly) {
                script.addPortMapping = [](const Exchange& e) {
                    // The closing "<" makes this match the whole value 0. The first try with 3600
                    // is refused with the code for permanent leases, and the one with 0 goes
                    // through.
                    if (e.body.find("<NewLeaseDuration>0<") != std::string::npos) return Response{200, ""};
                    const auto code = static_cast<int>(PortMapping::ErrorCode::onlyPermanentLeases);
                    return Response{500, FakeGatewayDevice::soapFault(code)};
                };
            }
        });
        const auto before = device.exchanges().size();
        EXPECT_EQ(UPnPClient(options(), cancellation).tryUPnP(7701, std::nullopt), c.expected) << c.name;
        const auto all = device.exchanges();
        // Guards the checks on the last exchange: without a new one, they would read the delete
        // left by the case before.
        ASSERT_GT(all.size(), before) << c.name;
        // Being last, the delete comes after the second question for the address.
        EXPECT_EQ(all.back().soapAction(), "DeletePortMapping") << c.name;
        EXPECT_EQ(all.back().path, "/ctl") << c.name;
        EXPECT_NE(all.back().body.find("<NewExternalPort>7701</NewExternalPort>"), std::string::npos) << c.name;
    }

    // A renewal of the forward the mapper holds leaves it to the mapper,
    // which removes it when it stops.
    edit([&](RouterScript& script) {
        script = RouterScript();
        script.externalAddressReply = [fault](const Exchange&) { return fault; };
    });
    const auto before = device.exchanges().size();
    // The mapping passed in has the same control URL, service and port as the one the round would
    // make, so despite the missing address no delete may follow.
    EXPECT_EQ(UPnPClient(options(), cancellation).tryUPnP(7701, UPnPMapping{control(), v1, 7701}), std::nullopt);
    const auto all = device.exchanges();
    for (auto i = before; i < all.size(); ++i) EXPECT_NE(all[i].soapAction(), "DeletePortMapping");
}

TEST_F(UPnPFixture, SameDeviceTwiceGivesOneLocationAndTheSearchIsCapped) {
    edit([](RouterScript& script) { script.locations = {"{http}/rootDesc.xml", "{http}/rootDesc.xml"}; });
    EXPECT_EQ(UPnPClient(options(), cancellation).discover().size(), 1u);
    edit([](RouterScript& script) {
        // Twenty different locations, d0 to d19, of which 16 are kept; d0 in front shows that the
        // earliest are not the ones dropped.
        script.locations.clear();
        for (int i = 0; i < 20; ++i) script.locations.push_back("{http}/d" + std::to_string(i) + ".xml");
    });
    const auto found = UPnPClient(options(), cancellation).discover();
    ASSERT_EQ(found.size(), 16u);
    EXPECT_EQ(found[0].url.text, device.httpBase() + "/d0.xml");
    EXPECT_EQ(found[0].sender, device.address());
}

// A reply every 20 ms would keep a search open for good if each one restarted its 200 ms wait. The
// wait has to run from the start of the search, and the 5 s limit leaves room for a slow machine.
TEST_F(UPnPFixture, AChatteringDeviceDoesNotHoldTheSearchOpen) {
    edit([](RouterScript& script) { script.locations = {}; });
    device.chatter(FakeGatewayDevice::searchReply("http://127.0.0.1:9/elsewhere.xml"), 20ms);
    const auto started = SteadyClock::now();
    EXPECT_TRUE(UPnPClient(options(200ms), cancellation).discover().empty());
    EXPECT_LT(SteadyClock::now() - started, 5s);
}

TEST_F(UPnPFixture, ACancellationCutsTheRoundAndHandsBackWhatWasMade) {
    // No address at first, so the mapping is made before the address is
    // asked again, and that second question never gets its answer.
    std::atomic<int> asked{0};
    edit([&](RouterScript& script) {
        script.externalAddressReply = [&](const Exchange&) {
            if (++asked == 1) return Response{500, FakeGatewayDevice::soapFault(501)};
            // Held for 30 s, far past the 10 s limit below, so that the cancellation must be what
            // ends the round.
            return Response{200, "", {}, 30s};
        };
    });
    std::thread stopper([&] {
        // The second address question follows the mapping, so once it has arrived there is a
        // forward to hand back; cancelling sooner could find none.
        device.waitForExchanges([](const std::vector<Exchange>& all) {
            return std::count_if(all.begin(), all.end(),
                                 [](const Exchange& e) { return e.soapAction() == "GetExternalIPAddress"; }) >= 2;
        });
        cancellation.cancel();
    });
    const auto started = SteadyClock::now();
    const auto result = UPnPClient(options(), cancellation).tryUPnP(7701, std::nullopt);
    stopper.join();
    EXPECT_LT(SteadyClock::now() - started, 10s);
    ASSERT_TRUE(result);
    // The stopped result carries the mapping so that the caller can still remove it.
    EXPECT_EQ(*result, UPnPResult::stopped({control(), v1, 7701}));
}

// The reply comes after 5 s against a timeout of 200 ms. A refused connection ends the same way,
// without a status, so callers can't tell the two apart by it.
TEST_F(UPnPFixture, HttpTimesOutWithoutAStatus) {
    edit([](RouterScript& script) {
        script.descriptionReply = [](const Exchange&) { return Response{200, "late", {}, 5s}; };
    });
    HttpRequest request;
    request.url = device.httpBase() + "/rootDesc.xml";
    request.timeout = 200ms;
    const auto reply = HttpClient(cancellation).fetch(request);
    EXPECT_EQ(reply.status, std::nullopt);
    request.url = "http://127.0.0.1:1/refused";
    EXPECT_EQ(HttpClient(cancellation).fetch(request).status, std::nullopt);
}

}  // namespace
}  // namespace vel
