/*
 * Tests what happens to dictated text after recognition: how a chunk is joined to the text before
 * it, how text becomes key and text events, and how finished texts are kept. The text functions
 * are pure, so they are checked by tables. The history tests act on a DictationHistory through
 * add, remove and its JSON form, and compare entries() after each step. Dates are passed in as
 * offsets from one fixed day, so no test depends on the clock, while ids are random and are
 * compared, not spelled out.
 */
#include "kit/base/VelJSON.hpp"
#include "kit/client/DictationHistory.hpp"
#include "kit/client/DictationText.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace std::chrono_literals;

namespace {

// Two code points, a hand and a skin tone, that a reader sees as one character. Joining and
// splitting must not come between them.
const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";

// The result is only what has to be added, not the whole text: "Hello" and "world" give " world".
// A space is put in front unless the text before ends in white space or an opening mark, or the
// chunk starts with white space or a closing mark. With nothing before it, the chunk loses its
// leading plain spaces instead.
TEST(DictationText, joinsAChunkWithASpaceOnlyWhereWordsWouldRunTogether) {
    struct Case {
        std::string before, chunk, expected;
    };
    const Case cases[] = {
        {"Hello", "world", " world"},
        {"Hello", ", world", ", world"},
        {"(", "note", "note"},
        {"Hello ", "world", "world"},
        {"", "  hi", "hi"},
        {"", "\thi", "\thi"},                 // only plain spaces are dropped at the start
        {"", "\n hi", "\n hi"},
        {"Hello", "", ""},
        {"", "", ""},
        {"end.", "\u2026", "\u2026"},
        {"say", "\u201D", "\u201D"},
        {"say", "\u2019s", "\u2019s"},
        {"50", "%", "%"},
        {"\u201C", "Hi", "Hi"},
        {"\u2018", "Hi", "Hi"},
        {"[", "x", "x"},
        {"x", "]", "]"},
        {"line\n", "next", "next"},           // a line break counts as white space
        {"a\u00A0", "b", "b"},                 // so does a no-break space
        {"a", "\u3000b", "\u3000b"},
        {"a", "\r\nb", "\r\nb"},
        {"a", "\"b", " \"b"},                 // a straight quote is neither opening nor closing
        {"Great", thumbsUpMedium, " " + thumbsUpMedium},
        {"Great " + thumbsUpMedium, "thanks", " thanks"},
        {"caf\u0065\u0301", "ole", " ole"},
        // A space carrying a combining mark is one character, and a space.
        {"Hi", " \u0301x", " \u0301x"},
        {"", "  \u0301x", " \u0301x"},
        // A full stop with a mark on it is another character, no longer a full stop.
        {"Hi", ".\u0301", " .\u0301"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationText::joined(c.before, c.chunk), c.expected) << "'" << c.before << "' + '" << c.chunk << "'";
}

// Turns events into short strings, so a mismatch prints readably. An event of another kind becomes
// "other" and is not skipped, which makes it fail the comparison.
std::vector<std::string> described(const std::vector<InputEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (const auto* key = e.as<InputEvent::Key>())
            out.push_back("key " + std::to_string(key->code) + (key->down ? " down" : " up"));
        else if (const auto* text = e.as<InputEvent::Text>())
            out.push_back("text " + text->text);
        else
            out.push_back("other");
    }
    return out;
}

TEST(DictationText, typesLinesWithReturnBetweenThem) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    };
    // CR LF is one break and gives one press and release of key 36. In "x\r\r\ny" the second CR
    // pairs with the LF, and the first stays in the text. An empty line gives no text event, so
    // "a\n\nb" has two key pairs in a row.
    const Case cases[] = {
        {"a\r\nb", {"text a", "key 36 down", "key 36 up", "text b"}},
        {"a\n\nb", {"text a", "key 36 down", "key 36 up", "key 36 down", "key 36 up", "text b"}},
        {"\n", {"key 36 down", "key 36 up"}},
        {"", {}},
        {"hello world", {"text hello world"}},
        {"a\n", {"text a", "key 36 down", "key 36 up"}},
        {"\r\n\r\n", {"key 36 down", "key 36 up", "key 36 down", "key 36 up"}},
        {"a\rb", {"text a\rb"}},  // a lone carriage return is no line break
        {"x\r\r\ny", {"text x\r", "key 36 down", "key 36 up", "text y"}},
        {thumbsUpMedium + "\n\u00e9", {"text " + thumbsUpMedium, "key 36 down", "key 36 up", "text \u00e9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(described(DictationText::events(c.text)), c.expected) << c.text;
}

const Date day = Date{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14}};

TEST(DictationHistory, keepsTrimmedTextsNewestFirstWithoutDuplicates) {
    DictationHistory history;
    history.add("  hello  ", day);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].text, "hello");
    EXPECT_EQ(history.entries()[0].date, day);
    // A copy, kept because the next additions change the list it came from.
    const auto firstId = history.entries()[0].id;

    history.add(" \t\n\u00A0", day + 1s);  // white space only: nothing changes
    EXPECT_EQ(history.entries().size(), 1u);

    history.add("caf\u00e9", day + 2s);
    // Adding a text that is already there moves it to the front with a new date and a new id, and
    // the count stays at two.
    history.add("hello", day + 3s);
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.entries()[0].text, "hello");
    EXPECT_EQ(history.entries()[0].date, day + 3s);
    EXPECT_NE(history.entries()[0].id, firstId);
    EXPECT_EQ(history.entries()[1].text, "caf\u00e9");

    // Canonically equivalent texts are one entry; the newest spelling and id win.
    const auto oldId = history.entries()[1].id;
    // Here the accent is a code point of its own and a newline follows. Trimming removes the
    // newline, and the remaining text equals the stored one by canonical equivalence though its
    // bytes differ, so it replaces that entry.
    history.add("cafe\u0301\n", day + 4s);
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.entries()[0].text, "cafe\u0301");
    EXPECT_EQ(history.entries()[0].date, day + 4s);
    EXPECT_NE(history.entries()[0].id, oldId);
    EXPECT_EQ(history.entries()[1].text, "hello");

    history.remove(history.entries()[0].id);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].text, "hello");
    history.removeAll();
    EXPECT_TRUE(history.entries().empty());
}

TEST(DictationHistory, removeTakesEveryEntryWithTheIdAndKeepsTheOrder) {
    const auto shared = Uuid::random();
    const auto other1 = Uuid::random(), other2 = Uuid::random();
    // The constructor takes the entries as they are, including two with the same id, which is how
    // this case can be set up at all.
    DictationHistory history({{other1, "a", day}, {shared, "b", day}, {other2, "c", day}, {shared, "d", day}});
    history.remove(shared);
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.entries()[0].id, other1);
    EXPECT_EQ(history.entries()[1].id, other2);
}

// Makes entries in the order the history keeps, newest first: with a count of 150 the first is
// dated 150 seconds after day and the last one second after.
std::vector<DictationEntry> numberedEntries(int count) {
    std::vector<DictationEntry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({Uuid::random(), "text " + std::to_string(i), day + std::chrono::seconds(count - i)});
    return out;
}

TEST(DictationHistory, keepsAtMostAHundredExceptWhatWasStored) {
    DictationHistory history;
    // One more than the limit. The last addition pushes out "text 0", leaving "text 100" down to
    // "text 1".
    for (int i = 0; i < 101; ++i) history.add("text " + std::to_string(i), day + std::chrono::seconds(i));
    ASSERT_EQ(history.entries().size(), DictationHistory::limit);
    EXPECT_EQ(history.entries().front().text, "text 100");
    EXPECT_EQ(history.entries().back().text, "text 1");  // the oldest went

    const auto many = numberedEntries(150);
    Json document = Json::object();
    document["entries"] = Json::array();
    for (const auto& e : many) document["entries"].push_back(e.toJSON());
    // Decoding keeps all 150 entries, so reading a longer stored list loses nothing, whereas the
    // constructor below cuts the same list to its first 100.
    const auto decoded = VelJSON::decode<DictationHistory>(bytesOf(VelJSON::dump(document)));
    EXPECT_EQ(decoded.entries(), many);
    const DictationHistory kept(many);
    ASSERT_EQ(kept.entries().size(), 100u);
    EXPECT_EQ(kept.entries().back(), many[99]);
}

TEST(DictationHistory, storedFormReadsBackExactlyAndFailsWhole) {
    DictationHistory history;
    history.add("first", day);
    history.add("second \U0001F3A4", day + 90s);
    const auto bytes = VelJSON::encode(history);
    const auto json = VelJSON::parse(bytes);
    ASSERT_TRUE(json["entries"].is_array());
    const auto& entry = json["entries"][0];
    EXPECT_EQ(entry["text"], "second \U0001F3A4");
    // 90 seconds after midnight, in the one form DateText writes.
    EXPECT_EQ(entry["date"], "2026-03-14T00:01:30Z");
    EXPECT_EQ(entry["id"], history.entries()[0].id.text());
    EXPECT_EQ(VelJSON::decode<DictationHistory>(bytes), history);

    // A complete entry, placed ahead of a broken one in some of the cases below to show that a
    // good entry is not rescued from a bad list.
    const std::string good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"t","date":"2026-03-14T00:00:00Z"})";
    const auto lowerCase = VelJSON::tryDecode<DictationHistory>(bytesOf(
        R"({"entries":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","text":"t","date":"2026-03-14T00:00:00Z"}]})"));
    ASSERT_TRUE(lowerCase);
    // Ids are read in either case and written in capitals, so the text that comes back can differ
    // from the text that was stored.
    EXPECT_EQ(lowerCase->entries()[0].id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // In turn: no entries, entries that are no list, an entry without id, without text and without
    // date, an id that does not parse, and a number where text or a date is expected. Each of them
    // must fail the whole decode.
    const std::vector<std::string> bad = {
             R"({})",
             R"({"entries":{}})",
             R"({"entries":[)" + good + R"(,{"text":"t","date":"2026-03-14T00:00:00Z"}]})",
             R"({"entries":[)" + good + R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-03-14T00:00:00Z"}]})",
             R"({"entries":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"t"}]})",
             R"({"entries":[{"id":"not a uuid","text":"t","date":"2026-03-14T00:00:00Z"}]})",
             R"({"entries":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":5,"date":"2026-03-14T00:00:00Z"}]})",
             R"({"entries":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"t","date":1773446400}]})",
    };
    for (const auto& text : bad) EXPECT_FALSE(VelJSON::tryDecode<DictationHistory>(bytesOf(text))) << text;
}

TEST(DictationHistory, invalidUtf8IsKeptAsReplacementCharactersSoItReadsBack) {
    DictationHistory history;
    // The repair happens on adding, not on writing. A raw FF in the list could not come back,
    // because the JSON reader refuses text that is not UTF-8.
    history.add(std::string("ok \xFF"), day);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].text, "ok \uFFFD");
    EXPECT_EQ(VelJSON::decode<DictationHistory>(VelJSON::encode(history)), history);
}

}  // namespace
