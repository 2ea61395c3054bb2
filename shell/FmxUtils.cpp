/*
 * Cuts the texts of a launch request to fixed buffers, gets the owner window from a registered
 * function and passes it all to the shell's execute operation or a test's replacement.
 */
#include "shell/FmxUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shell/ShellExecute.h"

namespace {

constexpr std::size_t kBufferSize = 80;

struct TextBuffer {
    explicit TextBuffer(std::string_view text) {
        // One byte is kept for the terminating zero, so a 100-byte text keeps its first 79 bytes.
        const std::size_t length = std::min(text.size(), kBufferSize - 1);
        std::memcpy(chars, text.data(), length);
        chars[length] = '\0';
    }
    char chars[kBufferSize];
};

// Made at the first call, so it can be set however early; empty until then, which LaunchFile takes
// as no owner.
LaunchOwnerFunction& LaunchOwner() {
    static LaunchOwnerFunction owner;
    return owner;
}

ShellExecuteFunction& ShellOverride() {
    static ShellExecuteFunction function;
    return function;
}

}  // namespace

LaunchOwnerFunction SetLaunchOwner(LaunchOwnerFunction owner) {
    return std::exchange(LaunchOwner(), std::move(owner));
}

void SetShellExecuteForTesting(ShellExecuteFunction function) { ShellOverride() = std::move(function); }

void LaunchFile(std::string_view file, std::string_view parameters, std::string_view directory,
                int showCommand) {
    const TextBuffer fileBuffer(file);
    const TextBuffer parametersBuffer(parameters);
    const TextBuffer directoryBuffer(directory);
    // Whatever the shell shows about the request belongs to the main window,
    // not to the window whose button asked.
    QWidget* owner = LaunchOwner() ? LaunchOwner()() : nullptr;
    // An empty function tests false, so clearing the override brings the real call back.
    if (const ShellExecuteFunction& hook = ShellOverride())
        hook(owner, nullptr, fileBuffer.chars, parametersBuffer.chars, directoryBuffer.chars, showCommand);
    else
        ShellExecute(owner, nullptr, fileBuffer.chars, parametersBuffer.chars, directoryBuffer.chars,
                     showCommand);
}
