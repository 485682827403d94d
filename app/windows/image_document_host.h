#pragma once

// Lets the document operations reach the image windows: the zoom, the
// active view and the views the marching ants are drawn on.
void InstallImageDocumentHost();
