/*
 * Turns the text of a setup script into the header, entry lists and files of a SetupWriter.
 * ParseSetupScript goes through the lines and remembers the current section; a line of [setup]
 * sets one header value, and a line of another section becomes one record. For a record the line
 * is split into a map of fields, and an EntryReader hands them out, removing each one it gives, so
 * that whatever is left at the end is an unknown key. Errors in the script surface as ScriptError
 * with the line number. Reading stops at the first one, and the writer then keeps what was read
 * before it.
 */
#include "setup_script.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "setup_text.h"

namespace setup {

namespace {

using Fields = std::map<std::string, std::string>;

// Changes only ASCII letters, whatever the locale; other bytes pass through as they are. Key, flag
// and section names are compared in this form, so the names in the tables below must be written in
// lower case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Being noreturn, it can end a function that must return a value, as in ParseNumber and Version.
[[noreturn]] void Fail(int line, const std::string& message) {
    throw ScriptError("line " + std::to_string(line) + ": " + message);
}

// Key=Value pairs of one entry line.
Fields SplitEntry(const std::string& text, int line) {
    // Keys are stored in lower case, values exactly as written. For example, Name="a b" Flags=x
    // gives name -> a b and flags -> x.
    Fields fields;
    size_t pos = 0;
    const size_t n = text.size();
    for (;;) {
        while (pos < n && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= n) break;
        size_t eq = text.find('=', pos);
        if (eq == std::string::npos) Fail(line, "expected Key=Value");
        std::string key = Lower(Trim(text.substr(pos, eq - pos)));
        // A blank inside the key means that an earlier word had no '=': in "foo name=x" the text
        // before '=' is "foo name".
        if (key.empty() || key.find_first_of(" \t") != std::string::npos) Fail(line, "expected Key=Value");
        pos = eq + 1;
        std::string value;
        // Only a quote directly after '=' opens a quoted value. Without one the value ends at the
        // next blank, so a blank straight after '=' gives an empty value.
        if (pos < n && text[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= n) Fail(line, "unterminated quoted value");
                if (text[pos] == '"') {
                    // Two quotes in a row stand for one quote in the value: "a ""b""" is read as a
                    // "b". A single quote ends the value.
                    if (pos + 1 < n && text[pos + 1] == '"') {
                        value += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
        } else {
            while (pos < n && text[pos] != ' ' && text[pos] != '\t') value += text[pos++];
        }
        // emplace does not replace an existing key, so a repeated key is reported instead of one
        // value silently winning.
        if (!fields.emplace(key, value).second) Fail(line, "key given twice: " + key);
    }
    return fields;
}

// Reads the fields of one entry; every key must be used.
class EntryReader {
public:
    EntryReader(Fields fields, int line) : fields_(std::move(fields)), line_(line) {}

    // Hands out a value and removes it, so each key can be read only once; a second call gets the
    // default. A key that is present but empty gives an empty text, not the default.
    std::string Text(const char* key, const std::string& otherwise = {}) {
        auto it = fields_.find(key);
        if (it == fields_.end()) return otherwise;
        std::string v = it->second;
        fields_.erase(it);
        return v;
    }
    // Only the key's presence is checked; an empty value such as name="" is accepted.
    std::string Required(const char* key) {
        if (!fields_.count(key)) Fail(line_, std::string("missing ") + key);
        return Text(key);
    }
    // Here an empty value counts the same as a missing key, as it also does in Choice and Version.
    int64_t Number(const char* key, int64_t otherwise) {
        std::string v = Text(key);
        if (v.empty()) return otherwise;
        return ParseNumber(v);
    }
    int64_t ParseNumber(const std::string& v) {
        try {
            size_t used = 0;
            int64_t n;
            if (v.size() > 1 && v[0] == '$')
                n = std::stoll(v.substr(1), &used, 16), ++used;
            else
                n = std::stoll(v, &used, 0);
            // Trailing characters make the whole value invalid. "08" fails here too, since octal
            // parsing stops after the 0. The exception is caught just below and ends in the same
            // message as an empty or overflowing value.
            if (used != v.size()) throw std::invalid_argument(v);
            return n;
        } catch (const std::exception&) {
            Fail(line_, "not a number: " + v);
        }
    }
    // Names separated by blanks or commas, each adding its bit.
    uint32_t FlagSet(const char* key, const std::map<std::string, uint32_t>& names) {
        uint32_t bits = 0;
        std::string v = Text(key);
        // Commas become blanks so that an unquoted value, which cannot contain blanks, can still
        // list several flags: sharedfile,readme gives 0x20 | 0x40 = 0x60.
        for (char& c : v)
            if (c == ',') c = ' ';
        std::istringstream words(v);
        for (std::string w; words >> w;) {
            auto it = names.find(Lower(w));
            if (it == names.end()) Fail(line_, "unknown flag " + w);
            bits |= it->second;
        }
        return bits;
    }
    // Unlike FlagSet, this takes the whole value as one name.
    uint32_t Choice(const char* key, const std::map<std::string, uint32_t>& names, uint32_t otherwise) {
        std::string v = Text(key);
        if (v.empty()) return otherwise;
        auto it = names.find(Lower(v));
        if (it == names.end()) Fail(line_, std::string("unknown ") + key + " " + v);
        return it->second;
    }
    // An entry without its own minversion gets the fixed default, not the version set in [setup].
    void Versions(VersionedRecord& r) {
        r.FromVersion = Version("minversion", kDefaultFrom);
        r.BeforeVersion = Version("onlybelowversion", 0);
    }
    uint32_t Version(const char* key, uint32_t otherwise) {
        std::string v = Text(key);
        if (v.empty()) return otherwise;
        try {
            return ParseVersionPair(v);
        } catch (const ScriptError& e) {
            // ParseVersionPair does not know the line, and ParseSetupScript passes a ScriptError
            // on unchanged, so the line number has to be added here.
            Fail(line_, e.what());
        }
    }
    // Must run after every key of the section has been read, as each read removes its field. Of
    // several unknown keys the alphabetically first is named.
    void Finish() {
        if (!fields_.empty()) Fail(line_, "unknown key " + fields_.begin()->first);
    }
    int Line() const { return line_; }

    static constexpr uint32_t kDefaultFrom = 0x04000400;  // Windows 95 and NT 4.0 on

private:
    Fields fields_;
    int line_;
};

// Two flag bytes share one set of bits: values shifted left by 8 belong to Flags2, the others to
// Flags. ReadSetupLine takes them apart again.
const std::map<std::string, uint32_t> kHeaderFlags = {
    {"withuninstaller", HeaderFlag::WithUninstaller << 0}, {"useappfolder", HeaderFlag::UseAppFolder},
    {"nofolderpage", HeaderFlag::NoFolderPage},           {"nofolderwarning", HeaderFlag::NoFolderWarning},
    {"nogrouppage", HeaderFlag::NoGroupPage},             {"offernoicons", HeaderFlag::OfferNoIcons},
    {"restartwhendone", HeaderFlag::RestartWhenDone},
    {"plainbackground", uint32_t(HeaderFlag2::PlainBackground) << 8},
    {"uninstalliconalways", uint32_t(HeaderFlag2::UninstallIconAlways) << 8},
    {"reuseuninstallkey", uint32_t(HeaderFlag2::ReuseUninstallKey) << 8},
};
const std::map<std::string, uint32_t> kDirFlags = {
    {"neveruninstall", DirFlag::NeverUninstall}, {"removeaftersetup", DirFlag::RemoveAfterSetup},
    {"alwaysrecord", DirFlag::AlwaysRecord}};
const std::map<std::string, uint32_t> kCopyModes = {
    {"versioncheck", CopyMode::VersionCheck}, {"onlyifmissing", CopyMode::OnlyIfMissing},
    {"alwaysoverwrite", CopyMode::AlwaysOverwrite}, {"keepnewer", CopyMode::KeepNewer}};
// As with the header flags, bits 8 and up go to Flags2; "required" is 0x08 << 8 = 0x0800.
const std::map<std::string, uint32_t> kFileFlags = {
    {"askoverwrite", FileFlag::AskOverwrite},       {"neveruninstall", FileFlag::NeverUninstall},
    {"restartreplace", FileFlag::RestartReplace},   {"deleteaftersetup", FileFlag::DeleteAfterSetup},
    {"registerserver", FileFlag::RegisterServer},   {"sharedfile", FileFlag::SharedFile},
    {"readme", FileFlag::Readme},                   {"uninstaller", FileFlag::Uninstaller},
    {"comparetimestamps", uint32_t(FileFlag2::CompareTimeStamps) << 8},
    {"readexistingversion", uint32_t(FileFlag2::ReadExistingVersion) << 8},
    {"required", uint32_t(FileFlag2::Required) << 8}};
// These are the Win32 file attribute bits, stored without translation.
const std::map<std::string, uint32_t> kAttributes = {
    {"readonly", 0x01}, {"hidden", 0x02}, {"system", 0x04}, {"archive", 0x20}};
const std::map<std::string, uint32_t> kIconFlags = {
    {"neveruninstall", IconFlag::NeverUninstall}, {"runminimized", IconFlag::RunMinimized},
    {"onlyiftargetexists", IconFlag::OnlyIfTargetExists}};
const std::map<std::string, uint32_t> kIniFlags = {
    {"createkeyifmissing", IniFlag::CreateKeyIfMissing},
    {"deletekeyatuninstall", IniFlag::DeleteKeyAtUninstall},
    {"deletesectionatuninstall", IniFlag::DeleteSectionAtUninstall},
    {"deletesectionifempty", IniFlag::DeleteSectionIfEmpty},
    {"writevalue", IniFlag::WriteValue}};
// The short and the long name give the same predefined handle. No value is 0, so ReadEntryLine can
// use 0 to mean that no root was given.
const std::map<std::string, uint32_t> kRegRoots = {
    {"hkcr", 0x80000000u}, {"hkey_classes_root", 0x80000000u}, {"hkcu", 0x80000001u},
    {"hkey_current_user", 0x80000001u}, {"hklm", 0x80000002u}, {"hkey_local_machine", 0x80000002u},
    {"hku", 0x80000003u}, {"hkey_users", 0x80000003u}};
const std::map<std::string, uint32_t> kRegTypes = {
    {"none", RegType::None}, {"string", RegType::String}, {"expandstring", RegType::ExpandString},
    {"dword", RegType::DWord}, {"binary", RegType::Binary}};
const std::map<std::string, uint32_t> kRegFlags = {
    {"createvalueifmissing", RegFlag::CreateValueIfMissing},
    {"deletevalueatuninstall", RegFlag::DeleteValueAtUninstall},
    {"clearvalueatuninstall", RegFlag::ClearValueAtUninstall},
    {"deletekeyatuninstall", RegFlag::DeleteKeyAtUninstall},
    {"deletekeyifempty", RegFlag::DeleteKeyIfEmpty}};
const std::map<std::string, uint32_t> kEraseKinds = {
    {"files", EraseKind::Files}, {"filesandfolders", EraseKind::FilesAndFolders},
    {"folderifempty", EraseKind::FolderIfEmpty}};
const std::map<std::string, uint32_t> kExecFlags = {{"nowait", ExecFlag::NoWait}};

// Turns valuedata into the bytes to store, depending on the value type; types other than DWord and
// Binary keep the text as written.
std::string RegData(EntryReader& e, uint8_t type) {
    std::string text = e.Text("valuedata");
    if (type == RegType::DWord) {
        uint32_t v = uint32_t(e.ParseNumber(text.empty() ? "0" : text));
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12. Missing data counts as 0, and -1
        // gives four FF bytes.
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    }
    if (type != RegType::Binary) return text;
    std::string bytes, digits;
    for (char c : text)
        if (c != ' ' && c != ',') digits += c;
    if (digits.size() % 2) Fail(e.Line(), "binary data needs two hex digits per byte");
    // Each pair is parsed with a 0x prefix, so "01,FF" becomes the bytes 01 and FF. A pair that is
    // not hex, such as "zz", fails in ParseNumber because only the leading 0 is used.
    for (size_t i = 0; i < digits.size(); i += 2) bytes += char(e.ParseNumber("0x" + digits.substr(i, 2)));
    if (bytes.size() > 255) Fail(e.Line(), "binary values hold at most 255 bytes");
    return bytes;
}

// Packs major and minor into one word, a byte each, with the minor read as a whole decimal number:
// "4.10" is 0x040A and "3.51" is 0x0333. A plain "0" is the one form allowed without a dot.
uint32_t ParseVersionWord(const std::string& text) {
    std::string t = Trim(text);
    unsigned major = 0, minor = 0;
    char tail = 0;
    if (t == "0") return 0;
    size_t dot = t.find('.');
    // The extra %c catches text after the number: it would raise the result from 2 to 3. The test
    // for a missing dot comes first, so the length check below can rely on the position.
    if (dot == std::string::npos || std::sscanf(t.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255)
        throw ScriptError("bad version " + text);
    if (t.size() - dot - 1 > 3 || minor > 255) throw ScriptError("bad version " + text);
    return major << 8 | minor;
}

void ReadSetupLine(const std::string& text, int line, const ScriptFileLoader& load, SetupWriter& w) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) Fail(line, "expected Key = value");
    std::string key = Lower(Trim(text.substr(0, eq)));
    std::string value = Trim(text.substr(eq + 1));
    // The value runs to the end of the line, so blanks need no quotes. One outer pair is removed,
    // and quotes inside stay as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    InstallHeader& h = w.Header;
    // A reader with this single field gives [setup] the same number, flag and version parsing as
    // the entries.
    EntryReader e({{key, value}}, line);
    // An empty file name loads nothing and leaves the text as it was.
    auto textFile = [&](std::string& into) {
        if (value.empty()) return;
        Bytes b = load(value).Content;
        into.assign(b.begin(), b.end());
    };
    if (key == "appname") h.AppName = value;
    else if (key == "appvername") h.AppVerName = value;
    else if (key == "notice") h.Notice = value;
    else if (key == "defaultdirname") h.DefaultDirName = value;
    else if (key == "defaultgroupname") h.DefaultGroupName = value;
    else if (key == "uninstalliconname") h.UninstallIconName = value;
    else if (key == "licensefile") textFile(w.LicenseText);
    else if (key == "infobeforefile") textFile(w.InfoBeforeText);
    else if (key == "infoafterfile") textFile(w.InfoAfterText);
    else if (key == "minversion") h.FromVersion = e.Version("minversion", 0);
    else if (key == "onlybelowversion") h.BeforeVersion = e.Version("onlybelowversion", 0);
    else if (key == "backcolor") h.BackColor = int32_t(e.Number("backcolor", 0));
    else if (key == "flags") {
        uint32_t bits = e.FlagSet("flags", kHeaderFlags);
        // For "nogrouppage reuseuninstallkey" the bits are 0x0420, so Flags becomes 0x20 and
        // Flags2 becomes 0x04.
        h.Flags = uint8_t(bits);
        h.Flags2 = uint8_t(bits >> 8);
    } else if (key == "compression") w.CompressBlocks = e.Choice("compression", {{"zlib", 1}, {"none", 0}}, 1) != 0;
    else if (key == "disksize") w.DiskSize = e.Number("disksize", 0);
    else Fail(line, "unknown key " + key);
}

// Each branch reads all the keys its section knows into a record and adds that to the writer's
// list. A new key must be read in its branch, or Finish will reject it.
void ReadEntryLine(const std::string& section, const std::string& text, int line, const ScriptFileLoader& load,
                   SetupWriter& w) {
    EntryReader e(SplitEntry(text, line), line);
    if (section == "dirs") {
        DirItem d;
        e.Versions(d);
        d.Name = e.Required("name");
        d.Flags = uint8_t(e.FlagSet("flags", kDirFlags));
        w.Dirs.push_back(d);
    } else if (section == "files") {
        FileItem f;
        e.Versions(f);
        ScriptFile source = load(e.Required("source"));
        f.DestName = e.Required("destname");
        f.FontName = e.Text("fontname");
        f.CopyMode = uint8_t(e.Choice("copymode", kCopyModes, CopyMode::VersionCheck));
        uint32_t flags = e.FlagSet("flags", kFileFlags);
        f.Flags = uint8_t(flags);
        f.Flags2 = uint8_t(flags >> 8);
        f.Attributes = e.FlagSet("attribs", kAttributes);
        std::string version = e.Text("version");
        if (!version.empty()) {
            unsigned a = 0, b = 0, c = 0, d = 0;
            char tail = 0;
            // Each part must fit in 16 bits because two share a 32-bit word: 4.72.3110.1 gives
            // VersionMS 0x00040048 and VersionLS 0x0C260001.
            if (std::sscanf(version.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 65535 ||
                b > 65535 || c > 65535 || d > 65535)
                Fail(line, "bad file version " + version);
            f.VersionMS = a << 16 | b;
            f.VersionLS = c << 16 | d;
        }
        std::string time = e.Text("time");
        try {
            // A time in the script takes precedence over the one that came with the loaded file.
            f.LastWriteTime = time.empty() ? source.LastWriteTime : ParseFileTime(time);
        } catch (const ScriptError& err) {
            Fail(line, err.what());
        }
        // Checked before AddFile, so a line with an unknown key never hands its content to the
        // writer. The return then skips the common check at the end.
        e.Finish();
        w.AddFile(f, std::move(source.Content));
        return;
    } else if (section == "icons") {
        IconItem i;
        e.Versions(i);
        i.Name = e.Required("name");
        i.Target = e.Required("filename");
        i.Parameters = e.Text("parameters");
        i.WorkingDir = e.Text("workingdir");
        i.IconFile = e.Text("iconfilename");
        i.IconIndex = int32_t(e.Number("iconindex", 0));
        i.Flags = uint8_t(e.FlagSet("flags", kIconFlags));
        w.Icons.push_back(i);
    } else if (section == "ini") {
        IniItem i;
        e.Versions(i);
        i.File = e.Text("filename");
        i.Section = e.Required("section");
        i.Key = e.Text("key");
        i.Value = e.Text("string");
        i.Flags = uint8_t(e.FlagSet("flags", kIniFlags));
        w.IniEntries.push_back(i);
    } else if (section == "registry") {
        RegItem r;
        e.Versions(r);
        r.RootKey = e.Choice("root", kRegRoots, 0);
        if (r.RootKey == 0) Fail(line, "missing root");
        r.Subkey = e.Required("subkey");
        r.ValueName = e.Text("valuename");
        r.ValueType = uint8_t(e.Choice("valuetype", kRegTypes, RegType::None));
        r.ValueData = RegData(e, r.ValueType);
        r.Flags = uint8_t(e.FlagSet("flags", kRegFlags));
        w.RegEntries.push_back(r);
    } else if (section == "deletebeforeinstall" || section == "deleteatuninstall") {
        EraseItem d;
        e.Versions(d);
        d.Name = e.Required("name");
        d.Kind = uint8_t(e.Choice("type", kEraseKinds, EraseKind::Files));
        (section == "deletebeforeinstall" ? w.DeleteBeforeInstall : w.DeleteAtUninstall).push_back(d);
    } else if (section == "run" || section == "uninstallrun") {
        ExecItem x;
        e.Versions(x);
        x.Program = e.Required("filename");
        x.Parameters = e.Text("parameters");
        x.WorkingDir = e.Text("workingdir");
        x.Flags = uint8_t(e.FlagSet("flags", kExecFlags));
        (section == "run" ? w.RunAfterInstall : w.RunAtUninstall).push_back(x);
    } else {
        Fail(line, "unknown section [" + section + "]");
    }
    e.Finish();
}

} // namespace

// The first version goes into the low word and the second into the high word: "4.0,3.51" becomes
// 0x03330400. A second comma ends up in the second version and is refused there.
uint32_t ParseVersionPair(const std::string& text) {
    size_t comma = text.find(',');
    if (comma == std::string::npos) throw ScriptError("expected two versions: " + text);
    return ParseVersionWord(text.substr(comma + 1)) << 16 | ParseVersionWord(text.substr(0, comma));
}

// Turns "year-month-day hour:minute:second" into a FILETIME count without any time zone
// conversion. 1601-01-01 00:00:00 gives 0, and earlier years are refused, so the result cannot be
// negative.
uint64_t ParseFileTime(const std::string& text) {
    int y, mo, d, h, mi, s;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 || y < 1601 ||
        y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        throw ScriptError("bad time " + text);
    // Days from 1601-01-01 (civil calendar).
    auto daysFromCivil = [](int64_t yy, int64_t mm, int64_t dd) {
        // January and February count as the end of the year before, which puts the leap day last
        // in the year. March 1 is then day 0 and January 1 day 306.
        yy -= mm <= 2;
        int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
        int64_t yoe = yy - era * 400;
        int64_t doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // A 400-year era has 146097 days. The day number has its own starting point, which cancels
        // out in the subtraction below: 2000-03-01 is 730485, 1601-01-01 is 584694, and the
        // difference is 145791 days.
        return era * 146097 + doe;
    };
    int64_t days = daysFromCivil(y, mo, d) - daysFromCivil(1601, 1, 1);
    int64_t seconds = days * 86400 + h * 3600 + mi * 60 + s;
    // FILETIME counts units of 100 nanoseconds, 10000000 to the second.
    return uint64_t(seconds) * 10000000u;
}

void ParseSetupScript(const std::string& text, const ScriptFileLoader& load, SetupWriter& writer) {
    std::istringstream lines(text);
    std::string section;
    // Set before any line is read, so that a minversion in [setup] can replace it.
    writer.Header.FromVersion = EntryReader::kDefaultFrom;
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        // Blank and comment lines are counted too, so the numbers in messages match those of a
        // text editor.
        ++number;
        // getline removes only the line feed; this drops the rest of a CR LF ending.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = Trim(raw);
        // A '#' or ';' starts a comment only at the beginning of a line; later in the line it is
        // part of the text.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') Fail(number, "bad section header");
            // The name is not checked here; an unknown section fails at its first entry line. A
            // section may be opened more than once, and its entries are added to the same lists.
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        if (section.empty()) Fail(number, "text outside a section");
        try {
            if (section == "setup")
                ReadSetupLine(line, number, load, writer);
            else
                ReadEntryLine(section, line, number, load, writer);
        } catch (const ScriptError&) {
            // Passed on as it is, since wrapping it below would put a second line number in front.
            // Other exceptions, such as those from the file loader, get their line number there.
            throw;
        } catch (const std::exception& e) {
            Fail(number, e.what());
        }
    }
}

} // namespace setup
