#pragma once
// The English language file's texts (with the option bars' descriptions) for
// one scope; the language and message table before it come back afterwards.
#include <memory>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "shell/program_folder.h"

class EnglishTexts {
public:
    EnglishTexts()
        : lang_(Lang), keys_(MessageKeys), texts_(MessageTexts), names_(LanguageNames), own_(new TLang) {
        if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
        LoadLanguageFile(own_.get(), "English");
        Lang = own_.get();
    }
    ~EnglishTexts() {
        Lang = lang_;
        own_.reset();  // frees its own table
        MessageKeys = keys_;
        MessageTexts = texts_;
        LanguageNames = names_;
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

private:
    TLang* lang_;
    std::vector<std::string>*keys_, *texts_, *names_;
    std::unique_ptr<TLang> own_;
};
