// CException: a message of at most 1023 characters, copied whole.
#include "runtime/Exception.h"

#include <cstring>

// Copies the text into the object's own array, so a caught exception does not depend on the
// caller's buffer. Null gets a default text, and a message of 2000 characters keeps its first
// 1023.
CException::CException(const char* message)
{
    if (message == nullptr)
        message = "Base exception";
    std::size_t length = std::strlen(message);
    if (length > MAX_MESSAGE)
        length = MAX_MESSAGE;
    std::memcpy(m_message, message, length);
    m_message[length] = '\0';
}

CException::CException(const CException& other)
{
    std::memcpy(m_message, other.m_message, sizeof(m_message));
}

CException& CException::operator=(const CException& other)
{
    std::memcpy(m_message, other.m_message, sizeof(m_message));
    return *this;
}

CException::~CException() = default;
