#include "cfgedit/qeldcfg.h"

#include <cerrno>
#include <cstdio>

namespace {

bool index_in_bounds(int index) {
    if (index >= 0 && index < static_cast<int>(cfg_size)) {
        return true;
    }
    std::printf("Index out of bounds\n");
    return false;
}

void reject_longer_than_cfg(const file_record& record) {
    if (record.status.size > static_cast<std::int32_t>(cfg_size)) {
        errno = 0;  // the system has no reason to add to this one
        file_error(record, "Invalid file size");
    }
}

}  // namespace

void set_defaults(cfg_data& data) { data = default_cfg_data; }

int get_status(const cfg_data& data, int index) {
    return index_in_bounds(index) ? data[static_cast<std::size_t>(index)] : 0;
}

bool get_status_bool(const cfg_data& data, int index) {
    return index_in_bounds(index) && get_status(data, index) == 1;
}

void set_status(cfg_data& data, int index, int value) {
    if (index_in_bounds(index)) {
        data[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value & 0xFF);
    }
}

void set_status_bool(cfg_data& data, int index, bool flag) {
    if (index_in_bounds(index)) {
        set_status(data, index, flag ? 1 : 0);
    }
}

void get_cfg_data(file_record& record, cfg_data& data) {
    if (record.is_new) {
        return;
    }
    reject_longer_than_cfg(record);
    open_file(record, "rb");
    // The size recorded at opening: the file may have changed since stat_file,
    // or its size may have been unknown until now.
    reject_longer_than_cfg(record);
    const auto length = record.status.size < static_cast<std::int32_t>(cfg_size)
                            ? static_cast<std::size_t>(record.status.size)
                            : cfg_size;
    errno = 0;
    if (std::fread(data.data(), length, 1, record.fp) != 1) {
        file_error(record, "Could not read from file");
    }
    // All six bytes are in memory now. Held open while the menu waits for the
    // player, the file could not be opened by a program that asks to be its
    // only user (Windows); saving opens it anew.
    release_file(record);
}

// At every instant QELD.CFG holds either its old bytes or all six new ones:
// the game must never find it empty or short, whenever a run is cut short.
void save_cfg_data(file_record& record, const cfg_data& data) {
    // A file of six bytes is written over in place: its links, permissions
    // and owner stay, and a file that may not be written is refused here, as
    // it always was. Any other is replaced, so that the new one appears
    // whole, or not at all: none there; a shorter one, whose new length could
    // reach the device before its new bytes when the power goes; one too long
    // to be loaded (only the defaults are written over such a file, whose
    // tail the six bytes would leave behind).
    if (!open_in_place(record, static_cast<std::int32_t>(cfg_size))) {
        open_replacement(record, config_replacement_suffix);
    }
    record.is_new = false;
    write_to_file(record, data.data(), static_cast<std::int32_t>(data.size()));
}

qeldcfg get_qeldcfg(file_record& record, bool skip_reading) {
    cfg_data data{};
    set_defaults(data);
    if (!skip_reading) {
        get_cfg_data(record, data);
    }
    qeldcfg settings;
    settings.video = get_status(data, status_video);
    settings.music = get_status(data, status_music);
    settings.autosave = get_status_bool(data, status_autosave);
    settings.frame_limiter = get_status_bool(data, status_frame_limiter);
    settings.moon_phases = get_status_bool(data, status_moon_phases);
    settings.gameplay_fixes = get_status_bool(data, status_gameplay_fixes);
    return settings;
}

void save_qeldcfg(file_record& record, const qeldcfg& settings) {
    cfg_data data{};
    set_status(data, status_video, settings.video);
    set_status(data, status_music, settings.music);
    set_status_bool(data, status_autosave, settings.autosave);
    set_status_bool(data, status_frame_limiter, settings.frame_limiter);
    set_status_bool(data, status_moon_phases, settings.moon_phases);
    set_status(data, status_gameplay_fixes, settings.gameplay_fixes ? 1 : 0);
    save_cfg_data(record, data);
}
