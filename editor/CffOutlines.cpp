#include "editor/CffOutlines.h"

#include "editor/FontBytes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kerpow::ui
{

namespace
{
using Index = CffOutlines::Index;

struct Range
{
    std::size_t begin = 0, end = 0;
};

// A list of the table at the position; the position moves past it.
Index readIndex (FontBytes& bytes, std::size_t& at)
{
    Index index;
    index.count = bytes.u16 (at);
    if (index.count == 0)
    {
        at += 2;
        return index;
    }
    index.offsetSize = bytes.u8 (at + 2);
    if (index.offsetSize < 1 || index.offsetSize > 4)
    {
        bytes.fail();
        return {};
    }
    index.offsets = at + 3;
    // Item offsets count from the byte before the items.
    index.data = index.offsets + (std::size_t (index.count) + 1) * index.offsetSize - 1;
    at = index.data
       + bytes.unsignedOfSize (index.offsets + std::size_t (index.count) * index.offsetSize, index.offsetSize);
    bytes.u8 (at - 1); // the list must end inside the table
    return index;
}

// The bytes of an item of a list, or nothing when its offsets are out of order.
std::optional<Range> itemOf (FontBytes& bytes, const Index& index, std::uint32_t item)
{
    if (item >= index.count)
        return std::nullopt;
    const auto offset = [&] (std::uint32_t i) {
        return bytes.unsignedOfSize (index.offsets + std::size_t (i) * index.offsetSize, index.offsetSize);
    };
    const Range range { index.data + offset (item), index.data + offset (item + 1) };
    if (range.begin <= index.data || range.end < range.begin || bytes.failed())
        return std::nullopt;
    return range;
}

// What the outlines need of a dictionary (the top one or the private one): where the charstrings,
// the private dictionary and its subroutines lie, and which kind of charstrings and font it is.
struct Dictionary
{
    std::optional<double> charstrings, privateSize, privateOffset, subroutines, charstringType;
    bool keyedByCid = false;
};

// Operators after the escape byte 12 are numbered from here on.
constexpr int escaped = 1200;

// The integer forms dictionaries and charstrings share, from the byte b0 already read on (28, and
// 32 to 254); nothing for another byte.
std::optional<int> sharedInteger (FontBytes& bytes, int b0, std::size_t& at)
{
    if (b0 == 28)
    {
        const auto value = std::int16_t (bytes.u16 (at));
        at += 2;
        return value;
    }
    if (b0 >= 32 && b0 <= 246)
        return b0 - 139;
    if (b0 >= 247 && b0 <= 250)
        return (b0 - 247) * 256 + int (bytes.u8 (at++)) + 108;
    if (b0 >= 251 && b0 <= 254)
        return -(b0 - 251) * 256 - int (bytes.u8 (at++)) - 108;
    return std::nullopt;
}

Dictionary readDictionary (FontBytes& bytes, Range range)
{
    Dictionary dictionary;
    std::array<double, 48> operands {};
    std::size_t count = 0;
    for (auto at = range.begin; at < range.end && ! bytes.failed();)
    {
        const auto b0 = int (bytes.u8 (at++));
        double value = 0.0;
        if (b0 <= 21)
        {
            const auto op = b0 == 12 ? escaped + int (bytes.u8 (at++)) : b0;
            const auto operand = [&] (std::size_t i) {
                return i < count ? std::optional<double> (operands[i]) : std::nullopt;
            };
            if (op == 17)
                dictionary.charstrings = operand (0);
            else if (op == 18)
            {
                dictionary.privateSize = operand (0);
                dictionary.privateOffset = operand (1);
            }
            else if (op == 19)
                dictionary.subroutines = operand (0);
            else if (op == escaped + 6)
                dictionary.charstringType = operand (0);
            else if (op == escaped + 30)
                dictionary.keyedByCid = true;
            count = 0;
            continue;
        }
        if (const auto integer = sharedInteger (bytes, b0, at))
            value = *integer;
        else if (b0 == 29)
        {
            value = std::int32_t (bytes.u32 (at));
            at += 4;
        }
        else if (b0 == 30)
        {
            // A real number in nibbles, ended by the nibble 0xf; its value is never needed here.
            while (at < range.end && (bytes.u8 (at) & 0x0f) != 0x0f && (bytes.u8 (at) & 0xf0) != 0xf0)
                ++at;
            ++at;
        }
        else
            bytes.fail();
        if (count == operands.size())
            bytes.fail();
        else
            operands[count++] = value;
    }
    return dictionary;
}

// Subroutine numbers in a charstring are stored less a bias set by how many there are.
std::int64_t subroutineBias (std::uint32_t count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// One run of a glyph's charstring: the Type 2 operators drawing the outline, with the operand
// stack, the pen and the hint count it needs to step past hint masks.
class CharstringRun
{
public:
    CharstringRun (FontBytes& tableBytes, const Index& global, const Index& local)
        : bytes (tableBytes),
          globalSubroutines (global),
          localSubroutines (local)
    {}

    std::optional<GlyphOutline> draw (Range charstring)
    {
        if (! run (charstring, 0) || bytes.failed())
            return std::nullopt;
        closeContour();
        return outline;
    }

private:
    static constexpr int maxSubroutineDepth = 10;
    // Subroutines calling each other many times over could take for ever; no real glyph comes near.
    static constexpr int maxSteps = 100000;

    // Runs the bytes until endchar (true, ended set), a return (true) or a fault (false).
    bool run (Range range, int depth)
    {
        for (auto at = range.begin; at < range.end;)
        {
            if (bytes.failed() || ++steps > maxSteps)
                return false;
            const auto b0 = int (bytes.u8 (at++));
            if (b0 >= 32 || b0 == 28)
            {
                if (count == stack.size())
                    return false;
                stack[count++] = number (b0, at);
                continue;
            }
            if (b0 == 10 || b0 == 29)
            {
                const auto& subroutines = b0 == 10 ? localSubroutines : globalSubroutines;
                if (count == 0 || depth >= maxSubroutineDepth)
                    return false;
                const auto item = std::int64_t (stack[--count]) + subroutineBias (subroutines.count);
                const auto subroutine = item < 0 ? std::nullopt : itemOf (bytes, subroutines, std::uint32_t (item));
                if (! subroutine || ! run (*subroutine, depth + 1))
                    return false;
                if (ended)
                    return true;
                continue;
            }
            if (b0 == 11)
                return true;
            const auto op = b0 == 12 ? escaped + int (bytes.u8 (at++)) : b0;
            if (! apply (op, at))
                return false;
            if (ended)
                return true;
        }
        return depth > 0; // a glyph's own charstring ends with endchar
    }

    double number (int b0, std::size_t& at)
    {
        if (const auto integer = sharedInteger (bytes, b0, at))
            return *integer;
        const auto fixed = std::int32_t (bytes.u32 (at)); // 16.16
        at += 4;
        return fixed / 65536.0;
    }

    // The first operator that clears the stack may carry the glyph's width before its operands;
    // the advance comes from the horizontal metrics instead, so it is dropped.
    void dropWidth (bool present)
    {
        if (! widthSeen && present && count > 0)
        {
            std::copy (stack.begin() + 1, stack.begin() + long (count), stack.begin());
            --count;
        }
        widthSeen = true;
    }

    bool apply (int op, std::size_t& at)
    {
        const auto* a = stack.data();
        const auto n = count;
        switch (op)
        {
            case 1:
            case 3:
            case 18:
            case 23: // stems
                dropWidth (n % 2 == 1);
                stems += count / 2;
                break;
            case 19:
            case 20: // hint and counter masks, after stems given in place of a vstem
                dropWidth (n % 2 == 1);
                stems += count / 2;
                at += (stems + 7) / 8;
                break;
            case 21:
                dropWidth (n > 2);
                moveTo (stack[0], stack[1]);
                break;
            case 22:
                dropWidth (n > 1);
                moveTo (stack[0], 0.0);
                break;
            case 4:
                dropWidth (n > 1);
                moveTo (0.0, stack[0]);
                break;
            case 5:
                for (std::size_t i = 0; i + 2 <= n; i += 2)
                    lineTo (a[i], a[i + 1]);
                break;
            case 6:
            case 7: // lines alternately across and upright
                for (std::size_t i = 0; i < n; ++i)
                {
                    const auto across = (i % 2 == 0) == (op == 6);
                    lineTo (across ? a[i] : 0.0, across ? 0.0 : a[i]);
                }
                break;
            case 8:
                for (std::size_t i = 0; i + 6 <= n; i += 6)
                    curveTo (a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
                break;
            case 24: // curves, then a line
            {
                std::size_t i = 0;
                for (; i + 8 <= n; i += 6)
                    curveTo (a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
                if (i + 2 <= n)
                    lineTo (a[i], a[i + 1]);
                break;
            }
            case 25: // lines, then a curve
            {
                std::size_t i = 0;
                for (; i + 8 <= n; i += 2)
                    lineTo (a[i], a[i + 1]);
                if (i + 6 <= n)
                    curveTo (a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
                break;
            }
            case 26:
            case 27: // curves starting and ending upright (26) or across (27)
            {
                std::size_t i = n % 2;
                auto first = i == 1 ? a[0] : 0.0;
                for (; i + 4 <= n; i += 4, first = 0.0)
                {
                    if (op == 26)
                        curveTo (first, a[i], a[i + 1], a[i + 2], 0.0, a[i + 3]);
                    else
                        curveTo (a[i], first, a[i + 1], a[i + 2], a[i + 3], 0.0);
                }
                break;
            }
            case 30:
            case 31: // curves turning alternately, the last with an optional final delta
            {
                auto across = op == 31;
                for (std::size_t i = 0; i + 4 <= n; across = ! across)
                {
                    const auto last = n - i == 5 ? a[i + 4] : 0.0;
                    if (across)
                        curveTo (a[i], 0.0, a[i + 1], a[i + 2], last, a[i + 3]);
                    else
                        curveTo (0.0, a[i], a[i + 1], a[i + 2], a[i + 3], last);
                    i += n - i == 5 ? 5 : 4;
                }
                break;
            }
            case 14:
                dropWidth (n == 1 || n == 5);
                if (count >= 4)
                    return false; // an accented glyph built from two others
                ended = true;
                break;
            case escaped + 34: // hflex
                if (n < 7)
                    return false;
                curveTo (a[0], 0.0, a[1], a[2], a[3], 0.0);
                curveTo (a[4], 0.0, a[5], -a[2], a[6], 0.0);
                break;
            case escaped + 35: // flex
                if (n < 12)
                    return false;
                curveTo (a[0], a[1], a[2], a[3], a[4], a[5]);
                curveTo (a[6], a[7], a[8], a[9], a[10], a[11]);
                break;
            case escaped + 36: // hflex1
                if (n < 9)
                    return false;
                curveTo (a[0], a[1], a[2], a[3], a[4], 0.0);
                curveTo (a[5], 0.0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
                break;
            case escaped + 37: // flex1: the last point ends level with the first along the longer way
            {
                if (n < 11)
                    return false;
                const auto dx = a[0] + a[2] + a[4] + a[6] + a[8], dy = a[1] + a[3] + a[5] + a[7] + a[9];
                curveTo (a[0], a[1], a[2], a[3], a[4], a[5]);
                if (std::abs (dx) > std::abs (dy))
                    curveTo (a[6], a[7], a[8], a[9], a[10], -dy);
                else
                    curveTo (a[6], a[7], a[8], a[9], -dx, a[10]);
                break;
            }
            default: return false; // arithmetic and storage operators: not used by outline fonts here
        }
        count = 0;
        return true;
    }

    void moveTo (double dx, double dy)
    {
        closeContour();
        pen = { pen.x + dx, pen.y + dy };
    }

    void lineTo (double dx, double dy)
    {
        openContour();
        pen = { pen.x + dx, pen.y + dy };
        outline.contours.back().segments.push_back ({ false, {}, {}, pen });
    }

    void curveTo (double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
    {
        openContour();
        const GlyphOutline::Point control1 { pen.x + dx1, pen.y + dy1 };
        const GlyphOutline::Point control2 { control1.x + dx2, control1.y + dy2 };
        pen = { control2.x + dx3, control2.y + dy3 };
        outline.contours.back().segments.push_back ({ true, control1, control2, pen });
    }

    // A contour starts with its first line or curve, so a move followed by a move draws nothing.
    void openContour()
    {
        if (! contourOpen)
            outline.contours.push_back ({ pen, {} });
        contourOpen = true;
    }

    // The closing line back to the start is implicit: a last line that draws it is dropped.
    void closeContour()
    {
        if (! contourOpen)
            return;
        contourOpen = false;
        auto& contour = outline.contours.back();
        const auto& last = contour.segments.back();
        if (! last.curve && last.end.x == contour.start.x && last.end.y == contour.start.y)
            contour.segments.pop_back();
    }

    FontBytes& bytes;
    const Index& globalSubroutines;
    const Index& localSubroutines;
    std::array<double, 48> stack {};
    std::size_t count = 0;
    std::size_t stems = 0;
    int steps = 0;
    bool widthSeen = false, ended = false, contourOpen = false;
    GlyphOutline::Point pen;
    GlyphOutline outline;
};
} // namespace

CffOutlines::CffOutlines (const void* data, std::size_t size)
{
    FontBytes font (data, size);
    const auto cff = font.find ("CFF ");
    if (! cff || font.failed())
        return;
    const auto* first = static_cast<const unsigned char*> (data) + cff->offset;
    std::vector<unsigned char> copy (first, first + cff->length);

    // The header, the lists of names, top dictionaries, strings and global subroutines in turn.
    FontBytes bytes (copy.data(), copy.size());
    std::size_t at = bytes.u8 (2);
    readIndex (bytes, at);
    const auto topDictionaries = readIndex (bytes, at);
    readIndex (bytes, at);
    const auto global = readIndex (bytes, at);
    const auto topRange = itemOf (bytes, topDictionaries, 0);
    if (! topRange)
        return;
    const auto top = readDictionary (bytes, *topRange);
    if (bytes.failed() || top.keyedByCid || top.charstringType.value_or (2.0) != 2.0 || ! top.charstrings
        || ! top.privateSize || ! top.privateOffset || *top.charstrings < 0 || *top.privateOffset < 0
        || *top.privateSize < 0)
        return;

    auto charstringsAt = std::size_t (*top.charstrings);
    const auto glyphs = readIndex (bytes, charstringsAt);
    const Range privateRange { std::size_t (*top.privateOffset), std::size_t (*top.privateOffset + *top.privateSize) };
    const auto privateDictionary = readDictionary (bytes, privateRange);
    Index local;
    if (privateDictionary.subroutines && *privateDictionary.subroutines > 0)
    {
        auto subroutinesAt = privateRange.begin + std::size_t (*privateDictionary.subroutines);
        local = readIndex (bytes, subroutinesAt);
    }
    if (bytes.failed() || privateRange.end > copy.size())
        return;

    table = std::move (copy);
    charstrings = glyphs;
    globalSubroutines = global;
    localSubroutines = local;
}

std::optional<GlyphOutline> CffOutlines::getOutline (std::uint32_t glyph) const
{
    FontBytes bytes (table.data(), table.size());
    const auto charstring = itemOf (bytes, charstrings, glyph);
    if (! charstring)
        return std::nullopt;
    return CharstringRun (bytes, globalSubroutines, localSubroutines).draw (*charstring);
}

} // namespace kerpow::ui
