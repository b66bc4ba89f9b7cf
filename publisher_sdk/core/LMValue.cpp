/*
 * Builds tagged values, converts numbers and compares values. Each factory starts from a nil value
 * and sets the kind with the fields that kind uses. Numbers fill both the integer and the double
 * field, so AsInt and AsDouble can answer without converting.
 */
#include "LMValue.h"

LMValue LMValue::Null()
{
    LMValue value;
    value.kind_ = KIND_NULL;
    return value;
}

LMValue LMValue::Bool(bool flag)
{
    LMValue value;
    value.kind_ = KIND_BOOL;
    value.integer_ = flag ? 1 : 0;
    value.number_ = flag ? 1.0 : 0.0;
    return value;
}

LMValue LMValue::Int(int64_t number)
{
    LMValue value;
    value.kind_ = KIND_INT;
    value.integer_ = number;
    value.number_ = double(number);
    return value;
}

LMValue LMValue::Double(double number)
{
    LMValue value;
    value.kind_ = KIND_DOUBLE;
    value.number_ = number;
    // The fraction is cut off: 2.7 gives 2 and -2.7 gives -2. Converting a double outside the
    // int64_t range is undefined, so such values give 0, as does NaN, which fails both
    // comparisons.
    value.integer_ = (number >= -9.2e18 && number <= 9.2e18) ? int64_t(number) : 0;
    return value;
}

LMValue LMValue::String(std::string text)
{
    LMValue value;
    value.kind_ = KIND_STRING;
    value.text_ = std::move(text);
    return value;
}

LMValue LMValue::Date(double secondsSince1970)
{
    LMValue value;
    value.kind_ = KIND_DATE;
    value.number_ = secondsSince1970;
    return value;
}

LMValue LMValue::Data(std::string bytes)
{
    LMValue value;
    value.kind_ = KIND_DATA;
    value.text_ = std::move(bytes);
    return value;
}

LMValue LMValue::Array(std::shared_ptr<LMArray> array)
{
    LMValue value;
    value.kind_ = KIND_ARRAY;
    // A null pointer becomes a new empty container, because operator== dereferences the pointer
    // without a check.
    value.array_ = array ? std::move(array) : std::make_shared<LMArray>();
    return value;
}

LMValue LMValue::Dictionary(std::shared_ptr<LMDictionary> dictionary)
{
    LMValue value;
    value.kind_ = KIND_DICTIONARY;
    value.dictionary_ = dictionary ? std::move(dictionary) : std::make_shared<LMDictionary>();
    return value;
}

LMValue LMValue::Object(std::shared_ptr<LMArchivable> object)
{
    LMValue value;
    // A null object gives a nil value, not an object kind with nothing behind it.
    if (!object)
        return value;
    value.kind_ = KIND_OBJECT;
    value.object_ = std::move(object);
    return value;
}

bool LMValue::AsBool() const
{
    // A double is tested by its own field: 0.5 is true although its integer field is 0.
    return IsNumber() && (kind_ == KIND_DOUBLE ? number_ != 0.0 : integer_ != 0);
}

int64_t LMValue::AsInt() const
{
    return IsNumber() ? integer_ : 0;
}

double LMValue::AsDouble() const
{
    return IsNumber() ? number_ : 0.0;
}

bool LMValue::operator==(const LMValue& other) const
{
    if (IsNumber() && other.IsNumber()) {
        // Integers are compared as integers: 9007199254740993 and 9007199254740992 would be equal
        // as doubles.
        if (kind_ != KIND_DOUBLE && other.kind_ != KIND_DOUBLE)
            return integer_ == other.integer_;
        return number_ == other.number_;
    }
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case KIND_NIL:
    case KIND_NULL: return true;
    case KIND_STRING:
    case KIND_DATA: return text_ == other.text_;
    case KIND_DATE: return number_ == other.number_;
    // Two references to the same container are equal at once; otherwise the elements are compared
    // through this operator again.
    case KIND_ARRAY: return array_ == other.array_ || *array_ == *other.array_;
    case KIND_DICTIONARY: return dictionary_ == other.dictionary_ || *dictionary_ == *other.dictionary_;
    case KIND_OBJECT: return object_ == other.object_;
    default: return false;
    }
}

LMValue LMDictionaryGet(const LMDictionary& dictionary, const std::string& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? LMValue() : found->second;
}
