#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vel {

// The system's log. A headless host prints each line to standard output,
// prefixed "[host] " and flushed at once; otherwise lines go to the journal
// under the identifier "VelmoraHost" with a CATEGORY field ("engine",
// "menu"). Tests can watch the lines through a sink.
class Log {
public:
    enum class Destination { standardOutput, journal };

    static void setDestination(Destination destination);
    static Destination destination();

    static void write(std::string_view category, std::string_view line);
    static void engine(std::string_view line) { write("engine", line); }
    static void menu(std::string_view line) { write("menu", line); }

    // Receives every line as well as its destination does; an empty function
    // removes the sink. For tests.
    using Sink = std::function<void(std::string_view category, std::string_view line)>;
    static void setSink(Sink sink);

    // Text that came from outside (a phone's name, a file name) made safe for
    // one log line: C0 controls and DEL become \n, \t, \xNN; C1 controls
    // and the invisible and direction-changing formatting characters become
    // \uNNNN; bytes that are not UTF-8 become \xNN.
    static std::string escaped(std::string_view text);
};

}  // namespace vel
