// The US keyboard layout: the character each set-1 scan code 0x00-0x39
// gives, plain and with Shift (0: a modifier or a key without a character;
// Shift-Tab has none either, the BIOS gives it a scan code alone). Shared
// by the keyboard controller (characters to keys) and the BIOS (keys to
// characters).
#pragma once

constexpr int KEYMAP_SIZE = 0x3A;
inline constexpr char keymap_plain[KEYMAP_SIZE + 1] = "\0\x1b"
                                                      "1234567890-="
                                                      "\b\t"
                                                      "qwertyuiop[]"
                                                      "\r\0"
                                                      "asdfghjkl;'`"
                                                      "\0\\"
                                                      "zxcvbnm,./"
                                                      "\0*\0 ";
inline constexpr char keymap_shift[KEYMAP_SIZE + 1] = "\0\x1b"
                                                      "!@#$%^&*()_+"
                                                      "\b\0"
                                                      "QWERTYUIOP{}"
                                                      "\r\0"
                                                      "ASDFGHJKL:\"~"
                                                      "\0|"
                                                      "ZXCVBNM<>?"
                                                      "\0*\0 ";
static_assert(sizeof keymap_plain == KEYMAP_SIZE + 1 && sizeof keymap_shift == KEYMAP_SIZE + 1);
static_assert(keymap_plain[0x1E] == 'a' && keymap_shift[0x35] == '?' && keymap_plain[0x39] == ' ');
