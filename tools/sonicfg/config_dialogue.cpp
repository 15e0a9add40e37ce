// The nine settings with their prompts, bounds and confirmation lines.
#include "tools/sonicfg/config_dialogue.h"
#include "tools/common/key_input.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Appended to every error message, so the user is asked again on the same line.
static const char REENTER[] = " Please re-enter value: ";

Entry parse_number_entry(const char *line, long lower, long upper, long *value)
{
    // An empty answer keeps the current value, which callers have already placed in *value.
    if (line[0] == '\0')
        return ENTRY_KEEP;
    // Only plain digits are accepted, so "-5", "+5" and " 5" are invalid, while "0064" reads as
    // 64.
    if (strspn(line, "0123456789") != strlen(line))
        return ENTRY_INVALID;
    long number = 0;
    for (const char *p = line; *p; ++p) {
        number = number * 10 + (*p - '0');
        // Checked after each digit, so the number never grows past upper: with an upper bound of
        // 24000, "240001" is refused once the sixth digit makes it 240001.
        if (number > upper)  // also stops numbers too long for 32 bits
            return ENTRY_OUT_OF_BOUNDS;
    }
    // The lower bound can be judged only once the whole number is known; "12" against 64 to 1024
    // is out of bounds.
    if (number < lower)
        return ENTRY_OUT_OF_BOUNDS;
    *value = number;
    return ENTRY_VALUE;
}

Entry parse_on_off_entry(const char *line, int *value)
{
    if (line[0] == '\0')
        return ENTRY_KEEP;
    // The whole line must match, in any case: "On" and "OFF" are accepted, while "on " and "yes"
    // are invalid.
    if (strcasecmp(line, "on") == 0) {
        *value = 1;
        return ENTRY_VALUE;
    }
    if (strcasecmp(line, "off") == 0) {
        *value = 0;
        return ENTRY_VALUE;
    }
    return ENTRY_INVALID;
}

// Reads one answer without its line end (a DOS "\r\n" counts as one). A
// longer line is refused and dropped. False at end of input.
static bool read_answer(char *line)
{
    for (;;) {
        // Flushed so that the prompt appears before the program waits for input.
        fflush(stdout);
        // fgets stores at most ANSWER_LINE characters here, so an accepted answer holds at most
        // ANSWER_LINE - 1 characters plus its line end.
        char buf[ANSWER_LINE + 1];
        if (!fgets(buf, sizeof buf, stdin))
            return false;
        size_t length = strlen(buf);
        bool ended = length > 0 && buf[length - 1] == '\n';
        // A buffer left short of full at end of input holds a complete final line; a full one
        // without '\n' is a line that is too long.
        if (!ended && length < ANSWER_LINE && feof(stdin))
            ended = true;  // the last line of a file, without its line end
        if (ended) {
            // The '\n' is cut first, then a '\r' just before it, so "64\r\n" becomes "64".
            buf[strcspn(buf, "\n")] = '\0';
            size_t text = strlen(buf);
            if (text > 0 && buf[text - 1] == '\r')
                buf[text - 1] = '\0';
            // The caller's buffer must hold ANSWER_LINE + 1 bytes, as both callers' buffers do.
            strcpy(line, buf);
            return true;
        }
        printf("\nString too long.%s", REENTER);
        // The rest of the long line is read and dropped up to its '\n' or the end of input, and
        // the loop asks again.
        for (int c = 0; c != '\n' && c != EOF;)
            c = getchar();
    }
}

static long ask_number(long current, long lower, long upper)
{
    char line[ANSWER_LINE + 1];
    while (read_answer(line)) {
        // Preloaded with the current value, so ENTRY_KEEP returns it unchanged.
        long value = current;
        switch (parse_number_entry(line, lower, upper, &value)) {
        case ENTRY_KEEP:
        case ENTRY_VALUE: return value;
        case ENTRY_INVALID: printf("\nInvalid entry.%s", REENTER); break;
        case ENTRY_OUT_OF_BOUNDS: printf("\nOut of bounds.%s", REENTER); break;
        }
    }
    // At end of input the current value stays.
    return current;
}

static uint16_t ask_on_off(uint16_t current)
{
    char line[ANSWER_LINE + 1];
    while (read_answer(line)) {
        int value = current;
        // Both an empty answer (keep) and "on" or "off" end the question.
        if (parse_on_off_entry(line, &value) != ENTRY_INVALID)
            return static_cast<uint16_t>(value);
        printf("\nInvalid entry.%s", REENTER);
    }
    return current;
}

static const char *on_off(int value) { return value ? "On" : "Off"; }

void ask_settings(ConfigBlock *c)
{
    printf("Base rate [5000 to 24000Hz] (%u): ", c->base_rate);
    c->base_rate = static_cast<uint16_t>(ask_number(c->base_rate, 5000, 24000));
    printf("Entered base rate: %uHz\n", c->base_rate);

    printf("\nBackground mode [ON OFF] (%s): ", on_off(c->background_mode));
    c->background_mode = ask_on_off(c->background_mode);
    printf("Entered background mode: %s\n", on_off(c->background_mode));

    printf("\nPlay bar [ON OFF] (%s): ", on_off(c->play_bar_on));
    c->play_bar_on = ask_on_off(c->play_bar_on);
    printf("Entered play bar: %s\n", on_off(c->play_bar_on));

    printf("\nScope [ON OFF] (%s): ", on_off(c->scope_at_start));
    c->scope_at_start = ask_on_off(c->scope_at_start);
    printf("Entered scope: %s\n", on_off(c->scope_at_start));

    // Stored in bytes, asked in K and rounded down: 655360 bytes are shown as 640.
    long kilobytes = c->memory_limit / 1024;
    printf("\nMemory to allocate [64 - 1024K] (%ld): ", kilobytes);
    kilobytes = ask_number(kilobytes, 64, 1024);
    // Written back in bytes: 1024K becomes 1048576.
    c->memory_limit = static_cast<int32_t>(kilobytes * 1024);
    printf("Entered memory to allocate: %ldK\n", kilobytes);

    // Fields without a stated sign are shown as the signed 16-bit numbers they were.
    int colour = static_cast<int16_t>(c->graph_colour);
    printf("\nGraph color [0 to 15] (%d): ", colour);
    colour = static_cast<int>(ask_number(colour, 0, 15));
    c->graph_colour = static_cast<uint16_t>(colour);
    printf("Entered graph color: %d\n", colour);

    int port = static_cast<int16_t>(c->sb_port_digit);
    printf("\nSound Blaster port 2x0H where x = [1 to 6] (%d): ", port);
    port = static_cast<int>(ask_number(port, 1, 6));
    c->sb_port_digit = static_cast<uint16_t>(port);
    // Digit 2 shows as "2 (i.e. 220H)".
    printf("Entered Sound Blaster port: %d (i.e. %xH)\n", port, 0x200 + 16 * port);

    int device = static_cast<int16_t>(c->output_device);
    printf("\nOutput Device [0 to 5] (%d) where\n", device);
    printf("\t0 = PC speaker A\n"
           "\t1 = PC speaker B\n"
           "\t2 = Sound Blaster Direct\n"
           "\t3 = DAC at LPT1 (printer port 1)\n"
           "\t4 = DAC at LPT2 (printer port 2)\n"
           "\t5 = Sound Blaster DMA\n: ");
    // This dialogue allows device 5, which emsplay's /D option does not.
    device = static_cast<int>(ask_number(device, 0, 5));
    c->output_device = static_cast<uint16_t>(device);
    printf("Entered device: %d\n", device);

    printf("\nMaximum Recording Sample Rate [4000 to 65000Hz] (%u): ", c->max_record_rate);
    c->max_record_rate = static_cast<uint16_t>(ask_number(c->max_record_rate, 4000, 65000));
    printf("Entered maximum recording sample rate: %uHz\n", c->max_record_rate);
}

bool ask_write_confirmation()
{
    printf("\n! Write the configuration ! [Y N]: ");
    for (;;) {
        // 'Y' writes; 'N', 0xFF or a negative key refuses; any other key asks again.
        int key = read_key_echoed_upper();
        if (key == 'Y')
            return true;
        if (key == 'N' || key == 0xFF || key < 0)
            return false;
        printf("\nInvalid entry.%s", REENTER);
    }
}
