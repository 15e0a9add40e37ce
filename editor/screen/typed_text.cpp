/*
 * Turns key codes into Unicode characters. typed_key keeps a UTF-8 lead byte in TypedText and adds
 * continuation bytes until the sequence's length is reached, then decodes it. A broken or
 * undecodable sequence comes out as one code-page-437 character per held byte, and typed_flush
 * empties the hold the same way.
 */
#include "editor/screen/typed_text.h"

#include "platform/screen/code_page.h"

namespace {

// The lead byte gives the length: 0xC2 to 0xDF give 2, 0xE0 to 0xEF give 3, 0xF0 to 0xF4 give 4.
size_t sequence_length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

bool is_lead(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }

}  // namespace

int typed_flush(TypedText &t, uint32_t out[TYPED_MAX])
{
    int n = 0;
    for (int i = 0; i < t.count; ++i)
        out[n++] = cp437_to_unicode(t.held[i]);
    t.count = 0;
    return n;
}

int typed_key(TypedText &t, uint8_t key, uint32_t out[TYPED_MAX])
{
    // A continuation byte (10xxxxxx) counts only while a lead is held; with nothing held it falls
    // through and becomes a code-page character.
    if (t.count > 0 && (key & 0xC0) == 0x80) {
        t.held[t.count++] = key;
        if (size_t(t.count) < sequence_length(t.held[0]))
            return 0;
        uint32_t ch;
        if (utf8_decode(reinterpret_cast<const char *>(t.held), size_t(t.count), &ch) == size_t(t.count)) {
            t.count = 0;
            out[0] = ch;
            return 1;
        }
        // When utf8_decode does not take all the held bytes, each byte comes out as its own
        // code-page character.
        return typed_flush(t, out);
    }
    int n = typed_flush(t, out);
    // A new lead byte first gives up any unfinished sequence, then starts a fresh one.
    if (is_lead(key)) {
        t.held[0] = key;
        t.count = 1;
        return n;
    }
    out[n++] = cp437_to_unicode(key);
    return n;
}
