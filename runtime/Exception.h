// The one exception type of the system, thrown by value with a formatted message.
// Host and Server share the type: default visibility and an out-of-line key function
// give it one identity on both sides of the library boundary.
#pragma once

#define TH_SHARED_TYPE __attribute__((visibility("default")))

class TH_SHARED_TYPE CException
{
public:
    static constexpr int MAX_MESSAGE = 1023;

    explicit CException(const char* message);
    CException(const CException& other);
    CException& operator=(const CException& other);
    virtual ~CException();

    const char* GetMessage() const { return m_message; }

private:
    char m_message[MAX_MESSAGE + 1];
};
