#pragma once

// A source file whose static initialiser logs before any application logger exists.
void logAgainFromStaticInitModule();
