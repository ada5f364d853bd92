/*
 * Passes the command line to quillbox::run and exits with its code.
 */
#include "lib.h"

int main(int argc, char *argv[])
{
    return quillbox::run(argc, argv);
}
