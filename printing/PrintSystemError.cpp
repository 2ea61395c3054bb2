/*
 * Turns an error number into the message thrown as EOSError, with a fixed sentence when the number
 * is zero.
 */
#include "printing/PrintSystemError.h"

#include <cstring>

#include "graphics/Exception.h"

std::string TrimMessageEnd(std::string text) {
    // Emptiness is tested first, as back() needs a character; a text of only stops ends empty.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

std::string SystemErrorMessage(int code) {
    if (code == 0) {
        return "A call to an OS function failed";
    }
    return "System Error.  Code: " + std::to_string(code) + ".\n" + TrimMessageEnd(std::strerror(code));
}

void RaiseSystemError(int code) { throw EOSError(SystemErrorMessage(code)); }
