/*
 * Checks the editor's pure geometry helpers against exact numbers. dragFrame runs through a
 * parameterized table on a 1200 x 1800 page, and the rounding, handle-square, hit-test, offset,
 * nudge and numeric-edit helpers each get their own cases. Every expected rectangle is compared
 * exactly, so a change to rounding, to the order of clamps or to the minimum sizes shows up as a
 * failed case. When a drag case fails, describe prints both frames.
 */
#include "editor/TransformMath.h"

#include <QRectF>
#include <QString>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace TransformMath;

namespace {

// Page size used as the superview in most drag cases. Its far edges give the move bounds 1200 - W
// and 1800 - H.
const QSizeF kPage(1200.0, 1800.0);

// Formats a rectangle as "(x, y, w x h)" so a failed comparison shows both frames readably.
std::string describe(const QRectF& r) {
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

// One row of the dragFrame table: the frame when the drag began, the integral mouse offset, which
// handle or Move is dragged, the bounding size, whether the width-to-height ratio must hold, and
// the exact frame expected.
struct DragCase {
    const char* name;
    QRectF start;
    QPointF offset;
    // Holds one of the TransformMath handle constants, such as Move, TopLeft or BottomRight.
    int resizer;
    QSizeF superview;
    bool keepAspectRatio;
    QRectF expected;
};

// Test listings name each case by its description rather than its bytes.
void PrintTo(const DragCase& c, std::ostream* out) {
    *out << c.name;
}

class DragFrameTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragFrameTest, GivesTheFrameOfTheTable) {
    const DragCase& c = GetParam();
    // In the keep-aspect rows the results hold the 2:1 start ratio (120 x 60, 144 x 72), and a
    // top-right drag keeps the bottom edge at 150, so y becomes 90. A zero start side has no
    // ratio, so those rows resize freely: 80 x 0 dragged top-left by (+10, +10) becomes 70 wide
    // and, at the 40 minimum height, ends at y 60.
    const QRectF frame = dragFrame(c.start, c.offset, c.resizer, c.superview, c.keepAspectRatio);
    EXPECT_EQ(frame, c.expected) << c.name << ": got " << describe(frame) << ", expected "
                                 << describe(c.expected);
}

// Moves clamp to 0 and then to BW - W and BH - H, so a 200 x 100 frame stops at x 1000 or y 1700.
// A 1500-wide frame goes to 1200 - 1500 = -300, and a 0 x 0 superview gives (-200, -100), so the
// upper bound wins. Resizes keep the opposite edge and a 40 minimum side: top-left by (+70, +70)
// on 100 x 100 at (50, 50) keeps the far edge at 150, giving (110, 110, 40, 40). The integral row
// floors 10.5 and 20.25 and ceils 110.7 and 70.25 to (10, 20, 101, 51) before adding (1, 1).
INSTANTIATE_TEST_SUITE_P(
    Table, DragFrameTest,
    ::testing::Values(DragCase{"move stops at the left edge",
                               {100, 100, 200, 100},
                               {-500, 0},
                               Move,
                               kPage,
                               false,
                               {0, 100, 200, 100}},
                      DragCase{"move stops at the top edge",
                               {100, 100, 200, 100},
                               {0, -500},
                               Move,
                               kPage,
                               false,
                               {100, 0, 200, 100}},
                      DragCase{"move stops flush with the right edge",
                               {100, 100, 200, 100},
                               {5000, 0},
                               Move,
                               kPage,
                               false,
                               {1000, 100, 200, 100}},
                      DragCase{"move stops flush with the bottom edge",
                               {100, 100, 200, 100},
                               {0, 5000},
                               Move,
                               kPage,
                               false,
                               {100, 1700, 200, 100}},
                      DragCase{"move inside the page",
                               {100, 100, 200, 100},
                               {30, -20},
                               Move,
                               kPage,
                               false,
                               {130, 80, 200, 100}},
                      DragCase{"a layer wider than the page jumps to BW - W",
                               {50, 10, 1500, 100},
                               {3, 0},
                               Move,
                               kPage,
                               false,
                               {-300, 10, 1500, 100}},
                      DragCase{"bottom-right up-left past its size leaves 40 x 40",
                               {100, 100, 200, 100},
                               {-500, -500},
                               BottomRight,
                               kPage,
                               false,
                               {100, 100, 40, 40}},
                      DragCase{"top-left by (+70, +70) of 100 x 100 at (50, 50)",
                               {50, 50, 100, 100},
                               {70, 70},
                               TopLeft,
                               kPage,
                               false,
                               {110, 110, 40, 40}},
                      DragCase{"bottom-left moves the left and bottom edges",
                               {100, 100, 200, 100},
                               {30, 20},
                               BottomLeft,
                               kPage,
                               false,
                               {130, 100, 170, 120}},
                      DragCase{"top-right moves the right and top edges",
                               {100, 100, 200, 100},
                               {30, 20},
                               TopRight,
                               kPage,
                               false,
                               {100, 120, 230, 80}},
                      DragCase{"bottom-right stops at the page's far edges",
                               {100, 100, 200, 100},
                               {5000, 5000},
                               BottomRight,
                               kPage,
                               false,
                               {100, 100, 1100, 1700}},
                      DragCase{"top-left stops at the page's origin",
                               {100, 100, 200, 100},
                               {-500, -500},
                               TopLeft,
                               kPage,
                               false,
                               {0, 0, 300, 200}},
                      DragCase{"keep aspect, bottom-right by (+20, 0)",
                               {10, 10, 100, 50},
                               {20, 0},
                               BottomRight,
                               kPage,
                               true,
                               {10, 10, 120, 60}},
                      DragCase{"keep aspect, bottom-right by (+20, +10)",
                               {10, 10, 100, 50},
                               {20, 10},
                               BottomRight,
                               kPage,
                               true,
                               {10, 10, 144, 72}},
                      DragCase{"keep aspect, top-right keeps the bottom edge",
                               {100, 100, 100, 50},
                               {20, 0},
                               TopRight,
                               kPage,
                               true,
                               {100, 90, 120, 60}},
                      DragCase{"keep aspect does not apply to moves",
                               {100, 100, 100, 50},
                               {20, 10},
                               Move,
                               kPage,
                               true,
                               {120, 110, 100, 50}},
                      DragCase{"the start frame is made integral first",
                               {10.5, 20.25, 100.2, 50},
                               {1, 1},
                               Move,
                               kPage,
                               false,
                               {11, 21, 101, 51}},
                      DragCase{"no superview clamps a move to the origin",
                               {100, 100, 200, 100},
                               {10, 10},
                               Move,
                               {0, 0},
                               false,
                               {-200, -100, 200, 100}},
                      // 16777217 is not a single-precision number: the bound rounds to 16777216.
                      DragCase{"the bounds are single precision",
                               {0, 0, 1, 1},
                               {20000000, 0},
                               Move,
                               {16777218, 10},
                               false,
                               {16777216, 0, 1, 1}},
                      // Mends: a layer nudged beyond the page, and keep-aspect from a zero size.
                      DragCase{"a layer beyond the right edge keeps a width of 1",
                               {1300, 100, 100, 100},
                               {5, 0},
                               BottomRight,
                               kPage,
                               false,
                               {1300, 100, 1, 100}},
                      DragCase{"a layer beyond the bottom edge keeps a height of 1",
                               {100, 1900, 100, 100},
                               {0, 5},
                               BottomLeft,
                               kPage,
                               false,
                               {100, 1900, 100, 1}},
                      DragCase{"keep aspect from a zero start width resizes freely",
                               {100, 100, 0, 50},
                               {10, 10},
                               BottomRight,
                               kPage,
                               true,
                               {100, 100, 40, 60}},
                      DragCase{"keep aspect from a zero start height resizes freely",
                               {100, 100, 80, 0},
                               {10, 10},
                               TopLeft,
                               kPage,
                               true,
                               {110, 60, 70, 40}}),
    [](const ::testing::TestParamInfo<DragCase>& info) {
        // Test names may hold only letters, digits and underscores, so the spaced descriptions
        // can't serve as names. The index keeps each name unique, while PrintTo still shows the
        // description.
        return "case" + std::to_string(info.index);
    });

// 10.5 floors to 10 and -0.5 to -1, while the far edges 20.5 and 1.75 ceil to 21 and 2, giving 11
// x 3. An already integral rectangle comes back unchanged.
TEST(TransformMathTest, IntegralRectFloorsTheOriginAndCeilsTheFarEdges) {
    EXPECT_EQ(integralRect(QRectF(10.5, -0.5, 10.0, 2.25)), QRectF(10, -1, 11, 3));
    EXPECT_EQ(integralRect(QRectF(3, 4, 5, 6)), QRectF(3, 4, 5, 6));
    // A degenerate rectangle keeps its place instead of collapsing to the origin.
    EXPECT_EQ(integralRect(QRectF(7.5, 8, 0, 0)), QRectF(7, 8, 0, 0));
}

// The squares are 20 x 20 in a y-up space whose origin is the overlay's bottom-left corner. On 100
// x 60 the right column therefore starts at 100 - 20 = 80 and the top row at 60 - 20 = 40.
TEST(TransformMathTest, HandleSquaresLieInTheOverlaysBottomLeftSpaceInIndexOrder) {
    const auto frames = resizerFrames(QSizeF(100, 60));
    EXPECT_EQ(frames[BottomLeft], QRectF(0, 0, 20, 20));
    EXPECT_EQ(frames[BottomRight], QRectF(80, 0, 20, 20));
    EXPECT_EQ(frames[TopRight], QRectF(80, 40, 20, 20));
    EXPECT_EQ(frames[TopLeft], QRectF(0, 40, 20, 20));
}

TEST(TransformMathTest, HandleHitTestTakesTheFirstSquareWithLowEdgesInside) {
    const QSizeF size(100, 60);
    struct Case {
        QPointF point;
        int expected;
    };
    // Squares are half-open: 19.9 lies inside the bottom-left square but 20 does not, and 100 lies
    // outside the right column. A point in no square, including one just left of the overlay,
    // gives Move.
    const Case cases[] = {
        {{0, 0}, BottomLeft},   {{19.9, 19.9}, BottomLeft}, {{20, 5}, Move},
        {{80, 0}, BottomRight}, {{99.9, 10}, BottomRight},  {{100, 10}, Move},
        {{90, 50}, TopRight},   {{5, 45}, TopLeft},         {{50, 30}, Move},
        {{-0.1, 5}, Move},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resizerAt(c.point, size), c.expected) << c.point.x() << ", " << c.point.y();
    }
    // Overlapping squares on a small overlay: the lower index wins.
    EXPECT_EQ(resizerAt(QPointF(10, 10), QSizeF(25, 25)), BottomLeft);
    // On 25 x 25 the bottom-left column [0, 20) and the bottom-right column [5, 25) overlap from 5
    // to 20, so 10 and 15 fall in both squares. 22 lies only in the bottom-right square.
    EXPECT_EQ(resizerAt(QPointF(15, 15), QSizeF(25, 25)), BottomLeft);
    EXPECT_EQ(resizerAt(QPointF(22, 3), QSizeF(25, 25)), BottomRight);
}

// The offset is the floor of current minus start on each axis. 12.7 - 10 = 2.7 gives 2, and 9.5 -
// 10 = -0.5 gives -1, so negative fractions round away from zero.
TEST(TransformMathTest, DragOffsetIsFlooredPerComponent) {
    EXPECT_EQ(integralOffset(QPointF(10, 10), QPointF(12.7, 9.5)), QPointF(2, -1));
    EXPECT_EQ(integralOffset(QPointF(0.5, 0), QPointF(0, 0)), QPointF(-1, 0));
}

// Arrow keys move the frame by one without clamping to the page, so x reaches -1, or 1101 past the
// 1200 edge. The frame is made integral first: (10.4, 10.6, 100, 50) becomes (10, 10, 101, 51)
// before Up lifts it to y 9. A non-arrow key such as A only applies that rounding.
TEST(TransformMathTest, ArrowsNudgeByOneUnitWithoutLimit) {
    struct Case {
        int key;
        QRectF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, {10, 10, 100, 50}, {9, 10, 100, 50}},
        {Qt::Key_Right, {10, 10, 100, 50}, {11, 10, 100, 50}},
        {Qt::Key_Down, {10, 10, 100, 50}, {10, 11, 100, 50}},
        {Qt::Key_Up, {10, 10, 100, 50}, {10, 9, 100, 50}},
        {Qt::Key_Left, {0, 0, 100, 50}, {-1, 0, 100, 50}},
        {Qt::Key_Right, {1100, 0, 100, 50}, {1101, 0, 100, 50}},
        {Qt::Key_Up, {10.4, 10.6, 100, 50}, {10, 9, 101, 51}},
        {Qt::Key_A, {10.4, 10, 100, 50}, {10, 10, 101, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nudgeFrame(c.frame, c.key), c.expected) << c.key;
    }
}

// With keep set, a width edit scales the height by the same factor, and a height edit scales the
// width. 100 x 50 given width 200 becomes 200 x 100, and 100 x 33 given width 150 gives an
// unrounded 49.5. Positions accept any value, " 42px" reads as 42, and an unknown attribute leaves
// the frame alone.
TEST(TransformMathTest, NumericEditsFollowTheKeepAspectRule) {
    struct Case {
        const char* attribute;
        const char* value;
        bool keep;
        QRectF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {"width", "200", true, {10, 20, 100, 50}, {10, 20, 200, 100}},
        {"width", "200", false, {10, 20, 100, 50}, {10, 20, 200, 50}},
        {"height", "100", true, {10, 20, 100, 50}, {10, 20, 200, 100}},
        {"height", "25", false, {10, 20, 100, 50}, {10, 20, 100, 25}},
        {"width", "150", true, {0, 0, 100, 33}, {0, 0, 150, 49.5}},
        {"top", "-30", true, {10, 20, 100, 50}, {10, -30, 100, 50}},
        {"left", " 42px", false, {10, 20, 100, 50}, {42, 20, 100, 50}},
        {"name", "7", false, {10, 20, 100, 50}, {10, 20, 100, 50}},
        // Sizes stay at least 1; a zero side has no ratio to keep.
        {"width", "abc", false, {10, 20, 100, 50}, {10, 20, 1, 50}},
        {"height", "-5", true, {10, 20, 100, 50}, {10, 20, 2, 1}},
        {"width", "100", true, {10, 20, 0, 50}, {10, 20, 100, 50}},
    };
    // Unreadable text gives width 1, the floor for sizes. Height -5 under keep becomes 1 and takes
    // width 2 from the 2:1 ratio. A zero width under keep just takes the new width and leaves the
    // height as it was.
    for (const Case& c : cases) {
        EXPECT_EQ(editFrame(c.frame, QString::fromLatin1(c.attribute), QString::fromLatin1(c.value),
                            c.keep),
                  c.expected)
            << c.attribute << " = " << c.value;
    }
}

} // namespace
