#pragma once
// Flags of the programs: "--name value", "--name=value" and "--switch". Unknown flags and
// bad values are errors that the program reports with its usage and exit code 2.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CommandLine {
public:
    enum class Kind { Switch, Text, Integer, Number };

    explicit CommandLine(std::string program, std::string summary);

    // Declares a flag; `valueName` shows in the usage ("--port PORT").
    void AddSwitch(std::string name, std::string help);
    void AddText(std::string name, std::string valueName, std::string help, std::string defaultValue = "");
    void AddInteger(std::string name, std::string valueName, std::string help, std::int64_t defaultValue,
                    std::int64_t min, std::int64_t max);
    void AddNumber(std::string name, std::string valueName, std::string help, double defaultValue, double min, double max);

    // False with error() set on an unknown flag, a missing or bad value. "--help" sets helpRequested().
    bool Parse(int argc, const char* const* argv);
    bool Parse(const std::vector<std::string>& args);

    bool helpRequested() const { return help_; }
    const std::string& error() const { return error_; }
    std::string Usage() const;

    bool Has(std::string_view name) const;  // given on the command line
    bool Switch(std::string_view name) const;
    std::string Text(std::string_view name) const;
    std::int64_t Integer(std::string_view name) const;
    double Number(std::string_view name) const;

private:
    struct Flag {
        Kind kind;
        std::string valueName;
        std::string help;
        std::string defaultText;
        std::int64_t defaultInteger = 0, minInteger = 0, maxInteger = 0;
        double defaultNumber = 0, minNumber = 0, maxNumber = 0;
        bool given = false;
        std::string text;
        std::int64_t integer = 0;
        double number = 0;
    };
    bool SetValue(const std::string& name, Flag& flag, const std::string& value);

    std::string program_;
    std::string summary_;
    std::map<std::string, Flag, std::less<>> flags_;
    std::vector<std::string> order_;
    bool help_ = false;
    std::string error_;
};
