#pragma once

#include <QStringList>

class QQuickItem;

// Finds the controls under `root` that a screen reader cannot name: every item the user can operate (a
// mouse area that takes clicks, a text field, anything in the Tab chain) must be, or sit inside, an
// accessible element with a role and a name that the window's accessibility tree reaches.
// Returns one line per control that fails, empty when all pass.
QStringList unnamedControls(QQuickItem* root);
