/*
 * Reads typed values out of the variant an AttributeValue holds, each reader giving an empty
 * result for any other kind, and compares values, with nested dictionaries compared by their
 * contents rather than by the shared pointer that holds them.
 */
#include <letterpad/graphics/attribute_value.h>

namespace letterpad::inline v1 {

AttributeValue::AttributeValue(AttributeDictionary value)
    : value_(std::make_shared<const AttributeDictionary>(std::move(value))) {}

std::optional<bool> AttributeValue::asBool() const {
    if (const auto* v = std::get_if<bool>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<std::int64_t> AttributeValue::asInteger() const {
    if (const auto* v = std::get_if<std::int64_t>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<double> AttributeValue::asReal() const {
    if (const auto* v = std::get_if<double>(&value_)) {
        return *v;
    }
    // An integer 3 comes back here as 3.0, while asInteger never gives back a real.
    if (const auto* v = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*v);
    }
    return std::nullopt;
}

std::optional<std::string> AttributeValue::asString() const {
    if (const auto* v = std::get_if<std::string>(&value_)) {
        return *v;
    }
    return std::nullopt;
}

const AttributeDictionary* AttributeValue::asDictionary() const {
    if (const auto* v = std::get_if<std::shared_ptr<const AttributeDictionary>>(&value_)) {
        return v->get();
    }
    return nullptr;
}

bool operator==(const AttributeValue& a, const AttributeValue& b) {
    const auto* da = a.asDictionary();
    const auto* db = b.asDictionary();
    // Variant equality would compare the shared pointers, so two separately built dictionaries
    // with equal entries would differ; here a dictionary equals only another dictionary with equal
    // entries.
    if (da != nullptr || db != nullptr) {
        return da != nullptr && db != nullptr && *da == *db;
    }
    // Values of different kinds never match: integer 1 and real 1.0, or true and integer 1,
    // compare unequal.
    return a.value_ == b.value_;
}

}  // namespace letterpad::inline v1
