// Program entry: module initialisation has run by now; start the core.
#include "core/Errors.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
