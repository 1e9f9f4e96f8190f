// Nothing to run: the program exists to be linked with one layer of the file
// library whole and the layers below it, so that a call upwards fails the
// build (filelib/CMakeLists.txt).
int main() { return 0; }
