#pragma once

// The standard user defaults: registered defaults under stored values, text
// and Boolean values by key, and a flush to storage.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

class UserDefaults {
  public:
    virtual ~UserDefaults() = default;

    static UserDefaults& standard();

    void registerDefaults(const std::map<std::string, nlohmann::json>& defaults);
    // False when the key holds neither a stored nor a registered Boolean.
    bool boolForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setBool(bool value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    std::optional<nlohmann::json> objectForKey(const std::string& key) const;
    // Writes stored values to the backing store. Returns false when that failed.
    bool synchronize();

  protected:
    virtual bool persist(const nlohmann::json& values) = 0;

    // Values loaded from storage by the implementation.
    nlohmann::json stored_ = nlohmann::json::object();

  private:
    nlohmann::json registered_ = nlohmann::json::object();
};

// In-memory defaults; `persist` records what would have been written.
class MemoryUserDefaults : public UserDefaults {
  public:
    explicit MemoryUserDefaults(nlohmann::json initial = nlohmann::json::object());
    int flushCount() const { return flushes_; }
    const nlohmann::json& lastPersisted() const { return persisted_; }

  protected:
    bool persist(const nlohmann::json& values) override;

  private:
    int flushes_ = 0;
    nlohmann::json persisted_;
};

}  // namespace platform
