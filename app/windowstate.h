#pragma once
// Which of the window's buttons and panels show in each connection state: one table instead of a list of
// show/hide calls in every slot that connects or disconnects. The window applies a row whenever its
// connection state changes (MainWindow::showState).

#include "engine/session.h"

struct WindowRow {
    bool connect = false;     // bConnect
    bool disconnect = false;  // bDisconnect
    bool modes = false;       // bSimpleMode, bWizardMode, bExpertMode, bSensorData: those the profile has
    bool saveState = false;   // bSaveState
    bool aboutStart = false;  // bAbout on the start page
    bool aboutLeft = false;   // bAbout_2 in the left panel
    bool pages = false;       // bParams, bFirmware
    bool leftPanel = false;   // frameLeft
    bool progressMay = false; // pbSendCommands may show (the command runner decides when); hidden otherwise
};

// The row of a connection state. Connecting keeps the start page as it was: Connect stays offered until
// the link reports. During an upload the window looks as connected; the upload's input guard holds it.
WindowRow windowRow(SessionState state);
