#pragma once
// The accessible interfaces of our own that screen readers meet in the editor: a combo box that
// answers to its given name, and the main form as a frame.

// Registers the interfaces with Qt's accessibility. Safe to call more than once; takes effect
// for the objects that no reader has asked about yet.
void InstallAccessibleInterfaces();
