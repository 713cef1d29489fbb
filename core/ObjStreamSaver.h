#pragma once
// Base for objects that save registered fields as hexadecimal text into a
// string stream and read them back in the same order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

// A text buffer with a read position.
class TStringStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string text) : Data_(std::move(text)) {}
    void Write(const std::string& s) { Data_ += s; }
    // Up to n characters from the read position; fewer at the end.
    std::string Read(size_t n);
    size_t Size() const { return Data_.size(); }
    size_t Position() const { return Pos_; }
    void Seek(size_t pos) { Pos_ = pos < Data_.size() ? pos : Data_.size(); }
    const std::string& DataString() const { return Data_; }
private:
    std::string Data_;
    size_t Pos_ = 0;
};

enum TSaveFieldKind : int32_t {
    sfkObject = 5,  // a nested TSaveDataClass
    sfkRaw = 6,     // Size bytes
    sfkString = 7,  // a std::string
    sfkSkip = 9,    // neither saved nor read
};

struct TSaveField {
    void* Data;
    int32_t Size;  // bytes; for strings the character count
    int32_t Kind;
};

class TSaveDataClass : public TEngineObject {
public:
    // Plain construction is refused: use the tagged constructor (Init).
    struct InitTag {};
    TSaveDataClass();
    explicit TSaveDataClass(InitTag);
    const char* ClassName() const override { return "TSaveDataClass"; }

    void AddField(void* data, int32_t size, int32_t kind);
    void AddData(void* data, int32_t size) { AddField(data, size, sfkRaw); }

    virtual void SaveToString(TStringStream& stream);
    // Returns false after a reported failure (bad text, oversized count).
    virtual bool LoadFromString(TStringStream& stream);

protected:
    TStringStream* Stream = nullptr;
    std::vector<TSaveField> Fields;
};
