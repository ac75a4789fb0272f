/*
 * Maps each session state to the window's visibility row: both pre-connection states offer only
 * Connect and the start page's About, and both connected states show everything else.
 */
#include "app/windowstate.h"

WindowRow windowRow(SessionState state)
{
    WindowRow row;
    switch (state) {
    case SessionState::Disconnected:
    case SessionState::Connecting:
        row.connect = true;
        row.aboutStart = true;
        break;
    case SessionState::Connected:
    case SessionState::Uploading:
        row.disconnect = true;
        row.modes = true;
        row.saveState = true;
        row.aboutLeft = true;
        row.pages = true;
        row.leftPanel = true;
        row.progressMay = true;
        break;
    }
    return row;
}
