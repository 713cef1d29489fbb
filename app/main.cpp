// Program entry: module initialisation has run by now; start the core.
#include "app/Core.h"

int main(int argc, char** argv)
{
    return CoreMain(argc, argv);
}
