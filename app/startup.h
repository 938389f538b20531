#pragma once

#include <memory>

class QApplication;

// The steps of start-up that the program and its tests share.

// Registers the pictures compiled into the program (tool bars, lists,
// cursors). Safe to call more than once.
void registerResources();

// Qt sets the C library's locale from the environment when the application
// object is made; the model reads and writes numbers with '.' whatever the
// user's locale, so the numeric part goes back to "C" right after.
void makeNumbersLocaleFree();

// The application object as the program makes it: the pictures registered
// first, and numbers locale-free again right after Qt has taken the user's
// locale. `argc` must outlive the object.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv);
