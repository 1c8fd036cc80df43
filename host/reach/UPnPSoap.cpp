/*
 * Builds the SOAP request for one action and sorts the HTTP reply into three kinds: no answer,
 * success with its text, or a fault with its code. Nothing is sent here; the caller passes the
 * request to its HTTP client and the result back to `reply`.
 */
#include "host/reach/UPnPSoap.hpp"

#include "kit/base/Unicode.hpp"
#include "kit/reach/PortMapping.hpp"

namespace vel::UPnPSoap {

std::string body(const std::string& service, const std::string& action, const Arguments& arguments) {
    std::string text = "<?xml version=\"1.0\"?>"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
                       " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                       "<s:Body><u:" +
                       action + " xmlns:u=\"" + service + "\">";
    // Arguments are written in the order given; an empty value still gets its pair of tags, as
    // with NewRemoteHost.
    for (const auto& [name, value] : arguments) text += "<" + name + ">" + value + "</" + name + ">";
    text += "</u:" + action + "></s:Body></s:Envelope>";
    return text;
}

HttpRequest request(const HttpUrl& control, const std::string& service, const std::string& action,
                    const Arguments& arguments) {
    HttpRequest request;
    request.method = "POST";
    request.url = control.text;
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPAction", "\"" + service + "#" + action + "\""},
                       {"Expect", ""}};
    request.body = body(service, action, arguments);
    request.timeout = timeout;
    request.maxBody = maxReply;
    return request;
}

SOAPReply reply(const HttpReply& http) {
    if (!http.status) return SOAPReply::noAnswer();
    const auto text = decodeUTF8Lossy(std::string_view(http.body));
    if (*http.status >= 200 && *http.status <= 299) return SOAPReply::ok(text);
    // Each status outside 200 to 299 counts as a fault, with the error code read from the body.
    return SOAPReply::fault(PortMapping::errorCode(text));
}

}  // namespace vel::UPnPSoap
