#pragma once
// The program's message boxes answered with one answer while it lives, each
// noted with whether a watched file existed when the box came.
#include <string>
#include <utility>
#include <vector>

#include "app/files/file_test_support.h"
#include "lang/lang.h"

class BoxAnswers {
public:
    BoxAnswers(int answer, std::string watched) : watched_(std::move(watched)) {
        previous_ = SetLangMessageBoxFunc([this, answer](const std::string& text, const std::string&, UINT) {
            texts.push_back(text);
            fileThen.push_back(FileExists(watched_));
            return answer;
        });
    }
    ~BoxAnswers() { SetLangMessageBoxFunc(previous_); }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<std::string> texts;
    std::vector<bool> fileThen;

private:
    std::string watched_;
    LangMessageBoxFunc previous_;
};
