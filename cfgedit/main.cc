// cfgedit: edits the QELD upgrade's settings in QELD.CFG.
#include <cstdio>
#include <cstring>

#include "cfgedit/editor.h"
#include "cfgedit/qeldcfg.h"
#include "cfgedit/usage.h"
#include "console/tool_info.h"
#include "filelib/filelib.h"
#include "filelib/standard_streams.h"

int main(int argc, char* argv[]) {
    prepare_standard_streams();
    if (answer_tool_info_request(argc, argv, "cfgedit", cfgedit_usage)) {
        return 0;
    }
    const bool gen_defaults = argc > 1 && std::strcmp(argv[1], "--gen-defaults") == 0;
    auto record = stat_file(find_file_any_case(config_path));
    // A save cut short may have left its unfinished new file behind.
    discard_replacement(*record, config_replacement_suffix);
    qeldcfg settings = get_qeldcfg(*record, gen_defaults);
    if (edit_settings(stdin, settings, gen_defaults) == editor_end::save) {
        save_qeldcfg(*record, settings);
    }
    close_file(std::move(record));
    return 0;
}
