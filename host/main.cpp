// The entry point of Tarvenhold: the program has no command-line options.
#include "host/GameLibraries.h"
#include "host/HostMain.h"
#include "runtime/Cp1251.h"
#include "runtime/Exception.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    try
    {
        return WinMain(nullptr, nullptr, "", 0);
    }
    catch (const CException& e)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "Tarvenhold: %s\n", Cp1251ToUtf8(e.GetMessage()).c_str());
        if (GameLibraryLoadFailure()[0] != '\0')
            std::fprintf(stderr, "Tarvenhold: %s\n", GameLibraryLoadFailure());
    }
    catch (...)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "Tarvenhold: unexpected exception\n");
    }
    // A crashed pass ends the program at once: nothing is unbound or destroyed.
    std::_Exit(3);
}
