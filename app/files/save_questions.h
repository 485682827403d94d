#pragma once
// What a save is about to lose that the picture has, asked before a byte is
// written: the precision of a file with more than 8 bits per sample, and the
// transparent parts of a picture going into a format without transparency.
#include <string>

class GFXFile;
class UDBuffer;

enum class SaveAnswer {
    Save,         // write it as asked
    ChooseAgain,  // to the save dialog (again)
    Stop,         // nothing is written
};

// Saving `document` into `fileName`: when that is the file it came from and
// the file has more than 8 bits per sample, the user chooses between saving
// at 8 bits, Save As and nothing. Asked once per picture: agreeing clears the
// question.
SaveAnswer AskBeforeLosingPrecision(UDBuffer& document, const std::string& fileName);

// Saving `document`, which has transparent parts, in `format`, which cannot
// keep them: the user is told and saves them opaque or chooses again.
SaveAnswer AskBeforeLosingTransparency(const UDBuffer& document, const GFXFile* format);
