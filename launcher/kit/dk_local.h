// Inside the drawing kit.
#pragma once

// Sets the renderer canvas to the text canvas: the page scaled by the text
// scale (CL_SceneFDF puts the page canvas back).
void dk_text_canvas();

// Draws the theme's scene, when the theme has one.
void dk_scene();
