// The sound editor's entry: options, the sample buffer and the first sound,
// then either the play-only run in text mode or the editor screen, and the
// end sequence that puts the machine back as the run found it.
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/screen/close_request.h"
#include "editor/command_line.h"
#include "editor/config/config_block.h"
#include "editor/config/user_settings.h"
#include "editor/playback/device_select.h"
#include "editor/playback/dma_block_play.h"
#include "editor/editing_state.h"
#include "editor/screen/keys.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/title_frame.h"
#include "editor/files/sound_file_load.h"
#include "editor/start_errors.h"
#include "editor/files/unsaved_changes.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "platform/audio/audio_host.h"
#include "platform/core/machine.h"
#include "sound/output_module.h"

namespace {

constexpr int32_t SILENT_START = 65000;   // samples of the sound without a file
constexpr uint16_t DEFAULT_RATE = 11000;  // when neither /R nor the file gives one

// A disk error comes back to the caller as a failed call, which shows its
// own message; nothing may be asked on the graphics screen from here.
int on_critical_error(int errval, int ax, int bp, int si)
{
    return (ax & 0x8000) ? DOS_CRIT_ABORT : DOS_CRIT_FAIL;
}

// The user's own settings file, when there is one, over the record built
// into the program; options still override both for the run. A bad file is
// named and left alone.
void read_settings_file()
{
    std::string path = user_settings_path();
    std::string why;
    if (!path.empty() && read_user_settings(path, config.marker, &config, &why) == SETTINGS_BAD)
        std::fprintf(stderr, "sonivex: %s ignored: %s\n", path.c_str(), why.c_str());
}

void settle_sample_rate()
{
    if (sample_rate == 0)
        sample_rate = file_rate ? file_rate : DEFAULT_RATE;
}

[[noreturn]] void play_only_run()
{
    allocate_sample_buffer();  // a failure leaves no space: the load says so
    if (report_start_error(load_sound_file(file_name, buffer_capacity, sample_buffer)) != 0)
        dos_exit(1);  // a script playing the file can tell it did not
    int device = config.output_device;
    if (!select_device(int16_t(device)))
        std::printf("Device %d not found. Using PC Speaker\n", device);
    settle_sample_rate();
    sample_length = loaded_length;
    block_start = 0;
    block_end = sample_length;
    if (dma_active)
        play_dma_block();
    else
        play_foreground(sample_length, sample_rate, sample_buffer);
    close_device(current_device);
    // The key that stopped the sound is the program's, not the shell's.
    if (dos_kbhit() && dos_getch() == CHAR_EXTENDED)
        dos_getch();
    free_sample_buffer();
    resync_dos_clock();
    // The render to a file is finished only when the machine goes off; a
    // script must be able to tell that it was not written.
    machine_power_off();
    dos_exit(audio_host_output_failed() ? 1 : 0);
}

[[noreturn]] void editor_run()
{
    int status = graph_open();
    if (status != 0) {
        std::printf("Graphics: %s\n", graph_error_text(status));
        dos_exit(1);
    }
    draw_frame();
    dos_harderr(on_critical_error);

    int drive = dos_getdisk();
    char directory[84];
    std::snprintf(directory, sizeof directory, "%c:\\", 'A' + drive);
    dos_getcurdir(0, directory + 3, int(sizeof directory) - 3);

    int code = allocate_sample_buffer();
    if (code == 0) {
        if (!file_name) {
            int32_t silent = buffer_capacity < SILENT_START ? buffer_capacity : SILENT_START;
            block_start = view_start = 0;
            sample_length = view_length = block_end = silent;
            std::memset(sample_buffer, 128, size_t(silent));
            if (sample_rate == 0)
                sample_rate = DEFAULT_RATE;
        } else {
            code = load_sound_file(file_name, buffer_capacity, sample_buffer);
            view_start = block_start = 0;
            block_end = view_length = sample_length = loaded_length;
            settle_sample_rate();
        }
        if (code == 0) {
            note_sound_clean();
            main_loop();
        }
    }

    free_sample_buffer();
    resync_dos_clock();
    if (current_device >= 0)
        close_device(current_device);
    graph_close();
    dos_chdir(directory);
    dos_setdisk(drive);
    report_start_error(code);
    dos_exit(code);
}

}  // namespace

int main(int argc, char **argv)
{
    machine_config_from_env();
    dos_ctrlbrk(on_ctrl_break);
    read_settings_file();
    // Usage and command-line errors end the run before any device opens.
    parse_command_line(argc, argv);
    machine_power_on();
    if (play_only)
        play_only_run();
    editor_run();
}
