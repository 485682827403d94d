#pragma once
// The brush presets (round and square brushes of the preset size or of a
// fixed size) and the command that clears the image: one-shot commands of
// the tool panel.
#include "tool_manager/tool_base.h"

class P_brush_preset : public P_func {
public:
    explicit P_brush_preset(const char* textKey) { key = textKey; }
};

class P_brush_crc : public P_brush_preset {
public:
    P_brush_crc() : P_brush_preset("CircBrushIcon") {}
    void Activate() override;
};
class P_brush_crc1 : public P_brush_preset {
public:
    P_brush_crc1() : P_brush_preset("1x1") {}
    void Activate() override;
};
class P_brush_crc2 : public P_brush_preset {
public:
    P_brush_crc2() : P_brush_preset("3x3") {}
    void Activate() override;
};
class P_brush_crc3 : public P_brush_preset {
public:
    P_brush_crc3() : P_brush_preset("11x11") {}
    void Activate() override;
};
class P_brush_crc4 : public P_brush_preset {
public:
    P_brush_crc4() : P_brush_preset("21x21") {}
    void Activate() override;
};
class P_brush_box : public P_brush_preset {
public:
    P_brush_box() : P_brush_preset("RectBrushIcon") {}
    void Activate() override;
};
class P_brush_box1 : public P_brush_preset {
public:
    P_brush_box1() : P_brush_preset("1x1") {}
    void Activate() override;
};
class P_brush_box2 : public P_brush_preset {
public:
    P_brush_box2() : P_brush_preset("3x3") {}
    void Activate() override;
};
class P_brush_box3 : public P_brush_preset {
public:
    P_brush_box3() : P_brush_preset("11x11") {}
    void Activate() override;
};
class P_brush_box4 : public P_brush_preset {
public:
    P_brush_box4() : P_brush_preset("21x21") {}
    void Activate() override;
};

class P_clear : public P_func {
public:
    P_clear();
    void Activate() override;
};

// A preset brush of BrushState.presetSize: round or square, in the drawing
// colour, (2 presetSize + 1) pixels square. Nothing changes when its undo
// state cannot be pushed or its pixels cannot be had.
bool MakeRoundBrush();
bool MakeSquareBrush();
// Makes the brush one pixel of the drawing colour, after a preset.
void OnePixelBrush();
// Clears the active image to the background colour and makes it untitled.
void ClearImage();

extern P_brush_crc BrushCrcTool;
extern P_brush_crc1 BrushCrc1Tool;
extern P_brush_crc2 BrushCrc2Tool;
extern P_brush_crc3 BrushCrc3Tool;
extern P_brush_crc4 BrushCrc4Tool;
extern P_brush_box BrushBoxTool;
extern P_brush_box1 BrushBox1Tool;
extern P_brush_box2 BrushBox2Tool;
extern P_brush_box3 BrushBox3Tool;
extern P_brush_box4 BrushBox4Tool;
extern P_clear ClearTool;
