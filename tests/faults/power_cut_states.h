// What a power cut can leave of a game folder, worked out from a traced run
// (strace -y -xx, with whole strings): every state the device may hold at any
// instant of the run, as the published crash-consistency checkers work them
// out.
//
// The model is that of FAT32 and exFAT on an SD card, and of how ext4 writes
// a file's pages back:
// - what was synced is on the device: a file's bytes and length by fsync or
//   fdatasync of it, the folder's entries by fsync of the folder (as the
//   last rule below leaves them), everything by syncfs or sync;
// - of what was written to a file since its last sync, each 512-byte sector
//   may hold any version it had since (or the synced one), whatever the
//   others hold: a write within one sector is taken as whole, and that is the
//   model's one assumption;
// - the file's length may be any it had since its last sync, independently of
//   its bytes: a longer one without its bytes reads as zeros there, a shorter
//   one cuts them off;
// - the folder's entries are those after any number of its changes since its
//   last sync, taken in order (creations, renames, removals);
// - FAT32 keeps a file's first cluster and size in its folder entry, written
//   with the file's inode: a rename gives the renamed file the entry of the
//   name it replaces, still holding the replaced file's, or a new entry
//   holding none, which reads as an empty file, until the file's own fsync
//   or fdatasync writes its own (writeback may do so at any moment before);
//   the folder's fsync writes the entries as they are. A file with no name
//   left frees its clusters at its last close (every descriptor closes when
//   the run ends), and an entry that still points at them reads as the
//   bytes they held or, as fsck mends it, as an empty file.
#ifndef TESTS_FAULTS_POWER_CUT_STATES_H
#define TESTS_FAULTS_POWER_CUT_STATES_H

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct power_cut_states {
    // Every state the folder may be left in by a power cut at some instant of
    // the run, the end included.
    std::set<folder_contents> any_instant;
    // Those it may be left in once the run has ended.
    std::set<folder_contents> after_the_end;
    // What the run left, as the program saw it; it must be what the folder
    // holds, else the trace was not read right.
    folder_contents left;
    // Calls on the folder's files that the model does not know (a mapping, a
    // second descriptor); the states are not to be trusted where there are
    // any.
    std::vector<std::string> unmodelled;
};

// Works the states out from the trace of a run in folder (its full path, as
// strace -y prints it), which held before when the run began. Where an
// instant would have more than most_states states, it adds none of them and
// says so in unmodelled.
power_cut_states states_after_power_cut(const std::vector<std::string>& trace,
                                        const std::string& folder, const folder_contents& before,
                                        std::size_t most_states = 100000);

#endif
