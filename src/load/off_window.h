#pragma once

#include <functional>

// Runs `work` on a thread of its own while this thread goes on answering its events (a window
// keeps redrawing and stays "responding"; a program's signals are still taken), and returns once
// the work has ended, with what it threw thrown again here. Input from the user waits meanwhile,
// so nothing the window offers runs in between. For the load start's long steps: deciphering a
// large load file, deriving format 2's key, waiting for the database.
void runOffThisThread(const std::function<void()>& work);
