/*
 * Round-trips a small struct through the JSON layer and pins down which error code each kind of
 * bad text gives. Sample uses the writer and reader as a caller's type would: encode goes through
 * toJSON, decode through fromJSON, and the Colour table supplies the enum's names. Decoding
 * reports trouble by throwing JSONError, encoding by returning empty bytes, and tryDecode by an
 * empty optional. The tests feed text through decodeSample or failureOf, so most cases are one
 * line of JSON.
 */
#include "kit/base/VelJSON.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

enum class Colour { red, darkBlue };

// The order of the members matters: the tests and fromJSON both fill the struct by position.
struct Sample {
    std::int32_t count = 0;
    bool on = false;
    std::optional<std::uint16_t> port;
    std::optional<double> zoom;
    std::optional<Bytes> blob;
    std::optional<Date> when;
    std::optional<Colour> colour;

    Json toJSON() const {
        // Passing an empty optional to set writes no key at all, not a null.
        return JsonObjectWriter()
            .set("count", count)
            .set("on", on)
            .set("port", port)
            .set("zoom", zoom)
            .set("blob", blob)
            .set("when", when)
            .set("colour", colour)
            .take();
    }
    static Sample fromJSON(const Json& json) {
        JsonObjectReader r(json);
        // A braced list is evaluated from left to right, so count is read first and its error is
        // the one reported when several fields are bad.
        return {r.required<std::int32_t>("count"), r.required<bool>("on"), r.optional<std::uint16_t>("port"),
                r.optional<double>("zoom"),         r.optional<Bytes>("blob"), r.optional<Date>("when"),
                r.optional<Colour>("colour")};
    }
    bool operator==(const Sample&) const = default;
};

Sample decodeSample(std::string_view text) { return VelJSON::decode<Sample>(bytesOf(text)); }

JSONError::Code failureOf(std::string_view text) {
    try {
        decodeSample(text);
    } catch (const JSONError& error) {
        return error.code;
    }
    ADD_FAILURE() << "decoded: " << text;
    // Reached only after the failure has been recorded; the value is there because the function
    // must return one.
    return JSONError::Code::badValue;
}

}  // namespace

template <>
struct vel::JsonEnum<Colour> {
    // One table serves writing and reading. Names are matched exactly, so "Red" is a bad value
    // although "red" is a case.
    static constexpr std::array cases{std::pair{Colour::red, std::string_view("red")},
                                      std::pair{Colour::darkBlue, std::string_view("darkBlue")}};
};

TEST(VelJSON, writesOnlyPresentFieldsCompactly) {
    EXPECT_EQ(textOf(VelJSON::encode(Sample{3, true})), R"({"count":3,"on":true})");
    Sample full{-1, false, 7701, 1.5, Bytes{1, 2, 3}, Date{std::chrono::seconds{86400}}, Colour::darkBlue};
    const auto text = VelJSON::encode(full);
    // Keys come out in alphabetical order, not in the order toJSON sets them. AQID is Base64 for
    // the bytes 1, 2, 3, and 86400 seconds after the epoch is the start of 2 January 1970.
    EXPECT_EQ(textOf(text),
              R"({"blob":"AQID","colour":"darkBlue","count":-1,"on":false,"port":7701,"when":"1970-01-02T00:00:00Z","zoom":1.5})");
    EXPECT_EQ(VelJSON::decode<Sample>(text), full);
}

TEST(VelJSON, nonFiniteNumberFailsTheWholeEncode) {
    Sample s{1, true};
    s.zoom = std::numeric_limits<double>::infinity();
    // One infinite field empties the whole result, so no half-written object can be taken for a
    // good one.
    EXPECT_TRUE(VelJSON::encode(s).empty());
    s.zoom = std::nan("");
    EXPECT_TRUE(VelJSON::encode(s).empty());
}

TEST(VelJSON, readsLeniently_whereTheFormAllows) {
    // For an optional field null means absent, and an unknown key is skipped together with
    // everything nested in it.
    EXPECT_EQ(decodeSample(R"({"count":2,"on":false,"port":null,"extra":[1,{"x":2}]})"), (Sample{2, false}));
    // A number with a point or an exponent still reads as an integer when its value is whole: 1e3
    // gives port 1000, while 1.5 for count is refused in the next test.
    EXPECT_EQ(decodeSample(R"({"count":2.0,"on":true,"port":1e3})").port, 1000);
    EXPECT_EQ(decodeSample(R"({"count":2,"on":true,"zoom":2})").zoom, 2.0);
}

TEST(VelJSON, refusesWhatTheTypeDoesNotAllow) {
    using C = JSONError::Code;
    // The range cases sit one step outside the type: int32 ends at 2147483647 and uint16 at 65535.
    // Here 1e30 is whole, so it is out of range and not of the wrong type. "AQI" lacks the fourth
    // character that Base64 needs.
    const std::pair<const char*, C> cases[] = {
        {R"({"on":true})", C::missingKey},
        {R"({"count":1})", C::missingKey},
        {R"({"count":"1","on":true})", C::wrongType},
        {R"({"count":1.5,"on":true})", C::wrongType},
        {R"({"count":true,"on":true})", C::wrongType},
        {R"({"count":1,"on":1})", C::wrongType},
        {R"({"count":1,"on":"true"})", C::wrongType},
        {R"({"count":2147483648,"on":true})", C::outOfRange},
        {R"({"count":-2147483649,"on":true})", C::outOfRange},
        {R"({"count":1,"on":true,"port":65536})", C::outOfRange},
        {R"({"count":1,"on":true,"port":-1})", C::outOfRange},
        {R"({"count":1,"on":true,"port":1e30})", C::outOfRange},
        {R"({"count":1,"on":true,"blob":"AQI"})", C::badValue},
        {R"({"count":1,"on":true,"blob":"AQ ID"})", C::badValue},
        {R"({"count":1,"on":true,"when":"1970-01-02T00:00:00.000Z"})", C::badValue},
        {R"({"count":1,"on":true,"colour":"Red"})", C::badValue},
        {R"([1,2])", C::wrongType},
        {R"({"count":1,"on":true)", C::invalidText},
        {"", C::invalidText},
        {R"({"count":NaN,"on":true})", C::invalidText},
        {"{\"count\":1,\"on\":true,\"s\":\"\xFF\"}", C::invalidText},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(failureOf(text), code) << text;
}

TEST(VelJSON, refusesNestingDeeperThan32) {
    auto nested = [](int depth) {
        // The outer object is the first level, so depth - 1 arrays go inside it: nested(32) holds
        // 31 of them.
        std::string text = R"({"count":1,"on":true,"x":)";
        for (int i = 0; i < depth - 1; ++i) text += "[";
        for (int i = 0; i < depth - 1; ++i) text += "]";
        return text + "}";
    };
    EXPECT_NO_THROW(decodeSample(nested(32)));
    EXPECT_EQ(failureOf(nested(33)), JSONError::Code::tooDeep);
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(decodeSample(R"({"count":1,"on":true,"x":")" + std::string(100, '[') + R"(\""})"));
    // None of these brackets is closed, yet the answer is tooDeep and not invalidText, so the
    // depth limit stops the reading before the missing ends are noticed.
    EXPECT_EQ(failureOf(std::string(100000, '[')), JSONError::Code::tooDeep);
}

TEST(VelJSON, topLevelListsAndMaps) {
    const std::vector<std::string> ids{"com.a", "com.b"};
    EXPECT_EQ(textOf(VelJSON::encode(ids)), R"(["com.a","com.b"])");
    EXPECT_EQ(VelJSON::decode<std::vector<std::string>>(bytesOf(R"(["x"])")), std::vector<std::string>{"x"});
    // One element of the wrong type fails the whole list; the good "x" before it is not returned.
    EXPECT_FALSE(VelJSON::tryDecode<std::vector<std::string>>(bytesOf(R"(["x",1])")).has_value());
    const std::map<std::string, Bytes> icons{{"a", {0xFF}}};
    EXPECT_EQ((VelJSON::decode<std::map<std::string, Bytes>>(VelJSON::encode(icons))), icons);
}
