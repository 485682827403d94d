#pragma once
#include <string>

#include "system_control.h"

// A one-line text box (the system's EDIT). OnChange runs whenever the text
// changes, typed or set.
class TEdit : public TSystemControl {
public:
    explicit TEdit(TComponent* owner);

    const std::wstring& Text() const { return text_; }
    void SetText(const std::wstring& text);
    // The most characters the box takes; 0 for the system's limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);

    TNotifyEvent OnChange;

protected:
    std::wstring WindowClassName() const override { return L"TEdit"; }
    const wchar_t* SystemClassName() const override { return L"EDIT"; }
    void CreateParams(CreateParamsRec& params) override;
    void CreateHandle() override;
    bool Reflected(TMessage& msg) override;

private:
    std::wstring text_;
    int maxLength_ = 0;
    bool readOnly_ = false;
};
