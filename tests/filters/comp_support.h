#pragma once
// A component entry made from parameter lines, and the dialog its rows are
// built on, for the component tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_form_fixture.h"
#include "comp_form.h"
#include "comp_rows.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "settings/settings.h"

// Fills CompTable[0] from parameter lines: kinds, packed defaults and the
// last-used values equal to the defaults.
inline QXCDSTR& MakeComponentEntry(const std::vector<std::string>& lines, const std::string& options = "") {
    QXCDSTR& e = CompTable[0];
    e = QXCDSTR{};
    e.name = "Test Effect";
    e.copyright = "(c) Tests";
    e.options = options;
    size_t offset = 0;
    for (size_t i = 0; i < lines.size() && i < 12; ++i) {
        e.parLines[i] = lines[i];
        const CompParam p = ParseCompParam(lines[i]);
        e.kinds[i] = p.kind;
        p.PackDefault(e.defaults.data() + offset);
        offset += size_t(p.ValueSize());
    }
    e.values = e.defaults;
    CompCount = 1;
    CurComponent = 0;
    return e;
}

inline void PutInt(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
inline int32_t GetInt(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline double GetDouble(const uint8_t* at) {
    double v;
    std::memcpy(&v, at, 8);
    return v;
}

// An image window, the component table and the dialog, all put back after.
class CompDialogTest : public MainFormTest {
protected:
    void SetUp() override {
        level_ = Level;
        std::memset(CompValues, 0, sizeof CompValues);
        std::memset(LastPreviewValues, 0, sizeof LastPreviewValues);
        CompPreviewEnabled = 1;
        // The tools are static: a copy left by another test would stand in for the active window.
        ComponentTool.CompImage.Free();
        ComponentBrushTool.CompImage.Free();
    }
    void TearDown() override {
        CloseDialog();
        CompTable[0] = QXCDSTR{};
        CompCount = 0;
        CurComponent = 0;
        CompFormLeft = -1;
        CompFormTop = 0;
        CompDialogAutoPlace = 1;
        Level = level_;
        MainFormTest::TearDown();
    }
    void OpenDialog() {
        CloseDialog();
        CompForm = new TCompForm(Application);
    }
    void CloseDialog() {
        DestroyCompRows();
        PreviewSource.Free();
        PreviewDest.Free();
        if (CompForm) {
            TCompForm* f = CompForm;
            CompForm = nullptr;
            f->closing = true;
            delete f;
        }
    }

private:
    int level_ = 0;
};
