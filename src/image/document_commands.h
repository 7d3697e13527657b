// Shared by the frame's document, file and clipboard methods (Windows only).
#pragma once

// A new picture came in (new, open, paste): the image view and the status bar, which
// shows the picture's size, repaint; either may not exist yet.
void invalidate_picture_views();
