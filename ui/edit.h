#pragma once
#include <string>

#include "system_control.h"

// A one-line text box (the system's EDIT). OnChange runs whenever the text
// changes, typed or set.
class TEdit : public TSystemControl {
public:
    explicit TEdit(TComponent* owner);

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    // The most characters the box takes; 0 for the system's limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);

    // The caret's place: characters before it.
    int SelStart();
    void SetSelStart(int position);
    TNotifyEvent OnChange;
    // The box lost the keyboard focus.
    TNotifyEvent OnExit;

protected:
    std::string WindowClassName() const override { return "TEdit"; }
    const char* SystemClassName() const override { return "EDIT"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    std::string text_;
    int maxLength_ = 0;
    bool readOnly_ = false;
};
