#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

// Where log lines go instead of standard output: the platform's system log
// (the journal) is one. Called on the thread that logs, outside the log's
// lock, so it must be safe from any thread.
class LogWriter {
public:
    virtual ~LogWriter() = default;
    virtual void write(std::string_view category, std::string_view line) = 0;
};

// The system's log. A headless host prints each line to standard output,
// prefixed "[host] " and flushed at once; otherwise the host installs the
// platform's writer, which sends lines to the journal under the identifier
// "VelmoraHost" with a CATEGORY field ("engine", "menu"). Tests can watch
// the lines through a sink.
class Log {
public:
    // Lines go to `writer`, or to standard output when it is null (the
    // default).
    static void setWriter(std::shared_ptr<LogWriter> writer);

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
