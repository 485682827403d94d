/*
 * Turns each question into log lines and an immediate answer, so that nothing waits for a user.
 */
#include "silent_host_win.h"

namespace setup {

void SilentHost::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The flags alone decide the answer; the kind has no influence on it.
int SilentHost::Message(const std::string& text, MessageKind, UINT flags) {
    const int answer = SilentAnswer(flags);
    if (answer == IDIGNORE) ++ignored_;
    log_.Line("Asked: " + text);
    log_.Line("Answered: " + ButtonName(answer));
    return answer;
}

void SilentHost::ShowException(const std::string& message) { log_.Line("Error: " + message); }

// A disk is never supplied: the answer is logged as Cancel and returned as no folder.
std::optional<std::string> SilentHost::AskForDisk(int32_t disk, const std::string& fileName, const std::string&) {
    log_.Line("Asked for disk " + std::to_string(disk) + " (" + fileName + ")");
    log_.Line("Answered: " + ButtonName(IDCANCEL));
    return std::nullopt;
}

} // namespace setup
