/*
 * Runs the settings editor's loop: it shows the main menu, turns each numbered reply into a change
 * of the in-memory settings, and ends on save, quit or end of input. The video-mode screen runs
 * its own loop through choose_video, which writes into the settings only when the reply names a
 * mode. With gen_defaults no menu is shown and the loop asks for a save at once. The caller writes
 * the settings only when save is returned.
 */
#include "cfgedit/editor.h"

#include "cfgedit/menu.h"
#include "cfgedit/reply.h"

namespace {

// Shows the video-mode screen until the reply names one of its entries.
// False when the input ended first.
bool choose_video(std::FILE* in, std::int32_t& video) {
    for (;;) {
        const int choice = video_menu(in, video);
        if (choice == reply_end_of_input) {
            return false;
        }
        // Entries 1-4 map to modes 0-3, so reply 3 stores mode 2. A reply of 0, below 0 or above 5
        // falls through, and the screen is shown again.
        if (choice >= 1 && choice < video_choice_return) {
            video = choice - 1;
            return true;
        }
        // Going back keeps the old mode but still reports true, so the main menu comes back
        // instead of the editor quitting.
        if (choice == video_choice_return) {
            return true;
        }
    }
}

}  // namespace

editor_end edit_settings(std::FILE* in, qeldcfg& settings, bool gen_defaults) {
    for (;;) {
        // With gen_defaults no input is read: the first pass returns save, so the caller writes
        // the settings it passed in unchanged.
        const int choice = gen_defaults ? choice_save_and_quit
                                        : menu(in, settings.video, settings.music,
                                               settings.autosave, settings.frame_limiter,
                                               settings.moon_phases, settings.gameplay_fixes);
        switch (choice) {
            case choice_video:
                // End of input on the video screen quits without saving, the same as end of input
                // on the main menu.
                if (!choose_video(in, settings.video)) {
                    return editor_end::quit;
                }
                break;
            case choice_music:
                // Music toggles between 1 and 0, and any other stored value, such as 9, becomes 1.
                settings.music = settings.music == 1 ? 0 : 1;
                break;
            case choice_autosave:
                settings.autosave = !settings.autosave;
                break;
            case choice_frame_limiter:
                settings.frame_limiter = !settings.frame_limiter;
                break;
            case choice_moon_phases:
                settings.moon_phases = !settings.moon_phases;
                break;
            case choice_gameplay_fixes:
                settings.gameplay_fixes = !settings.gameplay_fixes;
                break;
            case choice_save_and_quit:
                return editor_end::save;
            case choice_quit:
            case reply_end_of_input:
                return editor_end::quit;
            default:
                break;  // names no entry: show the menu again
        }
    }
}
