/*
 * Loads the texts of one language into a table and answers lookups by key. The pairs sit in
 * dictionary_ in file order and index_ maps a key to its position there, so the two must change
 * together. The first Get runs Languages::Init, which picks the language and calls SetLanguage;
 * that reloads the table and re-applies the registered Localize elements. After a failed load
 * localizationLoaded stays false and Get returns keys.
 */
#include "core/Localization.h"

#include "core/Languages.h"
#include "core/Localize.h"
#include "platform/assets/Assets.h"
#include "platform/log/Log.h"
#include "platform/scene/GameObject.h"

std::string Localization::filePath = "Localization/";
bool Localization::localizationLoaded = false;
std::string Localization::currentLanguage = "Example";
std::vector<Ref<GameObject>> Localization::localizeGameObjects;
std::vector<std::pair<std::string, std::string>> Localization::dictionary_;
std::unordered_map<std::string, size_t> Localization::index_;

namespace {
// Language resource names are plain words, so a name can never reach outside the folder.
bool IsLanguageName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!ok) return false;
    }
    return true;
}
}  // namespace

std::string Localization::Get(std::string_view key) {
    // After the first call this returns at once, also for the lookups made while Init itself is
    // still re-applying elements.
    Languages::Init();
    if (!localizationLoaded) {
        Log::Warning("[Localization] Localization hasn't been loaded yet.");
        return std::string(key);
    }
    auto it = index_.find(std::string(key));
    if (it != index_.end()) return dictionary_[it->second].second;
    Log::Warning("[Localization] Could not find the key " + std::string(key));
    return std::string(key);
}

std::string Localization::Get(GameObject*, std::string_view key) { return Get(key); }

void Localization::Set(std::string_view key, std::string_view value) {
    // Load empties the table, so it has to run before the new value goes in.
    if (!localizationLoaded) Load();
    auto it = index_.find(std::string(key));
    if (it != index_.end()) {
        dictionary_[it->second].second = std::string(value);
        return;
    }
    // The size before the append is the position the new pair is about to take: with five pairs
    // stored, the key maps to 5.
    index_.emplace(std::string(key), dictionary_.size());
    dictionary_.emplace_back(std::string(key), std::string(value));
}

void Localization::Load() {
    Log::Info("LoadLocalization Load");
    if (localizationLoaded) return;
    // The old texts go before the file is looked for, so a failed load leaves an empty table and
    // not the previous language.
    dictionary_.clear();
    index_.clear();
    const std::string path = filePath + currentLanguage;
    std::string text;
    if (!IsLanguageName(currentLanguage) || Assets::ResolveFile(path, {".txt"}).empty() || !Assets::LoadText(path, text)) {
        Log::Warning("[Localization] Localization not found: " + path);
        return;
    }
    ParseInto(text);
    localizationLoaded = true;
}

void Localization::ParseInto(std::string_view text) {
    static constexpr std::string_view kSeparator = " = ";
    size_t lineStart = 0;
    // The last line needs no line break. For "a = b" lineEnd becomes 5 and lineStart 6, which ends
    // the loop.
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // The first separator counts: "k = a = b" gives key "k" and text "a = b". A line without
        // one, such as a blank line, is skipped.
        const size_t sep = line.find(kSeparator);
        if (sep == std::string_view::npos) continue;
        std::string key(line.substr(0, sep));
        std::string value;
        const std::string_view raw = line.substr(sep + kSeparator.size());
        value.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                value += '\n';
                ++i;
            } else {
                value += raw[i];
            }
        }
        // The first occurrence of a key keeps its text; later ones are dropped.
        if (index_.count(key)) {
            Log::Warning("[Localization] Identical keys (" + key + ") found while loading localization");
            continue;
        }
        index_.emplace(key, dictionary_.size());
        dictionary_.emplace_back(std::move(key), std::move(value));
    }
}

void Localization::SetLanguage(std::string_view name) {
    currentLanguage = std::string(name);
    // Load returns early while this flag is set, so it must be cleared to read the new language.
    localizationLoaded = false;
    Load();
    // Copy: re-applying may register more objects.
    auto objects = localizeGameObjects;
    for (auto& ref : objects)
        if (GameObject* o = ref.Get())
            if (auto* l = o->GetComponent<Localize>()) l->LoadKey();
    std::erase_if(localizeGameObjects, [](const Ref<GameObject>& r) { return !r; });
}

const std::vector<std::pair<std::string, std::string>>& Localization::Entries() { return dictionary_; }

void Localization::ResetForTests() {
    filePath = "Localization/";
    localizationLoaded = false;
    currentLanguage = "Example";
    localizeGameObjects.clear();
    dictionary_.clear();
    index_.clear();
    Languages::isInitLanguages = false;
}
