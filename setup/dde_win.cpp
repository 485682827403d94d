/*
 * Wraps the Windows DDEML client calls and turns their failures into Exception texts, most with
 * the DDEML error code. The constructor registers an instance whose identifier nearly all later
 * calls need; a caller then connects, executes or requests on the conversation, and disconnects.
 * Conversations and request data are raw handles that the caller gives back through Disconnect and
 * ReleaseData, while the string handles made inside Connect and Request free themselves.
 */
#include "dde_win.h"

#include "setup_errors.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {

// Milliseconds that a transaction waits for the partner; a finite wait also makes the transaction
// synchronous.
constexpr DWORD kTimeout = 7500;

// Transactions here are synchronous and return their results directly, so the callback has nothing
// to answer.
HDDEDATA CALLBACK ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

std::string WithCode(const char* text, UINT code) { return std::string(text) + " (code: " + std::to_string(code) + ")"; }

// Frees a string handle when it leaves scope.
class DdeName {
public:
    DdeName(TDDE& dde, const std::string& text) : dde_(dde), name_(dde.MakeName(text)) {}
    ~DdeName() { dde_.FreeName(name_); }
    DdeName(const DdeName&) = delete;
    DdeName& operator=(const DdeName&) = delete;
    HSZ Get() const { return name_; }

private:
    TDDE& dde_;
    HSZ name_;
};

} // namespace

TDDE::TDDE() {
    // DdeInitializeW also reads instance_: the 0 from the member initialiser asks for a new
    // instance.
    UINT result = DdeInitializeW(&instance_, ClientCallback, APPCMD_CLIENTONLY, 0);
    if (result != DMLERR_NO_ERROR) {
        instance_ = 0;
        throw Exception(WithCode("DDE: Unable to initialize DDE", result));
    }
}

TDDE::~TDDE() {
    if (instance_) DdeUninitialize(instance_);
}

// DdeGetLastError clears the code it returns, so it is read once, straight into the text.
void TDDE::Fail(const char* text) { throw Exception(WithCode(text, DdeGetLastError(instance_))); }

HSZ TDDE::MakeName(const std::string& text) {
    HSZ name = DdeCreateStringHandleW(instance_, Utf8ToWide(text).c_str(), CP_WINUNICODE);
    if (!name) throw Exception("DDE: Unable to create string handle");
    return name;
}

void TDDE::FreeName(HSZ name) {
    if (name) DdeFreeStringHandle(instance_, name);
}

HCONV TDDE::Connect(const std::string& service, const std::string& topic) {
    DdeName s(*this, service), t(*this, topic);
    HCONV conversation = DdeConnect(instance_, s.Get(), t.Get(), nullptr);
    if (!conversation) Fail("DDE: Unable to establish DDE connection");
    return conversation;
}

void TDDE::Disconnect(HCONV conversation) {
    if (conversation) DdeDisconnect(conversation);
}

bool TDDE::Execute(HCONV conversation, const std::string& command, bool tolerate) {
    std::wstring text = Utf8ToWide(command);
    // The size is in bytes and includes the terminating null: a command of 5 characters gives 12.
    DWORD bytes = DWORD((text.size() + 1) * sizeof(wchar_t));
    HDDEDATA result = DdeClientTransaction(reinterpret_cast<BYTE*>(text.data()), bytes, conversation, nullptr,
                                           CF_UNICODETEXT, XTYP_EXECUTE, kTimeout, nullptr);
    if (result) return true;
    UINT error = DdeGetLastError(instance_);
    // tolerate covers just a command the partner declined; a timeout or lost conversation raises
    // either way.
    if (error != DMLERR_NOTPROCESSED) throw Exception(WithCode("DDE: Error during execute transaction", error));
    if (!tolerate) throw Exception("DDE: Command was not successful");
    return false;
}

TDDE::RequestData TDDE::Request(HCONV conversation, const std::string& item, UINT format) {
    DdeName name(*this, item);
    HDDEDATA data =
        DdeClientTransaction(nullptr, 0, conversation, name.Get(), format, XTYP_REQUEST, kTimeout, nullptr);
    if (!data) Fail("DDE: Error during request transaction");
    DWORD size = 0;
    const uint8_t* bytes = DdeAccessData(data, &size);
    if (!bytes) {
        // The code is fetched before the handle is freed, as that call could change it.
        UINT error = DdeGetLastError(instance_);
        DdeFreeDataHandle(data);
        throw Exception(WithCode("DDE: Error accessing data", error));
    }
    // The bytes belong to the data handle and stay readable until ReleaseData.
    return {data, bytes, size};
}

void TDDE::ReleaseData(HDDEDATA data) {
    if (!data) return;
    DdeUnaccessData(data);
    DdeFreeDataHandle(data);
}

} // namespace setup
