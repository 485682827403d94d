// Setup data made by the writer for the tests.
#pragma once

#include <string>
#include <vector>

#include "setup_data.h"
#include "setup_writer.h"

namespace setup_test {

using setup::Bytes;

// The low word holds the Windows 95 family version and the high word the NT version, each with the
// major number in its upper byte.
constexpr uint32_t kAnyWindows = 0x04000400;  // Windows 95 family 4.0 and NT 4.0 on

// The second value tells NT from the Windows 95 family. The third turns true from 4.0 on:
// Nt(0x0333), which is NT 3.51, gives false there and Nt(0x0400) true.
inline setup::WindowsPlatform Nt(uint16_t version) { return {version, true, version >= 0x0400, false}; }
inline setup::WindowsPlatform Win9x(uint16_t version) { return {version, false, version >= 0x0400, false}; }

// The bytes depend only on size and seed, so a test can make the same content again to compare
// with. The unsigned arithmetic wraps by definition, which keeps the sequence the same everywhere.
inline Bytes Content(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // Bits from 16 up are used below because the low bits of such a generator repeat after
        // short periods. Indexes 0, 7, 14 and so on keep eight bits, the others only four (0 to
        // 15).
        x = x * 1103515245u + 12345u;
        // Runs of repeated bytes, so the data compress a little but not to nothing.
        b[i] = uint8_t((x >> 16) & (i % 7 ? 0x0F : 0xFF));
    }
    return b;
}

// A setup with every kind of record and two files.
inline setup::SetupWriter SampleWriter() {
    using namespace setup;
    SetupWriter w;
    InstallHeader& h = w.Header;
    h.AppName = "Quillix";
    h.AppVerName = "Quillix 1.0";
    h.Notice = "Notice text";
    h.DefaultDirName = "{pf}\\Quillix";
    h.DefaultGroupName = "Quillix";
    h.UninstallIconName = "";
    h.FromVersion = kAnyWindows;
    h.BackColor = 0x800000;
    h.Flags = HeaderFlag::UseAppFolder | HeaderFlag::WithUninstaller;
    h.Flags2 = HeaderFlag2::PlainBackground;
    w.LicenseText = "Licence\r\nterms";
    w.InfoAfterText = "After";

    DirItem d;
    d.FromVersion = kAnyWindows;
    d.Name = "{app}\\Comps";
    d.Flags = DirFlag::AlwaysRecord;
    w.Dirs.push_back(d);

    FileItem f;
    f.FromVersion = kAnyWindows;
    f.DestName = "{app}\\QUILLX.exe";
    f.LastWriteTime = 0x01DB000012345678ull;
    f.VersionMS = 0x00010002;
    f.VersionLS = 0x00030004;
    f.Attributes = 0x20;
    f.CopyMode = CopyMode::KeepNewer;
    f.Flags = FileFlag::SharedFile | FileFlag::Readme;
    f.Flags2 = FileFlag2::CompareTimeStamps;
    w.AddFile(f, Content(100000, 1));
    // The item is used again: time, version, attributes, copy mode and Flags2 are not set anew,
    // while Flags is cleared so that SharedFile and Readme do not carry over.
    f.DestName = "{fonts}\\qx.fon";
    f.FontName = "Quillix Font";
    f.Flags = 0;
    w.AddFile(f, Content(3000, 2));

    IconItem i;
    i.FromVersion = kAnyWindows;
    i.Name = "{group}\\Quillix";
    i.Target = "{app}\\QUILLX.exe";
    i.Parameters = "/x";
    i.WorkingDir = "{app}";
    i.IconFile = "{app}\\QUILLX.exe";
    i.IconIndex = -2;
    i.Flags = IconFlag::RunMinimized;
    w.Icons.push_back(i);

    IniItem n;
    n.FromVersion = kAnyWindows;
    n.File = "{win}\\qx.ini";
    n.Section = "Paths";
    n.Key = "Home";
    n.Value = "{app}";
    n.Flags = IniFlag::WriteValue | IniFlag::DeleteKeyAtUninstall;
    w.IniEntries.push_back(n);

    RegItem r;
    r.FromVersion = kAnyWindows;
    r.RootKey = 0x80000002u;
    r.Subkey = "Software\\Brenmor\\QX";
    r.ValueName = "Data";
    // The length is given because the zero in the middle would otherwise end the string after one
    // byte.
    r.ValueData = std::string("\x01\x00\xFF", 3);
    r.ValueType = RegType::Binary;
    r.Flags = RegFlag::DeleteKeyAtUninstall;
    w.RegEntries.push_back(r);

    EraseItem e;
    e.FromVersion = kAnyWindows;
    e.Name = "{app}\\*.tmp";
    e.Kind = EraseKind::FilesAndFolders;
    w.DeleteBeforeInstall.push_back(e);
    e.Name = "{app}\\Comps";
    e.Kind = EraseKind::FolderIfEmpty;
    w.DeleteAtUninstall.push_back(e);

    ExecItem x;
    x.FromVersion = kAnyWindows;
    x.Program = "{app}\\QUILLX.exe";
    x.Parameters = "/first";
    x.Flags = ExecFlag::NoWait;
    w.RunAfterInstall.push_back(x);
    // Parameters stays "/first" for this record too, while Flags goes back to 0 so that NoWait
    // does not carry over.
    x.Program = "{app}\\cleanup.exe";
    x.WorkingDir = "{tmp}";
    x.Flags = 0;
    w.RunAtUninstall.push_back(x);
    return w;
}

} // namespace setup_test
