// The characters that keys carry into a name field. ASCII comes as itself.
// The window passes any other character as its UTF-8 bytes, one key each
// (typed as codes with Alt and the keypad); a code that starts or continues
// no such sequence is the code-page-437 character of that code, as a DOS
// user typing Alt and digits means it.
#pragma once
#include <cstdint>

struct TypedText {
    uint8_t held[4];  // the start of a UTF-8 sequence waiting for its rest
    int count;
};

// The longest run of characters one key can complete.
constexpr int TYPED_MAX = 4;

// Takes one key code (1 to 255) and writes the characters it completes
// (Unicode) to out; returns how many. A code below 0x80 first gives up
// what is held, as code-page characters.
int typed_key(TypedText &t, uint8_t key, uint32_t out[TYPED_MAX]);
// Gives up what is held, as code-page characters; returns how many.
int typed_flush(TypedText &t, uint32_t out[TYPED_MAX]);
