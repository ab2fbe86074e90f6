#pragma once

// Makes the console (where there is one) show the UTF-8 that the tools write, until the program
// ends. Standard output and error are text on every platform: "\n" is the platform's line end.
void prepareConsole();
