#pragma once
#include <string>

#include "button.h"
#include "file_label.h"
#include "form.h"
#include "gradient_caption.h"
#include "label.h"

// The image information panel: name, size, file size and date of the active
// document, the brush's size, and colour counts on request.
class TInfoForm : public TForm {
public:
    explicit TInfoForm(TComponent* owner);

    TLabel* ImgHeader;
    TLabel* NameLabel;  // the control named "Name" (the member name is the form's own)
    TFileLabel* ImageName;
    TLabel* ImageDim;
    TLabel* ImageCol;
    TButton* ImgColCnt;
    TLabel* ImageSize;
    TLabel* ImageDate;
    TLabel* BrshHeader;
    TLabel* BrushDim;
    TLabel* BrushCol;
    TButton* BrshColCnt;
    TButton* OkBtn;
    TButton* HelpBtn;
    TMarsCaption* Cap;

    void FormCreate(TObject* sender);
    void FormDeactivate(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void ImgColCntClick(TObject* sender);
    void BrshColCntClick(TObject* sender);
    void HelpBtnClick(TObject* sender);

protected:
    std::string WindowClassName() const override { return "TInfoForm"; }
    void CreateParams(CreateParamsRec& params) override;
};

// Where the next panel opens; InfoLeft -1 centres it in the work area.
extern int InfoLeft;
extern int InfoTop;

// A document's file as the panel shows it: ": -" lines when the name finds
// no file. The date is "mm/dd/yyyy hh:nn" with the given separators.
struct FileFacts {
    std::string size;
    std::string date;
};
FileFacts DescribeFile(const std::string& fileName, const std::string& dateSeparator,
                       const std::string& timeSeparator);
// The system's date and time separators.
std::string SystemDateSeparator();
std::string SystemTimeSeparator();
