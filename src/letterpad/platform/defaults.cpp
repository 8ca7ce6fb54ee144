/*
 * Keeps user defaults as two JSON objects, stored values and registered fallbacks, and reads check
 * stored values first. Only stored values reach persist through synchronize. MemoryUserDefaults
 * keeps the last written values and counts flushes.
 */
#include <letterpad/platform/defaults.h>

#include <letterpad/platform/services.h>

namespace platform {

UserDefaults& UserDefaults::standard() {
    return *services().defaults;
}

void UserDefaults::registerDefaults(const std::map<std::string, nlohmann::json>& defaults) {
    // A later registration of the same key replaces the earlier fallback but never touches a
    // stored value.
    for (const auto& [key, value] : defaults) {
        registered_[key] = value;
    }
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) const {
    if (auto it = stored_.find(key); it != stored_.end()) {
        return *it;
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return *it;
    }
    return std::nullopt;
}

// Numbers count as true when nonzero: 0 reads false, 2.5 true. Strings and other kinds read false.
bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0;
    }
    return false;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

void UserDefaults::setBool(bool value, const std::string& key) {
    stored_[key] = value;
}

void UserDefaults::setString(const std::string& value, const std::string& key) {
    stored_[key] = value;
}

bool UserDefaults::synchronize() {
    return persist(stored_);
}

MemoryUserDefaults::MemoryUserDefaults(nlohmann::json initial) {
    // A non-object initial value is dropped, so stored_ stays an empty object.
    if (initial.is_object()) {
        stored_ = std::move(initial);
    }
}

bool MemoryUserDefaults::persist(const nlohmann::json& values) {
    ++flushes_;
    persisted_ = values;
    return true;
}

}  // namespace platform
