#pragma once
// What a page's controls need beyond their templates to be safe from the
// keyboard and seen and named by a user: bare letters that press no caption,
// number fields that end their entry with Enter, a check box's label that
// clicks it and shows its focus, labels that hand the focus on, empty path
// fields that say so, "..." buttons one can see and labels that fit.
//
// Threads: the page's (the sheet's) thread.
#include <windows.h>

#include "dialog/slider_tooltips.h"

namespace belumira {

// At the page's dialog initialisation, once its controls exist.
void PrepareControls(HWND page);
// At the page window's last message: the fonts made for it go.
void ReleaseControls(HWND page);
// A push button shown as the state in force: a green frame inside it
// (drawn pressed in alone, a flat icon button looks the same as the others).
void ShowInForce(HWND button, bool inForce);
// While the slider is dragged its own tooltip says the value with its unit
// too (the system's says the bare number). `tip` outlives the slider.
void ShowUnitWhileDragging(HWND trackbar, const SliderTip* tip);
// The icons of the camera buttons for this screen: 16 pixels at 96 DPI.
int IconSizeForScreen();

}  // namespace belumira
