#pragma once
// The platform's wording for a failing operating-system call, as the print
// service's failures are reported.

#include <string>

// "System Error.  Code: N." and the system's own text on a second line, with
// the text's trailing blanks and full stops cut (the error report adds one);
// "A call to an OS function failed" when there is no error number.
std::string SystemErrorMessage(int code);

// Cuts trailing blanks and full stops from a text that the error report will
// end with a full stop of its own.
std::string TrimMessageEnd(std::string text);

[[noreturn]] void RaiseSystemError(int code);
