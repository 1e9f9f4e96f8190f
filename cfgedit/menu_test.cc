#include "cfgedit/menu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Values past either table name nothing: the menu shows an empty name, so a
// name must never be a null pointer.
TEST(display_names, are_empty_for_values_naming_no_mode) {
    const struct {
        std::int32_t value;
        const char* video;
        const char* music;
    } cases[] = {
        {-1, "", ""},
        {0, "CGA (4-color)", "None"},
        {1, "CGA Composite (16-color)", "MIDI Music"},
        {2, "EGA (16-color)", ""},
        {3, "VGA (256-color)", ""},
        {4, "", ""},
        {255, "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_NE(video_name(c.value), nullptr) << c.value;
        ASSERT_NE(music_name(c.value), nullptr) << c.value;
        EXPECT_EQ(std::string(video_name(c.value)), c.video) << c.value;
        EXPECT_EQ(std::string(music_name(c.value)), c.music) << c.value;
    }
}

}  // namespace
