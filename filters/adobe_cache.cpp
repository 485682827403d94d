/*
 * Turns the cache file's bytes into a list of filter descriptions and back, and decides from that
 * list whether a module can be skipped. Constructing a CacheFiles reads and parses the file
 * through the access functions it was given. Lookup then marks a module's entries as in use or
 * drops them when the stamp differs, Add appends what a fresh read found, and the destructor
 * writes the entries in use. An entry that was neither looked up nor added in a session is thus
 * gone from the next file.
 */
#include "adobe_cache.h"

#include <algorithm>
#include <set>

namespace {

constexpr size_t MaxText = 255;

class CacheReader {
public:
    explicit CacheReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::optional<std::string> Text() {
        if (AtEnd()) return std::nullopt;
        const size_t n = bytes_[at_];
        // One byte is left at least, so the subtraction cannot wrap: at position 10 of 14 bytes, a
        // length of 3 fits and 4 is refused.
        if (bytes_.size() - at_ - 1 < n) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_ + 1), n);
        at_ += 1 + n;
        return text;
    }
    std::optional<int32_t> Int() {
        // Both readers move at_ only after checking the length, so it never exceeds the size and
        // this cannot wrap.
        if (bytes_.size() - at_ < 4) return std::nullopt;
        const uint32_t v = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 |
                           uint32_t(bytes_[at_ + 2]) << 16 | uint32_t(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return int32_t(v);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

void PutText(std::string& out, const std::string& text) {
    // The length must fit one byte; CacheBytes leaves out longer texts beforehand.
    out += char(uint8_t(text.size()));
    out += text;
}

void PutInt(std::string& out, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8) out += char(uint8_t(v >> shift));
}

}  // namespace

std::string ReferencePath(const std::string& reference) {
    return reference.substr(0, reference.find('#'));
}

std::vector<FileDesc> ParseCacheBytes(std::span<const uint8_t> bytes) {
    std::vector<FileDesc> entries;
    CacheReader reader(bytes);
    while (!reader.AtEnd()) {
        auto reference = reader.Text();
        if (!reference || reference->empty()) break;
        auto category = reader.Text();
        // Each read depends on the one before, so a value in created proves that the other fields
        // have one too.
        auto name = category ? reader.Text() : std::nullopt;
        auto size = name ? reader.Int() : std::nullopt;
        auto created = size ? reader.Int() : std::nullopt;
        if (!created) break;
        entries.push_back({std::move(*reference), std::move(*category), std::move(*name), false, *size, *created});
    }
    return entries;
}

std::string CacheBytes(const std::vector<FileDesc>& entries) {
    std::set<std::string> tooLong;
    // A separate first pass is needed because the long text may come after shorter entries of the
    // same module.
    for (const FileDesc& e : entries)
        if (e.inUse && (e.reference.size() > MaxText || e.category.size() > MaxText || e.name.size() > MaxText))
            tooLong.insert(ReferencePath(e.reference));
    std::string out;
    for (const FileDesc& e : entries) {
        if (!e.inUse || tooLong.count(ReferencePath(e.reference))) continue;
        PutText(out, e.reference);
        PutText(out, e.category);
        PutText(out, e.name);
        PutInt(out, e.size);
        PutInt(out, e.created);
    }
    return out;
}

CacheFiles::CacheFiles(const std::string& fileName, CacheFileAccess access)
    : fileName_(fileName), access_(std::move(access)) {
    if (auto bytes = access_.read(fileName_))
        entries_ = ParseCacheBytes(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

CacheFiles::~CacheFiles() {
    try {
        access_.write(fileName_, CacheBytes(entries_));
    } catch (...) {
        // An unwritable cache only costs the next scan its speed.
    }
}

std::vector<FileDesc> CacheFiles::Lookup(const std::string& path) {
    auto ofModule = [&](const FileDesc& e) { return ReferencePath(e.reference) == path; };
    if (std::none_of(entries_.begin(), entries_.end(), ofModule)) return {};
    const std::optional<FileStamp> now = access_.stamp(path);
    const bool unchanged = now && std::all_of(entries_.begin(), entries_.end(), [&](const FileDesc& e) {
        return !ofModule(e) || (e.size == now->size && e.created == now->created);
    });
    if (!unchanged) {
        // The old entries must go, or Add would find their references and ignore the fresh ones.
        std::erase_if(entries_, ofModule);
        return {};
    }
    std::vector<FileDesc> result;
    for (FileDesc& e : entries_)
        if (ofModule(e)) {
            e.inUse = true;
            result.push_back(e);
        }
    return result;
}

void CacheFiles::Add(const std::string& reference, const std::string& category, const std::string& name) {
    // An existing entry keeps its old stamp and inUse flag, so Lookup has to run before Add for a
    // module.
    for (const FileDesc& e : entries_)
        if (e.reference == reference) return;
    const FileStamp stamp = access_.stamp(ReferencePath(reference)).value_or(FileStamp{});
    entries_.push_back({reference, category, name, true, stamp.size, stamp.created});
}
