#pragma once
// Templates (object trees in JSON) by name: data/templates/<name>.json, read on first use
// and kept parsed. Names are letters, digits, '_', '-', '.', ' ' and '/' separated parts,
// never absolute and never "..", so a name from data can only reach the templates folder.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class TemplateLibrary {
public:
    TemplateLibrary();
    ~TemplateLibrary();

    bool Exists(std::string_view name);
    // The parsed template, or nullptr when missing (not logged: the caller says where the
    // name came from) or not valid JSON (logged).
    std::shared_ptr<const nlohmann::json> Get(std::string_view name);
    // The file a template is read from (for messages).
    std::string PathOf(std::string_view name) const;
    // A template given as text (tests, tools, generated content); replaces a loaded one.
    bool Add(std::string_view name, std::string_view jsonText);
    void Clear();

    static bool IsValidName(std::string_view name);

private:
    struct Entry {
        std::shared_ptr<const nlohmann::json> json;
        bool missing = false;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};
