// The zoom scaler: factors, shifts, and the point and rectangle conversions.
#include "Source/RunTime/runtime/ZoomScaler.h"

#include <gtest/gtest.h>

namespace
{

TEST(ZoomScaler, StartsDisabledAtFactorOne)
{
    H_CZoomScaler z;
    EXPECT_FALSE(z.IsEnabled());
    EXPECT_EQ(z.GetFactor(), 1);
    EXPECT_EQ(z.GetShift(), 0);
    // A negative coordinate is included because shifts and divisions round it differently; a
    // disabled scaler must do neither.
    H_CPoint p{7, -9};
    z.ShrinkPoint(p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, -9);
}

TEST(ZoomScaler, FactorsTable)
{
    struct Case
    {
        int32_t factor;
        bool enabled;
        // The power of two when shifting is used (4 is 2 to the 2nd), -1 when the scaler
        // multiplies and divides, and 0 while it is disabled.
        int32_t shift;
        int32_t value;
        int32_t shrunk, grown, scaled;
    } cases[] = {
        {1, false, 0, 7, 7, 7, 7}, // disabled: the conversions leave values alone
        {2, true, 1, 7, 3, 14, 14},      {4, true, 2, 7, 1, 28, 28},     {3, true, -1, 7, 2, 21, 21},
        {3, true, -1, 2, 0, 6, 6},       {8, true, -1, 17, 2, 136, 136}, // only 1, 2 and 4 use shifts
        {2, true, 1, -3, -2, -6, -6},    // shifts round towards minus infinity
        {3, true, -1, -7, -2, -21, -21}, // division truncates towards zero
    };
    for (const Case& c : cases)
    {
        H_CZoomScaler z;
        z.SetFactor(c.factor);
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " value " << c.value);
        EXPECT_EQ(z.IsEnabled(), c.enabled);
        EXPECT_EQ(z.GetFactor(), c.factor);
        EXPECT_EQ(z.GetShift(), c.shift);
        H_CPoint p{c.value, c.value};
        z.ShrinkPoint(p);
        EXPECT_EQ(p.x, c.shrunk);
        EXPECT_EQ(p.y, c.shrunk);
        // The point is filled again because shrinking loses the remainder: 7 at factor 2 becomes
        // 3, which would grow to 6 instead of the expected 14.
        p = {c.value, c.value};
        z.GrowPoint(p);
        EXPECT_EQ(p.x, c.grown);
        EXPECT_EQ(p.y, c.grown);
        EXPECT_EQ(z.Scale(c.value), c.scaled);
    }
}

TEST(ZoomScaler, NonPositiveFactorKeepsTheOldOne)
{
    for (int32_t bad : {0, -2, -4})
    {
        H_CZoomScaler z;
        // A valid factor goes in first, so that a rejected one can be told from a reset to the
        // default.
        z.SetFactor(3);
        z.SetFactor(bad);
        EXPECT_TRUE(z.IsEnabled()) << bad;
        EXPECT_EQ(z.GetFactor(), 3);
        EXPECT_EQ(z.GetShift(), -1);

        H_CZoomScaler off;
        off.SetFactor(bad);
        EXPECT_FALSE(off.IsEnabled()) << bad;
        EXPECT_EQ(off.GetFactor(), 1);
    }
    H_CZoomScaler z;
    z.SetFactor(4);
    // Going back to 1 has to clear the shift as well as the enabled state; a leftover shift of 2
    // would turn 5 into 20.
    z.SetFactor(1);
    EXPECT_FALSE(z.IsEnabled());
    EXPECT_EQ(z.GetShift(), 0);
    EXPECT_EQ(z.Scale(5), 5);
}

TEST(ZoomScaler, Rectangles)
{
    struct Case
    {
        int32_t factor;
        // Shrinking converts each side and then keeps right and bottom at least one beyond left
        // and top. {3, 4, 5, 30} at factor 3 gives 1, 1, 1, 10, so right is raised to 2; {-7, 0,
        // 9, 2} gives -2, 0, 3, 0, so bottom is raised to 1. Growing just multiplies.
        H_CRect in, shrunk, grown;
    } cases[] = {
        {4, {1, 1, 2, 2}, {0, 0, 1, 1}, {4, 4, 8, 8}}, // kept one unit wide and high
        {2, {10, 20, 30, 41}, {5, 10, 15, 20}, {20, 40, 60, 82}},
        {3, {3, 4, 5, 30}, {1, 1, 2, 10}, {9, 12, 15, 90}}, // width only is restored
        {3, {-7, 0, 9, 2}, {-2, 0, 3, 1}, {-21, 0, 27, 6}},
        {1, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, // disabled: nothing changes
    };
    for (const Case& c : cases)
    {
        H_CZoomScaler z;
        z.SetFactor(c.factor);
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " rect " << c.in.left << "," << c.in.top
                                        << "," << c.in.right << "," << c.in.bottom);
        H_CRect r = c.in;
        z.ShrinkRect(r);
        EXPECT_EQ(r.left, c.shrunk.left);
        EXPECT_EQ(r.top, c.shrunk.top);
        EXPECT_EQ(r.right, c.shrunk.right);
        EXPECT_EQ(r.bottom, c.shrunk.bottom);
        r = c.in;
        z.GrowRect(r);
        EXPECT_EQ(r.left, c.grown.left);
        EXPECT_EQ(r.top, c.grown.top);
        EXPECT_EQ(r.right, c.grown.right);
        EXPECT_EQ(r.bottom, c.grown.bottom);
    }
}

} // namespace
