// CRect: a rectangle in window coordinates, right and bottom exclusive.
#pragma once

class CRect
{
public:
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
