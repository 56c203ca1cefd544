// SText260: a short text returned by value; length at most 259, always terminated.
#pragma once

#include <cstdint>
#include <cstring>

// Keeps a text and its length inline, so copying the struct needs no allocation; Assign updates
// both together and treats null as empty.
struct SText260
{
    static constexpr uint32_t MAX_LENGTH = 259;

    uint32_t m_length = 0;
    char m_text[260] = {};

    SText260() = default;
    explicit SText260(const char* text) { Assign(text); }

    void Assign(const char* text)
    {
        std::size_t length = text ? std::strlen(text) : 0;
        // A text of 300 characters is cut to 259, leaving m_text[259] for the terminator.
        if (length > MAX_LENGTH)
            length = MAX_LENGTH;
        if (length)
            std::memcpy(m_text, text, length);
        m_text[length] = '\0';
        m_length = static_cast<uint32_t>(length);
    }
    const char* c_str() const { return m_text; }
    bool empty() const { return m_length == 0; }
};
static_assert(sizeof(SText260) == 264);
