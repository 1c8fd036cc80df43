/*
 * Checks the text handling behind router discovery and control: the search datagram and Location
 * lines of SSDP, the choice of a control URL from a device description, and the SOAP body and its
 * replies. The functions under test get strings and return values, so no socket or router takes
 * part. The service types declared first are shared by the description cases and the SOAP body.
 */
#include "host/reach/SsdpDiscovery.hpp"
#include "host/reach/UPnPDescription.hpp"
#include "host/reach/UPnPSoap.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using UPnPDescription::controlService;
using UPnPDescription::xmlValue;

const std::string v1 = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string v2 = "urn:schemas-upnp-org:service:WANIPConnection:2";
const std::string ppp = "urn:schemas-upnp-org:service:WANPPPConnection:1";

// Builds the smallest service element that controlService can pick from; joining several gives a
// description with a chosen order.
std::string service(const std::string& type, const std::string& control) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control + "</controlURL></service>";
}

// The value is what lies between the exact opening tag and the first closing tag after it, with
// the surrounding white space cut off.
TEST(UPnPDescriptionTest, XmlValueIsALiteralTagSearch) {
    EXPECT_EQ(xmlValue("a", "<x><a>\n  one \t</a><a>two</a>"), "one");
    EXPECT_EQ(xmlValue("a", "<a>open"), std::nullopt);
    // The closing tag counts only after the opening one, so an earlier stray one does not help.
    EXPECT_EQ(xmlValue("a", "</a><a>x"), std::nullopt);
    // An attribute or a prefix changes the opening tag's letters, and then the literal search
    // finds nothing.
    EXPECT_EQ(xmlValue("a", "<a id=\"1\">x</a>"), std::nullopt);
    EXPECT_EQ(xmlValue("controlURL", "<u:controlURL>/ctl</u:controlURL>"), std::nullopt);
    // An empty element is found and gives an empty string, which differs from a missing element's
    // nullopt.
    EXPECT_EQ(xmlValue("a", "<a></a>"), "");
}

TEST(UPnPDescriptionTest, ThePreferredServiceWithAUsableControlURLWins) {
    const auto base = *HttpUrl::parse("http://192.168.1.1:5000/rootDesc.xml");
    // An empty control means that no service may be found; the type is then not compared.
    const struct {
        const char* name;
        std::string description;
        std::optional<std::string> control;
        std::string type;
    } cases[] = {
        {"version 2 listed after version 1", service(v1, "/ctl/v1") + service(v2, "/ctl/v2"),
         "http://192.168.1.1:5000/ctl/v2", v2},
        {"a relative URL resolves against the description", service(v1, "/ctl/IPConn"),
         "http://192.168.1.1:5000/ctl/IPConn", v1},
        {"an absolute URL stays", service(ppp, "http://192.168.1.1:49000/upnp/control/wanpppconn1"),
         "http://192.168.1.1:49000/upnp/control/wanpppconn1", ppp},
        {"a prefixed element is unfound",
         "<service><serviceType>" + v2 + "</serviceType><u:controlURL>/x</u:controlURL></service>", std::nullopt, ""},
        {"the control URL after the type is taken, not one before it",
         "<controlURL>/early</controlURL>" + service(v1, "/late"), "http://192.168.1.1:5000/late", v1},
        {"another host is refused", service(v2, "http://192.168.1.99/ctl") + service(v1, "/ok"),
         "http://192.168.1.1:5000/ok", v1},
        {"only plain http", service(v1, "https://192.168.1.1/ctl"), std::nullopt, ""},
        {"file URLs are refused", service(v1, "file:///etc/passwd"), std::nullopt, ""},
        {"no known service", service("urn:schemas-upnp-org:service:Layer3Forwarding:1", "/l3f"), std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto found = controlService(c.description, base, "192.168.1.1");
        // This must be an ASSERT, since the lines below read both optionals.
        ASSERT_EQ(found.has_value(), c.control.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->control.text, *c.control) << c.name;
        EXPECT_EQ(found->service, c.type) << c.name;
    }
}

TEST(UPnPDescriptionTest, SearchDatagramsAreByteExact) {
    EXPECT_EQ(SsdpDiscovery::searchRequest(1),
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
              "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n");
    EXPECT_EQ(SsdpDiscovery::searchRequest(2),
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
              "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:2\r\n\r\n");
}

// The header name must begin the line, so XLOCATION is left out. Several locations in one answer
// come back in their order.
TEST(UPnPDescriptionTest, LocationLinesAnyCaseTrimmed) {
    EXPECT_EQ(SsdpDiscovery::locationLines("HTTP/1.1 200 OK\r\nST: x\r\nLocation:\t http://a/b \r\n"
                                           "location:http://c/d\r\nXLOCATION: http://e/f\r\n\r\n"),
              (std::vector<std::string>{"http://a/b", "http://c/d"}));
}

// Arguments keep the order given, and one with an empty value still gets its pair of tags. The
// service type becomes the namespace of the action.
TEST(UPnPDescriptionTest, SoapBodyAndReplies) {
    EXPECT_EQ(UPnPSoap::body(v1, "AddPortMapping", {{"NewRemoteHost", ""}, {"NewExternalPort", "7701"}}),
              "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:AddPortMapping "
              "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"><NewRemoteHost></NewRemoteHost>"
              "<NewExternalPort>7701</NewExternalPort></u:AddPortMapping></s:Body></s:Envelope>");
    EXPECT_EQ(UPnPSoap::reply({200, "<ok/>"}), SOAPReply::ok("<ok/>"));
    EXPECT_EQ(UPnPSoap::reply({204, ""}), SOAPReply::ok(""));
    // The fault number is read from the reply's body; a body without an errorCode still makes a
    // fault, but one without a number.
    EXPECT_EQ(UPnPSoap::reply({500, "<errorCode>718</errorCode>"}), SOAPReply::fault(718));
    EXPECT_EQ(UPnPSoap::reply({500, "Internal error"}), SOAPReply::fault(std::nullopt));
    // A redirect counts as a fault without a number, like other failures here.
    EXPECT_EQ(UPnPSoap::reply({302, ""}), SOAPReply::fault(std::nullopt));
    // No HTTP status at all is kept apart from a fault, so callers can tell silence from a
    // refusal.
    EXPECT_EQ(UPnPSoap::reply({std::nullopt, ""}), SOAPReply::noAnswer());
}

}  // namespace
}  // namespace vel
