#pragma once
// libcups, opened at the first print instead of at start-up: it brings about
// twenty libraries of its own (TLS, Kerberos, service discovery) whose loading
// would delay the main menu's first frame by a few milliseconds. The types and
// constants come from its headers; the functions are looked up by name.

#include <cups/cups.h>
#include <cups/pwg.h>

// Every libcups function the print layer calls.
// clang-format off
#define KOVRA_CUPS_FUNCTIONS(X)                                                 \
    X(cupsAddOption) X(cupsEncodeOptions2) X(cupsEncryption) X(cupsFreeDests)   \
    X(cupsFreeOptions) X(cupsGetNamedDest) X(cupsLastError) X(cupsServer)       \
    X(cupsUser) X(httpAssembleURIf) X(httpClearFields) X(httpClose)             \
    X(httpConnect2) X(httpError) X(httpFlush) X(httpFlushWrite) X(httpGetFd)    \
    X(httpPost) X(httpRead2) X(httpSeparateURI) X(httpSetField) X(httpSetLength) \
    X(httpSetTimeout) X(httpStatus) X(httpUpdate) X(httpWrite2) X(ippAddString) \
    X(ippAddStrings) X(ippDelete) X(ippEnumString) X(ippErrorString)            \
    X(ippFindAttribute) X(ippFirstAttribute) X(ippGetCollection) X(ippGetCount) \
    X(ippGetInteger) X(ippGetName) X(ippGetResolution) X(ippGetStatusCode)      \
    X(ippGetString) X(ippGetValueTag) X(ippNew) X(ippNewRequest)                \
    X(ippNextAttribute) X(ippPort) X(ippReadIO) X(ippSetState) X(ippWrite)      \
    X(pwgMediaForLegacy) X(pwgMediaForPPD) X(pwgMediaForPWG)
// clang-format on

struct TCupsLibrary {
#define KOVRA_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    KOVRA_CUPS_FUNCTIONS(KOVRA_CUPS_POINTER)
#undef KOVRA_CUPS_POINTER
};

// The library the print layer opens, as the build found it.
extern const char* const kCupsLibraryName;

// Opens `fileName` and looks up every function; raises EPrinter naming the
// library when it cannot be loaded or lacks one of them. The library stays
// loaded for the rest of the run.
TCupsLibrary OpenCupsLibrary(const char* fileName);

// The library opened once, at the first call.
const TCupsLibrary& Cups();
