/*
 * Finds templates by name, parses each file once and shares the result. Get fills entries_ on
 * first use, failures included, and Add puts text straight into the same map, so later calls to
 * Get and Exists answer from there without the disk.
 */
#include "platform/scene/TemplateLibrary.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/assets/Assets.h"
#include "platform/log/Log.h"

TemplateLibrary::TemplateLibrary() = default;
TemplateLibrary::~TemplateLibrary() = default;

bool TemplateLibrary::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/') return false;
    size_t partStart = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        // The end of the name counts as a final slash, so the last part is checked too:
        // "props/Door" is cut at 5 and 10, while "props//Door" fails on an empty part.
        if (i == name.size() || name[i] == '/') {
            const std::string_view part = name.substr(partStart, i - partStart);
            if (part.empty() || part == "." || part == "..") return false;
            partStart = i + 1;
            continue;
        }
        const char ch = name[i];
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                        ch == '-' || ch == '.' || ch == ' ';
        if (!ok) return false;
    }
    return true;
}

std::string TemplateLibrary::PathOf(std::string_view name) const {
    return Assets::DataDirectory() + "/templates/" + std::string(name) + ".json";
}

// For a name not yet loaded this checks only that the file is there; a later Get can still fail on
// its content.
bool TemplateLibrary::Exists(std::string_view name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) return !it->second.missing;
    if (!IsValidName(name)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(PathOf(name), ec);
}

std::shared_ptr<const nlohmann::json> TemplateLibrary::Get(std::string_view name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) return it->second.json;
    // The entry is made before the checks so that a failure is remembered: the next Get returns
    // its null json without reading or logging again. A file created afterwards is seen only after
    // Clear.
    Entry& entry = entries_[std::string(name)];
    if (!IsValidName(name)) {
        entry.missing = true;
        Log::Error("Template name \"" + std::string(name) + "\" is not a valid template name");
        return nullptr;
    }
    const std::string path = PathOf(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        entry.missing = true;  // the caller reports it, with where the name came from
        return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        entry.missing = true;
        Log::Error(path + ": /: not a valid JSON object; template \"" + std::string(name) + "\" skipped");
        return nullptr;
    }
    entry.json = std::make_shared<const nlohmann::json>(std::move(parsed));
    return entry.json;
}

bool TemplateLibrary::Add(std::string_view name, std::string_view jsonText) {
    auto parsed = nlohmann::json::parse(jsonText, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        Log::Error("Template \"" + std::string(name) + "\": not a valid JSON object");
        return false;
    }
    // Replaces a remembered failure as well. Callers still holding the old template keep it alive
    // through their shared_ptr.
    entries_[std::string(name)] = Entry{std::make_shared<const nlohmann::json>(std::move(parsed)), false};
    return true;
}

void TemplateLibrary::Clear() { entries_.clear(); }
