/*
 * Tracks where a reader stands in a data file and collects errors and postponed object references;
 * each push needs a matching Pop, which DataPathScope guarantees.
 */
#include "platform/scene/DataContext.h"

void DataContext::PushKey(std::string_view key) {
    std::string escaped;
    for (char ch : key) {
        // JSON-pointer escaping keeps paths unambiguous.
        if (ch == '~') escaped += "~0";
        else if (ch == '/') escaped += "~1";
        else escaped += ch;
    }
    path_.push_back(std::move(escaped));
}

void DataContext::PushIndex(size_t index) { path_.push_back(std::to_string(index)); }

void DataContext::Pop() {
    if (!path_.empty()) path_.pop_back();
}

std::string DataContext::Path() const {
    if (path_.empty()) return "/";
    std::string out;
    for (auto& p : path_) {
        out += '/';
        out += p;
    }
    return out;
}

bool DataContext::Fail(std::string_view reason) {
    errors_.push_back(file_ + ": " + Path() + ": " + std::string(reason));
    return false;
}

void DataContext::DeferObjectReference(std::string path, Resolver resolver) {
    // Owner and location are captured now, since both will have moved on by the time the reference
    // is resolved.
    pending_.push_back({owner_, std::move(path), file_ + ": " + Path(), std::move(resolver)});
}
