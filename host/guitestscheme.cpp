/*
 * Holds one fixed scheme as text, to be loaded by the scheme service for the controls under test.
 * Nothing here parses or checks it, so a mistake in the text shows only once it is loaded. The
 * include matters although no call is made: a const pointer at namespace scope is private to its
 * file unless an earlier extern declaration, here the header's, gives it external linkage, and
 * without that other files would fail to link.
 */
#include "host/guitestscheme.h"

namespace host {

// Some colours differ by a single step, which lets a test tell their keys apart: the tooltip text
// is 0 0 1 where Black is 0 0 0, and the combo box arrow is 200 200 201 where the scroll bar
// button has 200 200 200. Borders with white left and top but black right and bottom look raised;
// the depressed and combo box ones swap the sides, and the tooltip's is black all round.
// Everything between the raw string's delimiters is scheme text, so a C++ comment put there would
// become part of it.
const char* const kToolkitTestScheme = R"("Scheme"
{
    "Colors"
    {
        "White"         "255 255 255 255"
        "Black"         "0 0 0 255"
    }
    "BaseSettings"
    {
        "ScrollBar.Wide"                    "24"
        "ScrollBarSlider.FgColor"           "120 120 130 255"
        "ScrollBarSlider.BgColor"           "40 40 48 255"
        "ScrollBarButton.FgColor"           "200 200 200 255"
        "ScrollBarButton.BgColor"           "60 60 70 255"
        "ScrollBarButton.ArmedFgColor"      "255 255 255 255"
        "ScrollBarButton.ArmedBgColor"      "80 80 96 255"
        "ScrollBarButton.DepressedFgColor"  "255 255 0 255"
        "ScrollBarButton.DepressedBgColor"  "30 30 36 255"
        "Menu.TextColor"                    "220 220 220 255"
        "Menu.BgColor"                      "50 50 60 255"
        "Menu.ArmedTextColor"               "255 255 255 255"
        "Menu.ArmedBgColor"                 "70 100 160 255"
        "Menu.TextInset"                    "4"
        "Label.DisabledFgColor1"            "117 117 117 255"
        "Label.DisabledFgColor2"            "30 30 30 255"
        "Tooltip.BgColor"                   "255 255 200 255"
        "Tooltip.TextColor"                 "0 0 1 255"
        "ComboBoxButton.ArrowColor"         "200 200 201 255"
        "ComboBoxButton.ArmedArrowColor"    "255 255 254 255"
        "ComboBoxButton.BgColor"            "48 48 56 255"
        "ComboBoxButton.DisabledBgColor"    "96 96 96 255"
    }
    "Fonts"
    {
        "Marlett"   { "1" { "name" "Marlett" "tall" "14" } }
        "Default"   { "1" { "name" "Default" "tall" "14" } }
    }
    "Borders"
    {
        "ButtonBorder"
        {
            "inset" "0 0 0 0"
            "Left"   { "1" { "color" "White" "offset" "0 0" } }
            "Top"    { "1" { "color" "White" "offset" "0 0" } }
            "Right"  { "1" { "color" "Black" "offset" "0 0" } }
            "Bottom" { "1" { "color" "Black" "offset" "0 0" } }
        }
        "ScrollBarButtonBorder"
        {
            "inset" "1 1 1 1"
            "Left"   { "1" { "color" "White" "offset" "0 0" } }
            "Top"    { "1" { "color" "White" "offset" "0 0" } }
            "Right"  { "1" { "color" "Black" "offset" "0 0" } }
            "Bottom" { "1" { "color" "Black" "offset" "0 0" } }
        }
        "ScrollBarButtonDepressedBorder"
        {
            "inset" "1 1 1 1"
            "Left"   { "1" { "color" "Black" "offset" "0 0" } }
            "Top"    { "1" { "color" "Black" "offset" "0 0" } }
            "Right"  { "1" { "color" "White" "offset" "0 0" } }
            "Bottom" { "1" { "color" "White" "offset" "0 0" } }
        }
        "ToolTipBorder"
        {
            "inset" "1 1 1 1"
            "Left"   { "1" { "color" "Black" "offset" "0 0" } }
            "Top"    { "1" { "color" "Black" "offset" "0 0" } }
            "Right"  { "1" { "color" "Black" "offset" "0 0" } }
            "Bottom" { "1" { "color" "Black" "offset" "0 0" } }
        }
        "ComboBoxBorder"
        {
            "inset" "1 1 1 1"
            "Left"   { "1" { "color" "Black" "offset" "0 0" } }
            "Top"    { "1" { "color" "Black" "offset" "0 0" } }
            "Right"  { "1" { "color" "White" "offset" "0 0" } }
            "Bottom" { "1" { "color" "White" "offset" "0 0" } }
        }
    }
}
)";

}  // namespace host
