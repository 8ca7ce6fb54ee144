#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace letterpad::inline v1 {

class AttributeValue;

// A dictionary with text keys and values of the few kinds that attribute and
// attachment dictionaries carry. Lookup accepts std::string_view keys.
using AttributeDictionary = std::map<std::string, AttributeValue, std::less<>>;

// One value of an attribute or attachment dictionary: a Boolean, an integer,
// a real number, a text or a nested dictionary. Immutable once made, so
// nested dictionaries are shared between copies.
class AttributeValue {
  public:
    AttributeValue(bool value) : value_(value) {}
    AttributeValue(int value) : value_(std::int64_t{value}) {}
    AttributeValue(std::int64_t value) : value_(value) {}
    AttributeValue(double value) : value_(value) {}
    AttributeValue(std::string value) : value_(std::move(value)) {}
    AttributeValue(const char* value) : value_(std::string(value)) {}
    AttributeValue(AttributeDictionary value);

    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInteger() const;
    // Integers convert to real numbers here.
    std::optional<double> asReal() const;
    std::optional<std::string> asString() const;
    // Null when the value is not a dictionary.
    const AttributeDictionary* asDictionary() const;

    friend bool operator==(const AttributeValue& a, const AttributeValue& b);

  private:
    std::variant<bool, std::int64_t, double, std::string,
                 std::shared_ptr<const AttributeDictionary>>
        value_;
};

}  // namespace letterpad::inline v1
