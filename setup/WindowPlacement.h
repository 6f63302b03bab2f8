#pragma once

class QWidget;

// Gives a top-level window a dialog frame of fixed size, centred on its screen.
void placeAsFixedDialog(QWidget& window);
