/*
 * Lists the damage that can be done to a file as text recipes, and carries out one recipe on a
 * copy. Tiff walks the file's directories, and both recipesFor and applyRecipe use it, so an IFD
 * number means the same directory in both as long as they get the same file. Edits go to the copy
 * while positions come from the untouched input. Random flips are seeded by the recipe, so
 * repeating it with the same standard library gives the same bytes.
 */
#include "bad-input-sweep/mutations.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zentavo::sweep {

namespace {

constexpr size_t kHeaderRegion = 64 * 1024;
// Bounds the walk through a long chain of directories.
constexpr size_t kMaxIfds = 32;
constexpr int kShort = 3, kLong = 4, kIfd = 13;
constexpr uint16_t kSubIfds = 0x14a, kExifIfd = 0x8769;

// Tags whose values size or locate the image, the thumbnail or other IFDs.
const uint16_t kSizingTags[] = {0x100, 0x101,  0x102,  0x103,  0x111,  0x115, 0x116,
                                0x117, 0x142,  0x143,  0x144,  0x145,  0x14a, 0x201,
                                0x202, 0x828d, 0x8769, 0xc619, 0xc61a, 0xc61d};
// These tags also get the value "end". Each must be in kSizingTags too, since recipesFor passes
// over tags missing there.
const uint16_t kOffsetTags[] = {0x111, 0x144, 0x14a, 0x201, 0x8769};

// at() throws std::out_of_range instead of reading past the end. Bytes 01 02 give 0x0201 in
// little-endian order and 0x0102 in big-endian.
uint32_t get16(const Bytes& file, size_t at, bool little) {
    return little ? file.at(at) | file.at(at + 1) << 8 : file.at(at) << 8 | file.at(at + 1);
}

uint32_t get32(const Bytes& file, size_t at, bool little) {
    const uint32_t first = get16(file, at, little), second = get16(file, at + 2, little);
    return little ? first | second << 16 : first << 16 | second;
}

struct Entry {
    size_t at; // offset of the 12-byte entry
    uint16_t tag, type;
    uint32_t count, value;
};

struct Ifd {
    size_t at; // offset of the entry count
    std::vector<Entry> entries;
};

// Holds a reference to the file, which must outlive it. Input without a byte-order mark leaves
// ifds() empty; the number after the mark is not checked.
class Tiff {
  public:
    explicit Tiff(const Bytes& file) : file_(file) {
        if (file.size() < 8 || !(file[0] == file[1] && (file[0] == 'I' || file[0] == 'M')))
            return;
        little_ = file[0] == 'I';
        walk(read32(4));
    }
    const std::vector<Ifd>& ifds() const { return ifds_; }
    bool little() const { return little_; }

  private:
    bool fits(size_t at, size_t length) const {
        // Comparing with the remaining length avoids the overflow that at + length could have.
        return at <= file_.size() && length <= file_.size() - at;
    }
    uint32_t read16(size_t at) const { return get16(file_, at, little_); }
    uint32_t read32(size_t at) const { return get32(file_, at, little_); }
    // Works breadth first, which fixes the numbering: an IFD's children are queued before its
    // successor. If the first IFD has SubIFDs A and B and is followed by C, then A is 1, B is 2
    // and C is 3.
    void walk(uint32_t first) {
        std::vector<uint32_t> pending{first};
        std::set<uint32_t> seen;
        while (!pending.empty() && ifds_.size() < kMaxIfds) {
            const uint32_t at = pending.front();
            pending.erase(pending.begin());
            // Offset 0 ends a chain, and `seen` stops directories that point back to each other. A
            // skipped offset takes up no number.
            if (at == 0 || !fits(at, 2) || !seen.insert(at).second)
                continue;
            Ifd ifd{at, {}};
            const uint32_t count = read16(at);
            // The entries are followed by a 4-byte offset of the next IFD, so 10 entries need 124
            // bytes after the count.
            if (!fits(at + 2, size_t(count) * 12 + 4))
                continue;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t entry = at + 2 + size_t(i) * 12;
                Entry e{entry, uint16_t(read16(entry)), uint16_t(read16(entry + 2)),
                        read32(entry + 4), firstValue(entry)};
                ifd.entries.push_back(e);
                if (e.tag == kSubIfds || e.tag == kExifIfd)
                    for (uint32_t offset : values(e))
                        pending.push_back(offset);
            }
            pending.push_back(read32(at + 2 + size_t(count) * 12));
            ifds_.push_back(std::move(ifd));
        }
    }
    uint32_t firstValue(size_t entry) const {
        const uint32_t type = read16(entry + 2), count = read32(entry + 4);
        const size_t size = type == kShort ? 2 : 4;
        size_t at = entry + 8;
        // Values of up to 4 bytes sit in the entry itself, larger ones at the offset it holds: two
        // shorts are inline, three are not.
        if (size_t(count) * size > 4) {
            at = read32(entry + 8);
            if (!fits(at, size))
                return 0;
        }
        return size == 2 ? read16(at) : read32(at);
    }
    std::vector<uint32_t> values(const Entry& e) const {
        if (e.type != kLong && e.type != kIfd)
            return {};
        // A single 4-byte value is inline and already read. Several are an array elsewhere, of
        // which at most 8 are followed, stopping at the end of the file.
        if (e.count == 1)
            return {e.value};
        std::vector<uint32_t> out;
        const size_t at = read32(e.at + 8);
        for (uint32_t i = 0; i < std::min<uint32_t>(e.count, 8) && fits(at + 4 * i, 4); ++i)
            out.push_back(read32(at + 4 * i));
        return out;
    }

    const Bytes& file_;
    bool little_ = true;
    std::vector<Ifd> ifds_;
};

void put16(Bytes& file, size_t at, uint32_t value, bool little) {
    file.at(at + (little ? 0 : 1)) = uint8_t(value);
    file.at(at + (little ? 1 : 0)) = uint8_t(value >> 8);
}

// Splits the value into halves placed by byte order; put16 then orders the bytes within each half.
void put32(Bytes& file, size_t at, uint32_t value, bool little) {
    put16(file, at + (little ? 0 : 2), value & 0xffff, little);
    put16(file, at + (little ? 2 : 0), value >> 16, little);
}

std::vector<std::string> splitRecipe(const std::string& recipe) {
    std::vector<std::string> parts;
    std::stringstream stream(recipe);
    for (std::string part; std::getline(stream, part, ':');)
        parts.push_back(part);
    return parts;
}

unsigned long number(const std::string& text) {
    size_t used = 0;
    // Base 0 accepts both decimal and 0x forms, which recipes mix. stoul stops at the first
    // character it cannot use, so the check below rejects text such as "12abc".
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size())
        throw std::invalid_argument("not a number: " + text);
    return value;
}

void flip(Bytes& file, size_t from, size_t to, unsigned seed, unsigned count) {
    if (from >= to)
        throw std::invalid_argument("no bytes to flip");
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> place(from, to - 1);
    // A mask of 0 would leave the byte as it was, so it is excluded. Places may repeat, so `count`
    // is the number of hits, not of distinct bytes.
    std::uniform_int_distribution<int> mask(1, 255);
    for (unsigned i = 0; i < count; ++i)
        file[place(random)] ^= uint8_t(mask(random));
}

// The result points into `tiff`, which must outlive it. If a tag is repeated, the first entry is
// taken.
const Entry& entryOf(const Tiff& tiff, size_t ifd, uint16_t tag) {
    if (ifd >= tiff.ifds().size())
        throw std::invalid_argument("no such IFD");
    for (const Entry& e : tiff.ifds()[ifd].entries)
        if (e.tag == tag)
            return e;
    throw std::invalid_argument("no such tag");
}

// Finds the value by the same rule as Tiff::firstValue, but throws when it lies outside the file.
// A short keeps only the low 16 bits, so 70000 is stored as 4464.
void setFirstValue(Bytes& file, const Tiff& tiff, const Entry& e, uint32_t value) {
    const size_t size = e.type == kShort ? 2 : 4;
    size_t at = e.at + 8;
    if (size_t(e.count) * size > 4) {
        at = get32(file, at, tiff.little());
        if (at + size > file.size())
            throw std::invalid_argument("value outside the file");
    }
    if (size == 2)
        put16(file, at, value, tiff.little());
    else
        put32(file, at, value, tiff.little());
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

std::vector<std::string> recipesFor(const Bytes& file) {
    std::vector<std::string> recipes;
    const size_t size = file.size();
    // Lengths that do not shorten the file are dropped. For an empty file size - 1 wraps to a huge
    // number, which the same test removes. A file of 20000 bytes loses only the 65536 candidate.
    for (size_t length : {size_t(8), size_t(64), size_t(512), size_t(4096), size_t(16384),
                          kHeaderRegion, size / 4, size / 2, size * 9 / 10, size - 1})
        if (length > 0 && length < size)
            recipes.push_back("truncate:" + std::to_string(length));
    // unique removes only neighbours, so equal lengths must be sorted together first. The order is
    // that of text: 16384 comes before 4096.
    std::sort(recipes.begin(), recipes.end());
    recipes.erase(std::unique(recipes.begin(), recipes.end()), recipes.end());
    // Seeds 1 to 3 change one byte, seeds 4 to 6 hit sixteen.
    for (unsigned seed = 1; seed <= 6; ++seed)
        recipes.push_back("flip-header:" + std::to_string(seed) + ":" +
                          std::to_string(seed <= 3 ? 1 : 16));
    for (unsigned seed = 1; seed <= 3; ++seed)
        recipes.push_back("flip-data:" + std::to_string(seed) + ":8");

    const Tiff tiff(file);
    for (size_t k = 0; k < tiff.ifds().size(); ++k) {
        const std::string ifd = std::to_string(k);
        recipes.push_back("zero-ifd:" + ifd);
        recipes.push_back("huge-ifd:" + ifd);
        for (const Entry& e : tiff.ifds()[k].entries) {
            if (std::find(std::begin(kSizingTags), std::end(kSizingTags), e.tag) ==
                    std::end(kSizingTags) ||
                (e.type != kShort && e.type != kLong && e.type != kIfd))
                continue;
            const std::string tag = ":" + hex(e.tag) + ":";
            // A long 0x111 entry in IFD 0 gets tag:0:0x111: with 0, 0xffff, 0xffffffff and end,
            // then two count recipes. A short has no room for 0xffffffff.
            std::vector<std::string> values = {"0", "0xffff"};
            if (e.type != kShort)
                values.push_back("0xffffffff");
            if (std::find(std::begin(kOffsetTags), std::end(kOffsetTags), e.tag) !=
                std::end(kOffsetTags))
                values.push_back("end");
            for (const std::string& value : values)
                recipes.push_back("tag:" + ifd + tag + value);
            // The count is damaged separately from the value. At four bytes each, 0x40000000
            // values would take 2^32 bytes, one more than a 32-bit size can express.
            recipes.push_back("count:" + ifd + tag + "0");
            recipes.push_back("count:" + ifd + tag + "0x40000000");
        }
    }
    return recipes;
}

Bytes applyRecipe(const Bytes& file, const std::string& recipe) {
    const std::vector<std::string> parts = splitRecipe(recipe);
    if (parts.empty())
        throw std::invalid_argument("empty recipe");
    Bytes out = file;
    const std::string& kind = parts[0];
    if (kind == "truncate" && parts.size() == 2) {
        // The minimum keeps a length beyond the end from growing the file with zeros.
        out.resize(std::min<size_t>(number(parts[1]), out.size()));
    } else if (kind == "flip-header" && parts.size() == 3) {
        flip(out, 0, std::min(kHeaderRegion, out.size()), unsigned(number(parts[1])),
             unsigned(number(parts[2])));
    } else if (kind == "flip-data" && parts.size() == 3) {
        // A 200 KB file is changed from 64 KB on, a 100 KB file from 50 KB on, so small files
        // still have a data part.
        const size_t from = out.size() > 2 * kHeaderRegion ? kHeaderRegion : out.size() / 2;
        flip(out, from, out.size(), unsigned(number(parts[1])), unsigned(number(parts[2])));
    } else if ((kind == "zero-ifd" || kind == "huge-ifd") && parts.size() == 2) {
        const Tiff tiff(file);
        const size_t k = number(parts[1]);
        if (k >= tiff.ifds().size())
            throw std::invalid_argument("no such IFD");
        // Only the 2-byte entry count changes; the entries after it stay in place.
        put16(out, tiff.ifds()[k].at, kind == "zero-ifd" ? 0 : 0xffff, tiff.little());
    } else if ((kind == "tag" || kind == "count") && parts.size() == 4) {
        const Tiff tiff(file);
        const Entry& e = entryOf(tiff, number(parts[1]), uint16_t(number(parts[2])));
        const uint32_t value =
            parts[3] == "end" ? uint32_t(file.size()) : uint32_t(number(parts[3]));
        // The count follows the 2-byte tag and the 2-byte type, hence offset 4 in the entry.
        if (kind == "count")
            put32(out, e.at + 4, value, tiff.little());
        else
            setFirstValue(out, tiff, e, value);
    } else {
        // A known kind with the wrong number of parts ends up here as well.
        throw std::invalid_argument("unknown recipe: " + recipe);
    }
    return out;
}

} // namespace zentavo::sweep
