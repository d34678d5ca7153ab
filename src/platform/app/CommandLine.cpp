/*
 * Keeps a table of declared flags, fills it from the program's arguments and prints it as usage
 * text. A program declares its flags first, then parses, then reads values by name. Flags that
 * take a value start with their default in the live field, so the readers need no special case for
 * a flag that was not given. Parsing stops at the first error and leaves the reason in error_,
 * while values set before it stay. The map serves lookups; a separate list keeps the order of
 * declaration for the usage text.
 */
#include "platform/app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

CommandLine::CommandLine(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

void CommandLine::AddSwitch(std::string name, std::string help) {
    Flag f{};
    f.kind = Kind::Switch;
    f.help = std::move(help);
    // The name is copied here before the next line moves it into the map. Declare a name once: a
    // second declaration replaces the flag but adds another entry to order_, so the usage would
    // list it twice.
    order_.push_back(name);
    flags_[std::move(name)] = std::move(f);
}

void CommandLine::AddText(std::string name, std::string valueName, std::string help, std::string defaultValue) {
    Flag f{};
    f.kind = Kind::Text;
    f.valueName = std::move(valueName);
    f.help = std::move(help);
    // The default is kept twice: `text` is overwritten by parsing, while `defaultText` stays as
    // declared for the usage text.
    f.defaultText = defaultValue;
    f.text = std::move(defaultValue);
    order_.push_back(name);
    flags_[std::move(name)] = std::move(f);
}

void CommandLine::AddInteger(std::string name, std::string valueName, std::string help, std::int64_t defaultValue,
                             std::int64_t min, std::int64_t max) {
    Flag f{};
    f.kind = Kind::Integer;
    f.valueName = std::move(valueName);
    f.help = std::move(help);
    // The default is not checked against min and max; only values from the command line are.
    f.defaultInteger = f.integer = defaultValue;
    f.minInteger = min;
    f.maxInteger = max;
    order_.push_back(name);
    flags_[std::move(name)] = std::move(f);
}

void CommandLine::AddNumber(std::string name, std::string valueName, std::string help, double defaultValue, double min,
                            double max) {
    Flag f{};
    f.kind = Kind::Number;
    f.valueName = std::move(valueName);
    f.help = std::move(help);
    f.defaultNumber = f.number = defaultValue;
    f.minNumber = min;
    f.maxNumber = max;
    order_.push_back(name);
    flags_[std::move(name)] = std::move(f);
}

bool CommandLine::Parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return Parse(args);
}

bool CommandLine::SetValue(const std::string& name, Flag& flag, const std::string& value) {
    // Set before the value is checked, so after a failed parse Has() is also true for the flag
    // whose value was refused.
    flag.given = true;
    switch (flag.kind) {
        case Kind::Switch: return true;
        case Kind::Text:
            flag.text = value;
            return true;
        case Kind::Integer: {
            std::int64_t v = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of
            // the end and is refused. It takes no leading space or plus sign, and a number too
            // large for 64 bits ends here too, through ec.
            if (ec != std::errc() || ptr != value.data() + value.size() || value.empty()) {
                error_ = "--" + name + ": \"" + value + "\" is not a whole number";
                return false;
            }
            if (v < flag.minInteger || v > flag.maxInteger) {
                error_ = "--" + name + ": " + value + " is out of range (" + std::to_string(flag.minInteger) + " to " +
                         std::to_string(flag.maxInteger) + ")";
                return false;
            }
            flag.integer = v;
            return true;
        }
        case Kind::Number: {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            // strtod also accepts "inf" and "nan". The finite test has to come before the range
            // test, because a NaN compares false with both limits and would pass them.
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(v)) {
                error_ = "--" + name + ": \"" + value + "\" is not a number";
                return false;
            }
            if (v < flag.minNumber || v > flag.maxNumber) {
                error_ = "--" + name + ": " + value + " is out of range";
                return false;
            }
            flag.number = v;
            return true;
        }
    }
    return false;
}

bool CommandLine::Parse(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help does not end the parse: later arguments are still checked, and an error among them
        // still makes Parse return false.
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        // A bare "--" is refused along with words that lack the prefix, since there are no
        // positional arguments.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            error_ = "unexpected argument \"" + arg + "\"";
            return false;
        }
        std::string name = arg.substr(2), value;
        bool inlineValue = false;
        // Only the first '=' splits, so "--data=a=b" gives the name "data" and the value "a=b".
        // "--data=" counts as an inline empty value and does not take the next argument.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        auto it = flags_.find(name);
        if (it == flags_.end()) {
            error_ = "unknown flag --" + name;
            return false;
        }
        Flag& flag = it->second;
        if (flag.kind == Kind::Switch) {
            if (inlineValue) {
                error_ = "--" + name + " takes no value";
                return false;
            }
            flag.given = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error_ = "--" + name + " needs a value (" + flag.valueName + ")";
                return false;
            }
            // The next argument is taken whatever it looks like, so a value may start with a dash,
            // as in "--offset -5"; equally, a "--help" in this place becomes the value.
            value = args[++i];
        }
        if (!SetValue(name, flag, value)) return false;
    }
    return true;
}

std::string CommandLine::Usage() const {
    std::string out = "Usage: " + program_ + " [flags]\n" + summary_ + "\n\nFlags:\n";
    for (auto& name : order_) {
        const Flag& f = flags_.at(name);
        std::string left = "  --" + name + (f.valueName.empty() ? "" : " " + f.valueName);
        // Help texts line up at column 30: "  --port PORT" has 13 characters and gets 17 spaces. A
        // left part of 30 or more gets two spaces instead, so it never touches its help text.
        if (left.size() < 30) left.resize(30, ' ');
        else left += "  ";
        out += left + f.help;
        switch (f.kind) {
            case Kind::Text:
                if (!f.defaultText.empty()) out += " (default " + f.defaultText + ")";
                break;
            case Kind::Integer: out += " (default " + std::to_string(f.defaultInteger) + ")"; break;
            case Kind::Number: {
                char buf[32];
                // %g drops trailing zeros, so a default of 0.5 shows as 0.5, where std::to_string
                // would give 0.500000.
                std::snprintf(buf, sizeof buf, "%g", f.defaultNumber);
                out += std::string(" (default ") + buf + ")";
                break;
            }
            case Kind::Switch: break;
        }
        out += "\n";
    }
    // Parse handles --help itself and it is not in the flag table, so its line is written by hand.
    out += "  --help                      show this help\n";
    return out;
}

bool CommandLine::Has(std::string_view name) const {
    auto it = flags_.find(name);
    // A default does not count as given; callers use this to tell "--data data" from no flag at
    // all.
    return it != flags_.end() && it->second.given;
}
bool CommandLine::Switch(std::string_view name) const { return Has(name); }
std::string CommandLine::Text(std::string_view name) const {
    auto it = flags_.find(name);
    // An undeclared name reads as empty rather than failing. The kind is not checked here or in
    // the numeric readers, so a name must be read with the reader that matches its declaration.
    return it == flags_.end() ? std::string() : it->second.text;
}
std::int64_t CommandLine::Integer(std::string_view name) const {
    auto it = flags_.find(name);
    return it == flags_.end() ? 0 : it->second.integer;
}
double CommandLine::Number(std::string_view name) const {
    auto it = flags_.find(name);
    return it == flags_.end() ? 0.0 : it->second.number;
}
