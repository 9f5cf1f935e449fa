// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace tolva::host
{
namespace
{
    // The 8-bit value of a channel under its mask.
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        // A mask without a set bit would keep the loop below from ending properly and make the
        // division one by zero.
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        // With mask 0xF800, shift is 11 and bits is 31, so a field of 16 gives 16 * 255 / 31 = 131
        // and a full field gives 255.
        const auto bits = mask >> shift;
        return (juce::uint8) (((pixel >> shift) & bits) * 255 / bits);
    }
}

juce::Image windowPixels (void* nativeWindow)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0 || nativeWindow == nullptr)
        return {};

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return {};

    const auto window = (Window) (juce::pointer_sized_uint) nativeWindow;
    juce::Image image;
    XWindowAttributes attributes {};

    // XGetImage on a window that isn't viewable raises an X error, which by default ends the
    // process, so the map state is checked first.
    if (XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable)
    {
        if (auto* pixels = XGetImage (display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height,
                                      AllPlanes, ZPixmap))
        {
            // The image starts uncleared, as the loops write every pixel.
            image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    // XGetPixel takes care of the image's byte order and pixel size; the masks
                    // then pick out the channels.
                    const auto pixel = XGetPixel (pixels, x, y);
                    data.setPixelColour (x, y, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                             channel (pixel, pixels->blue_mask)));
                }

            // Frees the pixel data along with the structure.
            XDestroyImage (pixels);
        }
    }

    XCloseDisplay (display);
    return image;
}
}
