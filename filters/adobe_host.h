#pragma once
// Running a filter plug-in on the active image.
class TObject;

// Click handler of every filter plug-in menu item; the item's Tag is the
// plug-in's index (PlugInRefAt).
void AdobeFilterClick(TObject* sender);
