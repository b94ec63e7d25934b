/*
 * Passes the arguments to RunProgram, whose result becomes the exit code.
 */
#include "app/Program.h"

int main(int argc, char** argv) {
    return orvelin::RunProgram(argc, argv);
}
