#pragma once
// The values the SDK keeps in its stores and archives, as the platform's
// object kinds have them: NSNull, numbers (boolean, integer, double),
// strings, dates, bytes, arrays, dictionaries with string keys, and
// archivable SDK objects (LMArchivable). A missing value (nil) is its own
// kind and is never stored inside a container.
//
// Arrays, dictionaries and objects are shared, as the platform's mutable
// containers are: copying an LMValue copies the reference, so a dictionary
// taken out of the data store and changed is changed in the store.
// Not thread-safe: the SDK's values live on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LMValue;
using LMArray = std::vector<LMValue>;
using LMDictionary = std::map<std::string, LMValue>;

// An SDK object that can be written to an archive: its class name and its
// fields under their archive keys.
class LMArchivable {
public:
    virtual ~LMArchivable() = default;
    virtual std::string ArchiveClassName() const = 0;
    virtual void EncodeWithCoder(LMDictionary& coder) const = 0;
};

class LMValue {
public:
    enum Kind {
        KIND_NIL = 0,
        KIND_NULL,  // NSNull
        KIND_BOOL,
        KIND_INT,
        KIND_DOUBLE,
        KIND_STRING,
        KIND_DATE,  // seconds since 1 January 1970
        KIND_DATA,
        KIND_ARRAY,
        KIND_DICTIONARY,
        KIND_OBJECT,
    };

    LMValue() = default;
    static LMValue Null();
    static LMValue Bool(bool value);
    static LMValue Int(int64_t value);
    static LMValue Double(double value);
    static LMValue String(std::string value);
    static LMValue Date(double secondsSince1970);
    static LMValue Data(std::string bytes);
    // New empty containers, or the given shared ones.
    static LMValue Array(std::shared_ptr<LMArray> array = nullptr);
    static LMValue Dictionary(std::shared_ptr<LMDictionary> dictionary = nullptr);
    static LMValue Object(std::shared_ptr<LMArchivable> object);

    Kind GetKind() const { return kind_; }
    bool IsNil() const { return kind_ == KIND_NIL; }
    bool IsNull() const { return kind_ == KIND_NULL; }
    bool IsNumber() const { return kind_ == KIND_BOOL || kind_ == KIND_INT || kind_ == KIND_DOUBLE; }
    bool IsString() const { return kind_ == KIND_STRING; }
    bool IsDate() const { return kind_ == KIND_DATE; }
    bool IsData() const { return kind_ == KIND_DATA; }
    bool IsArray() const { return kind_ == KIND_ARRAY; }
    bool IsDictionary() const { return kind_ == KIND_DICTIONARY; }
    bool IsObject() const { return kind_ == KIND_OBJECT; }
    // The string equals text (case-sensitive); false for every other kind.
    bool IsString(const char* text) const { return kind_ == KIND_STRING && text_ == text; }

    // Numbers as the platform converts them (false, 0 and 0.0 for other kinds).
    bool AsBool() const;
    int64_t AsInt() const;
    double AsDouble() const;
    // Strings and data: the text or bytes; empty for other kinds.
    const std::string& AsString() const { return text_; }
    double AsDate() const { return number_; }
    // The shared container or object; null for other kinds.
    const std::shared_ptr<LMArray>& ArrayRef() const { return array_; }
    const std::shared_ptr<LMDictionary>& DictionaryRef() const { return dictionary_; }
    const std::shared_ptr<LMArchivable>& ObjectRef() const { return object_; }
    template <class T>
    std::shared_ptr<T> ObjectAs() const
    {
        return std::dynamic_pointer_cast<T>(object_);
    }

    // Equal kinds and contents (numbers across their kinds by value, as the
    // platform compares them); objects by identity.
    bool operator==(const LMValue& other) const;
    bool operator!=(const LMValue& other) const { return !(*this == other); }

private:
    Kind kind_ = KIND_NIL;
    double number_ = 0.0;
    int64_t integer_ = 0;
    std::string text_;
    std::shared_ptr<LMArray> array_;
    std::shared_ptr<LMDictionary> dictionary_;
    std::shared_ptr<LMArchivable> object_;
};

// The value under key, or nil.
LMValue LMDictionaryGet(const LMDictionary& dictionary, const std::string& key);
