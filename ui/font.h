/*
 * Holds a font's properties and owns the one GDI font made from them. Setters call Changed, which
 * deletes that font, so a value from Handle must not be kept past the next setter call or the
 * object's end.
 */
#pragma once
#include <string>

#include "types.h"

// A font description; the GDI font is made when first asked for.
class TFont : public TObject {
public:
    TFont() = default;
    ~TFont() override;
    // A copy would share handle_, and both destructors would delete it.
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& n) { name_ = n; Changed(); }
    int Size() const { return size_; }  // points
    void SetSize(int s) { size_ = s; Changed(); }
    bool Bold() const { return bold_; }
    void SetBold(bool b) { bold_ = b; Changed(); }
    bool Italic() const { return italic_; }
    void SetItalic(bool i) { italic_ = i; Changed(); }
    bool Underline() const { return underline_; }
    void SetUnderline(bool u) { underline_ = u; Changed(); }
    // The character set asked of the system (DEFAULT_CHARSET = 1).
    int Charset() const { return charset_; }
    void SetCharset(int c) { charset_ = c; Changed(); }
    // Colour is no part of a GDI font, so changing it leaves the handle alone.
    TColor Color = clBlack;
    HFONT Handle();

private:
    void Changed();
    std::string name_ = "MS Sans Serif";
    int size_ = 8;
    bool bold_ = false, italic_ = false, underline_ = false;
    int charset_ = DEFAULT_CHARSET;
    HFONT handle_ = nullptr;
};
