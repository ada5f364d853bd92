#ifndef QUILLBOX_LIB_H
#define QUILLBOX_LIB_H

namespace quillbox {

/// The program's entry: starts the shell and runs it until the application
/// ends. Returns the exit code (0 for a normal end, 101 for a start-up failure).
int run(int argc, char *argv[]);

}  // namespace quillbox

#endif
