#include "cli.h"

int main(int argc, char** argv) {
    return nightdust::app::runCli(argc, argv);
}
