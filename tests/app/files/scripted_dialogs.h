#pragma once
// A file dialog runner for tests: it records every request as it came and
// answers from a queue. An answer accepts with a file name (and optionally a
// filter index and an image number) or cancels; with the queue empty the
// dialog is cancelled and the test fails, since the command asked more than
// the script expected. Made, it installs itself; gone, it puts back the
// runner before it.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "files/file_dialogs.h"

class ScriptedDialogs : public FileDialogRunner {
public:
    struct Answer {
        bool accept = false;
        std::string fileName;
        std::optional<int> filterIndex;  // unset: the index the dialog was given
        int imageIndex = 0;
    };

    ScriptedDialogs() : previous_(SetFileDialogRunner(this)) {}
    ~ScriptedDialogs() override { SetFileDialogRunner(previous_); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void Accept(const std::string& fileName, std::optional<int> filterIndex = std::nullopt, int imageIndex = 0) {
        answers_.push_back({true, fileName, filterIndex, imageIndex});
    }
    void Cancel() { answers_.push_back({}); }

    bool Run(FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "a file dialog opened that the script did not expect: " << request.title;
            return false;
        }
        Answer a = answers_.front();
        answers_.pop_front();
        if (!a.accept) return false;
        request.fileName = a.fileName;
        if (a.filterIndex) request.filterIndex = *a.filterIndex;
        request.imageIndex = a.imageIndex;
        return true;
    }

    size_t Pending() const { return answers_.size(); }

    std::vector<FileDialogRequest> requests;  // as each dialog was given them

private:
    FileDialogRunner* previous_;
    std::deque<Answer> answers_;
};
