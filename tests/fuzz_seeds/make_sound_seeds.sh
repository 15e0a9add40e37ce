#!/usr/bin/env bash
# Makes the WAV, Creative Voice, FLAC and AIFF seeds of the sound-loader fuzz targets:
# a few dozen frames each, in every form the loader converts. The files are
# committed; run again only to change them (needs sox).
#   tests/fuzz_seeds/make_sound_seeds.sh
set -euo pipefail
cd "$(dirname "$0")"
out=sound_load
mix=sound_mix
mkdir -p "$out" "$mix"

synth() {  # synth <file> <sox output options...>
    local file=$1; shift
    sox -D -n -r 8000 "$@" "$out/$file" synth 0.004 sine 440 sine 300 sine 200 sine 100
}
synth wav_u8.wav -c 1 -b 8
synth wav_s16_stereo.wav -c 2 -b 16
synth wav_s24.wav -c 1 -b 24                  # sox writes 24 bits as an extensible format
synth wav_s32.wav -c 1 -b 32
synth wav_f32.wav -c 2 -e floating-point -b 32
synth wav_quad.wav -c 4 -b 16                 # extensible, four channels
synth voc9_s16_mono.voc -c 1 -b 16            # type 9, codec 4
synth voc9_s16_stereo.voc -c 2 -b 16
sox -D -n -r 96000 -c 1 -b 16 "$out/wav_96k.wav" synth 0.0005 sine 440   # rate halved
synth tiny.flac -c 1 -b 16                    # formats decoded through libsndfile
synth tiny.aiff -c 2 -b 16
sox -D -n -r 96000 -c 2 -b 16 "$out/voc9_96k.voc" synth 0.0005 sine 440

# Little-endian words as printf escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le24() { printf '%s\\x%02x' "$(le16 $(($1 & 65535)))" $(($1 >> 16 & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $(($1 >> 16)))"; }

# A WAV file whose chunks come in an odd order with odd sizes and pads: a
# chunk before the format, a list of 3 bytes, data of 5 bytes.
{
    printf 'RIFF%bWAVE' "$(le32 66)"
    printf 'junk%b\x01\x02\x03\x00' "$(le32 3)"
    printf 'fmt %b%b%b%b%b%b%b' "$(le32 16)" "$(le16 1)" "$(le16 1)" "$(le32 11025)" \
        "$(le32 11025)" "$(le16 1)" "$(le16 8)"
    printf 'LIST%babc\x00' "$(le32 3)"
    printf 'data%b\x10\x80\xf0\x7f\x81\x00' "$(le32 5)"
} >"$out/wav_odd_chunks.wav"

# A version 1.20 voice file as the editor writes above 62500 Hz: a type 9
# block of 8-bit unsigned samples at 64000 Hz, a continuation, the terminator.
voc_head() { printf 'Creative Voice File\x1a%b%b%b' "$(le16 26)" "$(le16 0x0114)" "$(le16 0x111f)"; }
{
    voc_head
    printf '\x09%b' "$(le24 20)"
    printf '%b\x08\x01%b\x00\x00\x00\x00' "$(le32 64000)" "$(le16 0)"
    printf '\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0'
    printf '\x02\x04\x00\x00\x70\x60\x50\x40\x00'
} >"$out/voc9_u8_64k.voc"

cp "$out"/* "$mix"/
