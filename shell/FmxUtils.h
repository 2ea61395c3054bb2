#pragma once
// The launch routine: asks the desktop shell to start another program, and
// returns without waiting for it or looking at the outcome.

#include <functional>
#include <string_view>

class QWidget;

constexpr int SW_SHOW = 5;

// Copies each text into a buffer of 80 bytes (at most 79 characters and the
// terminating zero; a longer text is cut there) and calls the shell's execute
// operation once, owned by the main window, with no operation named.
void LaunchFile(std::string_view file, std::string_view parameters, std::string_view directory,
                int showCommand);

// The window that owns whatever the shell shows about a request: the
// program's main window, which the layer that owns the windows names here.
// Without one, or when it answers null, the request has no owner. Returns
// the function it replaces.
using LaunchOwnerFunction = std::function<QWidget*()>;
LaunchOwnerFunction SetLaunchOwner(LaunchOwnerFunction owner);

// The shell's execute operation as LaunchFile calls it; tests put a recorder
// in its place. An empty function restores the real one.
using ShellExecuteFunction =
    std::function<void(QWidget* owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, int showCommand)>;
void SetShellExecuteForTesting(ShellExecuteFunction function);
