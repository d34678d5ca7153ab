#pragma once
// The process-wide table of texts by key for the device language, read from the language
// resources under data/Localization/ (lines "key = text", "\n" for a line break). A missing
// key never fails: the key itself is returned.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/Object.h"

class GameObject;

class Localization {
public:
    // Folder of the language resources, relative to the data folder.
    static std::string filePath;
    static bool localizationLoaded;
    static std::string currentLanguage;
    // Objects whose Localize component is re-applied when the language changes.
    static std::vector<Ref<GameObject>> localizeGameObjects;

    static std::string Get(std::string_view key);
    static std::string Get(GameObject* currentGameObject, std::string_view key);
    static void Set(std::string_view key, std::string_view value);
    static void Load();

    static const std::string& language() { return currentLanguage; }
    static void SetLanguage(std::string_view name);

    // The loaded table in file order.
    static const std::vector<std::pair<std::string, std::string>>& Entries();
    // Parses a resource's text into the table (as Load does after reading it).
    static void ParseInto(std::string_view text);
    // Back to the state of a fresh process (tests).
    static void ResetForTests();

private:
    static std::vector<std::pair<std::string, std::string>> dictionary_;
    static std::unordered_map<std::string, size_t> index_;
};
