// A DDE client, used to talk to Program Manager on the old shell.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>
#include <ddeml.h>

namespace setup {

class TDDE {
public:
    TDDE();  // raises Exception "DDE: Unable to initialize DDE (code: %d)"
    ~TDDE();
    TDDE(const TDDE&) = delete;
    TDDE& operator=(const TDDE&) = delete;

    HSZ MakeName(const std::string& text);
    void FreeName(HSZ name);
    HCONV Connect(const std::string& service, const std::string& topic);
    void Disconnect(HCONV conversation);
    // False when the partner did not process the command and tolerate is set.
    bool Execute(HCONV conversation, const std::string& command, bool tolerate);
    struct RequestData {
        HDDEDATA Handle;
        const uint8_t* Data;
        DWORD Size;
    };
    RequestData Request(HCONV conversation, const std::string& item, UINT format);
    void ReleaseData(HDDEDATA data);

    DWORD Instance() const { return instance_; }

private:
    [[noreturn]] void Fail(const char* text);

    DWORD instance_ = 0;
};

} // namespace setup
