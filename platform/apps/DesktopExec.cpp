/*
 * Turns an Exec value into an argument vector in two stages. The text is first cut at unquoted
 * blanks, with quotes resolved and field codes left as they stand; then the codes are expanded
 * word by word. Because expansion follows splitting, a name or path containing spaces stays within
 * one argument.
 */
#include "platform/apps/DesktopExec.hpp"

#include <optional>

namespace vel {

namespace {

struct Word {
    std::string text;
    bool quoted = false;  // some of it was inside quotes: it stays even when empty
    // A field code that takes the whole word and may stand for several
    // arguments or none (%f %F %u %U %i and the deprecated ones).
    std::optional<char> wholeCode;
};

std::vector<Word> splitWords(std::string_view exec) {
    std::vector<Word> words;
    // Empty between words and filled at a word's first character. Runs of blanks therefore give no
    // words, while a bare pair of quotes gives one empty word.
    std::optional<Word> current;
    bool inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                // Drops the backslash and keeps the character it escapes. Before any other
                // character the backslash stays, so inside quotes \$x gives $x but \x remains \x.
                // current is filled here because the opening quote created it.
                current->text += exec[++i];
            } else {
                current->text += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (current) words.push_back(std::move(*current));
            current.reset();
            continue;
        }
        if (!current) current = Word{};
        if (c == '"') {
            inQuotes = true;
            current->quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Field codes keep their "%" until expansion; a literal percent
            // inside quotes is still "%%".
            current->text += '%';
            // The next character is taken along at once, so it cannot act as a blank or a quote. A
            // "%" followed by a space thus reaches expansion as one word and is refused as an
            // unknown code.
            current->text += exec[++i];
        } else {
            current->text += c;
        }
    }
    if (inQuotes) throw DesktopExecError(DesktopExecError::Code::openQuote, "The command line has an open quote");
    if (current) words.push_back(std::move(*current));
    return words;
}

// As a whole unquoted word such a code removes the argument. Inside a longer word only the code
// itself goes: "--file=%f" becomes "--file=", and a quoted "%f" leaves an empty argument.
bool dropsToNothing(char code) { return std::string_view("fFuUdDnNvm").find(code) != std::string_view::npos; }

}  // namespace

std::vector<std::string> desktopExecArguments(std::string_view exec, const DesktopExecContext& context) {
    std::vector<std::string> arguments;
    for (const auto& word : splitWords(exec)) {
        // A code that is the whole word may vanish or become two words.
        if (!word.quoted && word.text.size() == 2 && word.text[0] == '%') {
            const char code = word.text[1];
            if (dropsToNothing(code)) continue;
            if (code == 'i') {
                // Without an icon neither argument is added, so the program does not get a bare
                // --icon.
                if (!context.icon.empty()) {
                    arguments.emplace_back("--icon");
                    arguments.push_back(context.icon);
                }
                continue;
            }
        }
        std::string out;
        for (std::size_t i = 0; i < word.text.size(); ++i) {
            const char c = word.text[i];
            if (c != '%') {
                out += c;
                continue;
            }
            // Reached when the percent is a word's last character, as in "100%".
            if (i + 1 == word.text.size()) {
                throw DesktopExecError(DesktopExecError::Code::unknownFieldCode,
                                       "The command line ends in a lone \"%\"");
            }
            const char code = word.text[++i];
            switch (code) {
                case '%': out += '%'; break;
                case 'c': out += context.name; break;
                case 'k': out += context.entryPath; break;
                case 'i': out += context.icon; break;
                default:
                    if (dropsToNothing(code)) break;
                    throw DesktopExecError(DesktopExecError::Code::unknownFieldCode,
                                           std::string("The command line has the unknown field code %") + code);
            }
        }
        arguments.push_back(std::move(out));
    }
    // The first word can be empty when it is a bare pair of quotes or a quoted code that expands
    // to nothing. openApplication relies on this check when it takes the front element.
    if (arguments.empty() || arguments.front().empty()) {
        throw DesktopExecError(DesktopExecError::Code::empty, "The command line names no program");
    }
    return arguments;
}

}  // namespace vel
