/*
 * Loads the print library at run time and fills a table of function pointers by symbol name. The
 * table reaches callers only when complete: a failed load or lookup raises EPrinter, so no pointer
 * needs a null check.
 */
#include "printing/CupsLibrary.h"

#include <dlfcn.h>

#include <string>

#include "graphics/Exception.h"

const char* const kCupsLibraryName = KOVRA_CUPS_LIBRARY;

namespace {

[[noreturn]] void RaiseNotLoaded(const char* fileName) {
    // Reading dlerror() also clears it, so the message is taken once and kept; it may be null.
    const char* reason = dlerror();
    throw EPrinter(std::string("Printing needs ") + fileName + " (package libcups2), which cannot be loaded" +
                   (reason ? std::string(": ") + reason : std::string()));
}

}  // namespace

TCupsLibrary OpenCupsLibrary(const char* fileName) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) RaiseNotLoaded(fileName);
    TCupsLibrary library;
#define KOVRA_CUPS_LOOKUP(name)                                                    \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
    if (!library.name) RaiseNotLoaded(fileName);
    KOVRA_CUPS_FUNCTIONS(KOVRA_CUPS_LOOKUP)
#undef KOVRA_CUPS_LOOKUP
    return library;
}

const TCupsLibrary& Cups() {
    // A failed opening is tried again at the next print.
    static const TCupsLibrary library = OpenCupsLibrary(kCupsLibraryName);
    return library;
}
