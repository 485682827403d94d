// The shipped Setup's installation as a user meets it: installed silently
// into a folder, then the installed program past its first start's questions.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "desktop_support.h"
#include "setup_text.h"
#include "win_fixture.h"

namespace setup_test {

// Installs the shipped Setup silently into `app`, its start menu group `group`.
inline void InstallSilently(const std::string& setupExe, const std::string& app, const std::string& group) {
    const auto installed =
        RunToEnd(setup::QuoteIfSpaced(setupExe) + " \"/DIR=" + app + "\" /GROUP=" + group + " /SILENT");
    ASSERT_TRUE(installed.has_value());
    ASSERT_EQ(*installed, 0u);
}

// The installed program past its first start's level question (answered
// Expert): its main window, or null when it ended or showed none.
inline HWND MainWindowOf(ProcessHandle& quillx) {
    HWND main = nullptr;
    PollUntil(
        [&] {
            if (HWND level = FindTopWindow(quillx.Id(), "", "TAskLevelForm"))
                if (HWND expert = FindChild(level, "&Expert")) PostMessageW(expert, BM_CLICK, 0, 0);
            main = FindTopWindow(quillx.Id(), "", "TMainForm");
            return main != nullptr || !quillx.Running();
        },
        std::chrono::seconds(120));
    return main;
}

// Closes the first start's tip of the day, a modal dialog, as a user does.
inline void CloseTipOfTheDay(ProcessHandle& quillx) {
    PollUntil(
        [&] {
            HWND tip = FindTopWindow(quillx.Id(), "Tip of the Day");
            if (HWND close = tip ? FindChild(tip, "&Close") : nullptr) PostMessageW(close, BM_CLICK, 0, 0);
            return tip && !IsWindowVisible(tip);
        },
        std::chrono::seconds(20));
}

} // namespace setup_test
