#pragma once
// Language texts and option-bar descriptions put in place for one scope; what
// was in place before comes back afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lang/lang.h"
#include "shell/program_folder.h"
#include "test_data.h"
#include "tool_manager/option_bar.h"

using TextEntry = std::pair<std::string, std::string>;  // key, text

// Every keyed text of the English language file in the source tree, in its
// order (comment lines left out).
inline std::vector<TextEntry> EnglishFileEntries() {
    std::ifstream in(SourcePath("app/lang/English.txt"), std::ios::binary);
    std::vector<TextEntry> entries;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (!line.empty() && line[0] != ';' && equals != std::string::npos)
            entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return entries;
}

// The English file's texts of the given keys, in the keys' order; a key the
// file lacks is a failure of the test.
inline std::vector<TextEntry> EnglishEntries(std::initializer_list<const char*> keys) {
    const std::vector<TextEntry> all = EnglishFileEntries();
    std::vector<TextEntry> picked;
    for (const char* key : keys) {
        auto it = all.begin();
        while (it != all.end() && it->first != key) ++it;
        if (it == all.end()) ADD_FAILURE() << key << " is not in the language file";
        else picked.push_back(*it);
    }
    return picked;
}

// The given entries as the message table (the test programs load no language
// file), or in front of the table in place when it is kept; no option bar is
// up at either end of the scope.
class MessageTableScope {
public:
    enum class Below { Nothing, TableInPlace };

    explicit MessageTableScope(const std::vector<TextEntry>& entries, Below below = Below::Nothing)
        : keysBefore_(MessageKeys), textsBefore_(MessageTexts) {
        for (const auto& [key, text] : entries) {
            keys_.push_back(key);
            texts_.push_back(text);
        }
        if (below == Below::TableInPlace && keysBefore_ && textsBefore_) {
            keys_.insert(keys_.end(), keysBefore_->begin(), keysBefore_->end());
            texts_.insert(texts_.end(), textsBefore_->begin(), textsBefore_->end());
        }
        MessageKeys = &keys_;
        MessageTexts = &texts_;
        OptionCount = 0;
        BarLevel = -1;
    }
    ~MessageTableScope() {
        MessageKeys = keysBefore_;
        MessageTexts = textsBefore_;
        OptionCount = 0;
        BarLevel = -1;
    }
    MessageTableScope(const MessageTableScope&) = delete;
    MessageTableScope& operator=(const MessageTableScope&) = delete;

private:
    std::vector<std::string>* keysBefore_;
    std::vector<std::string>* textsBefore_;
    std::vector<std::string> keys_, texts_;
};

// The English language file loaded as the program loads it (its texts with
// the option bars' descriptions); the language and message table before it
// come back afterwards.
class EnglishLanguageScope {
public:
    EnglishLanguageScope()
        : lang_(Lang), keys_(MessageKeys), texts_(MessageTexts), names_(LanguageNames), own_(new TLang) {
        if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
        LoadLanguageFile(own_.get(), "English");
        Lang = own_.get();
    }
    ~EnglishLanguageScope() {
        Lang = lang_;
        own_.reset();  // frees its own table
        MessageKeys = keys_;
        MessageTexts = texts_;
        LanguageNames = names_;
    }
    EnglishLanguageScope(const EnglishLanguageScope&) = delete;
    EnglishLanguageScope& operator=(const EnglishLanguageScope&) = delete;

private:
    TLang* lang_;
    std::vector<std::string>*keys_, *texts_, *names_;
    std::unique_ptr<TLang> own_;
};
