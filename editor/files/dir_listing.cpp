#include "editor/files/dir_listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/screen/code_page.h"

int16_t dir_scan_index = -1;

namespace {

constexpr uint8_t ALL_ATTRIBUTES = FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_LABEL | FA_DIREC | FA_ARCH;
// Read-only files are listed: they are opened for reading, and only a save
// onto one is refused.
constexpr uint8_t NOT_LISTED = FA_HIDDEN | FA_SYSTEM | FA_LABEL;
constexpr size_t MAX_LISTED = 32767;  // the scan index is 16-bit

struct Entry {
    std::string name;
    uint8_t attrib;
};
// The listed entries of the last scan, in order.
std::vector<Entry> listing;

void scan_directory()
{
    listing.clear();
    ffblk f;
    for (int rc = dos_findfirst("*.*", &f, ALL_ATTRIBUTES); rc == 0; rc = dos_findnext(&f)) {
        if ((f.ff_attrib & NOT_LISTED) || !std::strcmp(f.ff_name, "."))
            continue;
        if (!(f.ff_attrib & FA_DIREC) && !file_readable(f.ff_name))
            continue;
        listing.push_back({f.ff_name, f.ff_attrib});
    }
    std::sort(listing.begin(), listing.end(),
              [](const Entry &a, const Entry &b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    if (listing.size() > MAX_LISTED)
        listing.resize(MAX_LISTED);
}

}  // namespace

int find_dir_entry(int n, ffblk *record)
{
    if (n == 0 || n <= dir_scan_index)
        scan_directory();
    if (n < 0 || size_t(n) >= listing.size()) {
        dir_scan_index = int16_t(listing.size()) - 1;
        return 0;
    }
    dir_scan_index = int16_t(n);
    const Entry &e = listing[size_t(n)];
    std::strcpy(record->ff_name, e.name.c_str());
    record->ff_attrib = e.attrib;
    return 1;
}

void slot_label(const char *name_bytes, char *out)
{
    // The name as the font shows it, one code a character.
    char name[sizeof ffblk::ff_name];
    font_text(name_bytes, name, sizeof name);
    size_t length = std::strlen(name);
    if (length <= size_t(SLOT_CHARS)) {
        std::memcpy(out, name, length + 1);
        return;
    }
    // Keep a short extension (up to .flac or .aiff), so that the kind of
    // file still shows.
    const char *dot = std::strrchr(name, '.');
    size_t extension = dot && dot != name && std::strlen(dot) <= 5 ? std::strlen(dot) : 0;
    size_t head = size_t(SLOT_CHARS) - 1 - extension;
    std::memcpy(out, name, head);
    out[head] = '~';
    std::memcpy(out + head + 1, name + length - extension, extension + 1);
}

bool file_readable(const char *path)
{
    int handle = dos_open(path, DOS_READ);
    if (handle < 0)
        return false;
    dos_close(handle);
    return true;
}
