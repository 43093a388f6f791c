#pragma once

// Writes the driver's vendor, renderer and version, and a few capabilities
// the framework can use, to standard output. Needs a current GL context.
void printDriverInfo();
