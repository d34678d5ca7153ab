/*
 * Works out one English language name from an override or from the process environment. Name
 * returns the override if there is one; otherwise EnvironmentLocale picks a locale string and
 * FromLocale cuts it into language, script and region and looks the language up in a table.
 * SetOverride uses the same tables in reverse order of trust: a known name first, then a locale,
 * then the raw text. The override is the only state kept between calls, so a changed environment
 * variable shows up in the next Name call.
 */
#include "platform/assets/SystemLanguage.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/log/Log.h"

namespace {

// Both an answer to callers and the mark by which SetOverride sees that FromLocale recognized
// nothing.
constexpr const char* kUnknown = "Unknown";

// ISO 639 language codes (with their withdrawn spellings) and the names games know them by.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},     {"eu", "Basque"},       {"be", "Belarusian"},
    {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"zh", "Chinese"},      {"cs", "Czech"},
    {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},      {"et", "Estonian"},
    {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},       {"de", "German"},
    {"el", "Greek"},      {"he", "Hebrew"},     {"iw", "Hebrew"},       {"hu", "Hungarian"},
    {"is", "Icelandic"},  {"id", "Indonesian"}, {"in", "Indonesian"},   {"it", "Italian"},
    {"ja", "Japanese"},   {"ko", "Korean"},     {"lv", "Latvian"},      {"lt", "Lithuanian"},
    {"nb", "Norwegian"},  {"nn", "Norwegian"},  {"no", "Norwegian"},    {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"mo", "Romanian"},     {"ru", "Russian"},
    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sh", "SerboCroatian"},
    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"es", "Spanish"},      {"sv", "Swedish"},
    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},    {"vi", "Vietnamese"},
    {"hi", "Hindi"},
};

// The language table holds only plain "Chinese", so CanonicalName and IsChinese need this list to
// know the two script variants.
constexpr std::array<std::string_view, 3> kChineseNames{"Chinese", "ChineseSimplified", "ChineseTraditional"};

// The optional keeps "no override" apart from an override that is an empty string, which
// SetOverride stores like other unrecognized text.
std::optional<std::string>& Override() {
    static std::optional<std::string> value;
    return value;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True for an empty string as well, so callers test the length beside it.
bool AllAlpha(std::string_view s) {
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Expects lowercase parts, as FromLocale makes them. The script outranks the region: "zh-Hans-TW"
// gives ChineseSimplified although TW alone would give ChineseTraditional.
std::string ChineseName(std::string_view script, std::string_view region) {
    if (script == "hans") return "ChineseSimplified";
    if (script == "hant") return "ChineseTraditional";
    if (region == "cn" || region == "sg" || region == "my") return "ChineseSimplified";
    if (region == "tw" || region == "hk" || region == "mo") return "ChineseTraditional";
    return "Chinese";
}

// The known name equal to `name` ignoring letter case, or empty.
std::string CanonicalName(std::string_view name) {
    const std::string lower = Lower(name);
    auto same = [&](std::string_view known) { return Lower(known) == lower; };
    for (auto& [code, known] : kLanguages)
        if (same(known)) return std::string(known);
    for (std::string_view known : kChineseNames)
        if (same(known)) return std::string(known);
    // Accepting "unknown" here lets an override force the unknown language without the warning in
    // SetOverride.
    if (same(kUnknown)) return kUnknown;
    return {};
}

// The locale setting that decides: LANGUAGE's first entry, then LC_ALL, LC_MESSAGES, LANG.
std::string EnvironmentLocale() {
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view entries(list);
        while (!entries.empty()) {
            const std::size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            // Empty entries are skipped, so ":fr:de" yields "fr"; a list of nothing but colons
            // falls through to the other variables.
            if (!entry.empty()) return std::string(entry);
            if (colon == std::string_view::npos) break;
            entries.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the next one is tried.
        if (value && *value) return value;
    }
    return {};
}

}  // namespace

std::string SystemLanguage::FromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier], or a language tag such as "zh-Hant-TW".
    const std::size_t cut = locale.find_first_of(".@");
    // Without a codeset or modifier, cut is npos and substr keeps the whole string. "sr_RS@latin"
    // becomes "sr_RS", so the modifier has no say in the result.
    const std::string_view tag = locale.substr(0, cut);
    if (tag == "C" || tag == "POSIX") return "English";

    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= makes the loop run once even for an empty tag, so parts has at least one element and
    // front() below is valid. "zh-Hant-TW" becomes "zh", "hant", "tw".
    while (start <= tag.size()) {
        std::size_t end = tag.find_first_of("_-", start);
        if (end == std::string_view::npos) end = tag.size();
        parts.push_back(Lower(tag.substr(start, end - start)));
        start = end + 1;
    }
    const std::string& language = parts.front();
    // Three-letter codes pass this check, but the table has only two-letter ones, so they end as
    // "Unknown" at the bottom.
    if (language.size() < 2 || language.size() > 3 || !AllAlpha(language)) return kUnknown;

    std::string script, region;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // Four letters are a script only before a region, and the first match of each kind wins. A
        // region is two letters or three digits, as in "es-419"; other parts, such as variants,
        // are ignored.
        if (p.size() == 4 && AllAlpha(p) && script.empty() && region.empty())
            script = p;
        else if (((p.size() == 2 && AllAlpha(p)) || (p.size() == 3 && AllDigits(p))) && region.empty())
            region = p;
    }
    if (language == "zh") return ChineseName(script, region);
    for (auto& [code, name] : kLanguages)
        if (code == language) return std::string(name);
    return kUnknown;
}

std::string SystemLanguage::Name() {
    if (Override()) return *Override();
    const std::string locale = EnvironmentLocale();
    return locale.empty() ? kUnknown : FromLocale(locale);
}

bool SystemLanguage::IsChinese() {
    const std::string name = Name();
    for (std::string_view chinese : kChineseNames)
        if (name == chinese) return true;
    return false;
}

void SystemLanguage::SetOverride(std::string name) {
    // Names go first because a full name is not a locale: "german" is too long for a language code
    // in FromLocale, while "de" matches no name here and is resolved by the next step.
    if (std::string canonical = CanonicalName(name); !canonical.empty()) {
        Override() = std::move(canonical);
        return;
    }
    if (std::string fromLocale = FromLocale(name); fromLocale != kUnknown) {
        Override() = std::move(fromLocale);
        return;
    }
    Log::Warning("SystemLanguage: '" + name + "' is no known language; using it as given");
    Override() = std::move(name);
}

void SystemLanguage::ClearOverride() { Override().reset(); }
bool SystemLanguage::HasOverride() { return Override().has_value(); }
