#pragma once
#include <string>

#include "system_control.h"

// A multi-line text box over the system's rich edit control. Lines come out
// separated by CR LF whatever the control keeps inside; OnChange runs on
// every change of the text, typed or set.
class TRichEdit : public TSystemControl {
public:
    explicit TRichEdit(TComponent* owner);

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    TNotifyEvent OnChange;
    // Asks the control for every notification it sends (changes, selection,
    // keys, mouse, scrolling, updates).
    void NotifyAllEvents();

    // Whether the system's rich edit could be loaded (else a plain EDIT serves).
    static bool Available();

protected:
    std::string WindowClassName() const override { return "TRichEdit"; }
    const char* SystemClassName() const override;
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    std::string ReadWindowText();
    std::string text_;
};
