// What a program that writes game files must settle about its standard
// streams before it opens the first of them.
#ifndef FILELIB_STANDARD_STREAMS_H
#define FILELIB_STANDARD_STREAMS_H

// Makes the standard streams safe to use whatever the program was started
// with. A stream that was closed (a launcher's or a cron job's doing) is
// opened on the null device, so that no game file can take its place and
// receive the menus, traces or reports meant for it. And output to a pipe
// whose reader has gone is lost output, not the end of the program: the work
// and its exit status stay what they would be with a reader. A write past a
// file-size limit is a failed write too, reported as any other.
//
// Windows needs neither: its C library keeps descriptors 0 to 2 taken even
// where the process has no standard handle, and a broken pipe is a failed
// write there, never a signal, and it has no file-size limit.
void prepare_standard_streams();

#endif
