/*
 * Translates hot keys between their stored form and X11 through one constant table and two
 * mirrored modifier functions. Each key lookup scans the table and returns an empty optional for a
 * code it does not hold. The modifier functions instead drop bits they do not know, so they cannot
 * fail. There is no mutable state, and calls may come in any order.
 */
#include "Keys/X11KeyMap.h"

#include "Settings/TarvelloSettings.h"

namespace tarvello::X11KeyMap {
namespace {

// X11 key code = evdev code + 8.
constexpr std::uint32_t x(std::uint32_t evdev) {
    // X11 key codes start at 8, hence the offset: evdev 30, the position of A, becomes 38.
    return evdev + 8;
}

// Keysyms that are not plain Latin-1 characters.
constexpr std::uint32_t kReturn = 0xff0d, kTab = 0xff09, kBackSpace = 0xff08, kEscape = 0xff1b,
                        kDelete = 0xffff, kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53,
                        kDown = 0xff54, kPageUp = 0xff55, kPageDown = 0xff56, kEnd = 0xff57, kInsert = 0xff63,
                        kNumLock = 0xff7f, kKpEnter = 0xff8d, kKpMultiply = 0xffaa, kKpAdd = 0xffab,
                        kKpSubtract = 0xffad, kKpDecimal = 0xffae, kKpDivide = 0xffaf, kKp0 = 0xffb0,
                        kKpEqual = 0xffbd, kF1 = 0xffbe;
// F13 to F20 give these on Linux keymaps (F19 gives nothing).
constexpr std::uint32_t kTools = 0x1008ff81, kLaunch5 = 0x1008ff45, kLaunch6 = 0x1008ff46,
                        kLaunch7 = 0x1008ff47, kLaunch8 = 0x1008ff48, kLaunch9 = 0x1008ff49,
                        kMicMute = 0x1008ffb2;
// The function keysyms are consecutive and n counts from 1, so f(5) is 0xffbe + 5 - 1 = 0xffc2. An
// n of 0 would land on kKpEqual.
constexpr std::uint32_t f(std::uint32_t n) {
    return kF1 + n - 1;
}
// Takes a single digit from 0 to 9: kp(7) is 0xffb7.
constexpr std::uint32_t kp(std::uint32_t digit) {
    return kKp0 + digit;
}

// Stored codes rise through the table with gaps, and neighbouring codes need not be neighbouring
// positions: 4 is evdev 35 and 5 is evdev 34. No stored code and no X11 code occurs twice, which
// is what makes x11KeyCode() and keyCode() exact inverses; a new row must keep both unique.
// Letters carry their lower-case keysyms.
constexpr Key kKeys[] = {
    {0, x(30), 'a'},          {1, x(31), 's'},        {2, x(32), 'd'},         {3, x(33), 'f'},
    {4, x(35), 'h'},          {5, x(34), 'g'},        {6, x(44), 'z'},         {7, x(45), 'x'},
    {8, x(46), 'c'},          {9, x(47), 'v'},        {10, x(86), '<'},        {11, x(48), 'b'},
    {12, x(16), 'q'},         {13, x(17), 'w'},       {14, x(18), 'e'},        {15, x(19), 'r'},
    {16, x(21), 'y'},         {17, x(20), 't'},       {18, x(2), '1'},         {19, x(3), '2'},
    {20, x(4), '3'},          {21, x(5), '4'},        {22, x(7), '6'},         {23, x(6), '5'},
    {24, x(13), '='},         {25, x(10), '9'},       {26, x(8), '7'},         {27, x(12), '-'},
    {28, x(9), '8'},          {29, x(11), '0'},       {30, x(27), ']'},        {31, x(24), 'o'},
    {32, x(22), 'u'},         {33, x(26), '['},       {34, x(23), 'i'},        {35, x(25), 'p'},
    {36, x(28), kReturn},     {37, x(38), 'l'},       {38, x(36), 'j'},        {39, x(40), '\''},
    {40, x(37), 'k'},         {41, x(39), ';'},       {42, x(43), '\\'},       {43, x(51), ','},
    {44, x(53), '/'},         {45, x(49), 'n'},       {46, x(50), 'm'},        {47, x(52), '.'},
    {48, x(15), kTab},        {49, x(57), ' '},       {50, x(41), '`'},        {51, x(14), kBackSpace},
    {53, x(1), kEscape},      {64, x(187), kLaunch8}, {65, x(83), kKpDecimal}, {67, x(55), kKpMultiply},
    {69, x(78), kKpAdd},      {71, x(69), kNumLock},  {75, x(98), kKpDivide},  {76, x(96), kKpEnter},
    {78, x(74), kKpSubtract}, {79, x(188), kLaunch9}, {80, x(189), 0},         {81, x(117), kKpEqual},
    {82, x(82), kp(0)},       {83, x(79), kp(1)},     {84, x(80), kp(2)},      {85, x(81), kp(3)},
    {86, x(75), kp(4)},       {87, x(76), kp(5)},     {88, x(77), kp(6)},      {89, x(71), kp(7)},
    {90, x(190), kMicMute},   {91, x(72), kp(8)},     {92, x(73), kp(9)},      {96, x(63), f(5)},
    {97, x(64), f(6)},        {98, x(65), f(7)},      {99, x(61), f(3)},       {100, x(66), f(8)},
    {101, x(67), f(9)},       {103, x(87), f(11)},    {105, x(183), kTools},   {106, x(186), kLaunch7},
    {107, x(184), kLaunch5},  {109, x(68), f(10)},    {111, x(88), f(12)},     {113, x(185), kLaunch6},
    {114, x(110), kInsert},   {115, x(102), kHome},   {116, x(104), kPageUp},  {117, x(111), kDelete},
    {118, x(62), f(4)},       {119, x(107), kEnd},    {120, x(60), f(2)},      {121, x(109), kPageDown},
    {122, x(59), f(1)},       {123, x(105), kLeft},   {124, x(106), kRight},   {125, x(108), kDown},
    {126, x(103), kUp},
};

} // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const Key> keys() {
    return kKeys;
}

// Stored code 52 has no row and gives nothing. Callers must test the optional itself.
std::optional<std::uint32_t> x11KeyCode(std::uint32_t code) {
    for (const Key& key : kKeys) {
        if (key.keyCode == code) return key.x11KeyCode;
    }
    return std::nullopt;
}

// Two kinds of absence differ here: an unknown code gives an empty optional, while code 80 is
// known and gives an optional holding 0, meaning the key has no keysym.
std::optional<std::uint32_t> keysym(std::uint32_t code) {
    for (const Key& key : kKeys) {
        if (key.keyCode == code) return key.keysym;
    }
    return std::nullopt;
}

// The reverse lookup, by position: X11 code 38 gives stored code 0, the A key. That 0 is a real
// result, so test whether the optional is set, not whether the value is non-zero.
std::optional<std::uint32_t> keyCode(std::uint32_t x11Code) {
    for (const Key& key : kKeys) {
        if (key.x11KeyCode == x11Code) return key.keyCode;
    }
    return std::nullopt;
}

// Option with Shift becomes 8 | 1 = 9. The lock masks are never set in the result, whatever the
// input holds.
std::uint16_t x11Modifiers(std::uint32_t mods) {
    using HotKey = TarvelloSettings::HotKey;
    std::uint16_t state = 0;
    if ((mods & HotKey::shift) != 0) state |= shiftMask;
    if ((mods & HotKey::control) != 0) state |= controlMask;
    if ((mods & HotKey::option) != 0) state |= mod1Mask;
    if ((mods & HotKey::cmd) != 0) state |= mod4Mask;
    return state;
}

// With Num Lock on, Alt+Shift arrives as 16 + 8 + 1 = 25 and still yields just option and shift,
// so the result can be compared with a stored mask whatever the lock keys are doing.
std::uint32_t modifiers(std::uint16_t state) {
    using HotKey = TarvelloSettings::HotKey;
    std::uint32_t mods = 0;
    if ((state & shiftMask) != 0) mods |= HotKey::shift;
    if ((state & controlMask) != 0) mods |= HotKey::control;
    if ((state & mod1Mask) != 0) mods |= HotKey::option;
    if ((state & mod4Mask) != 0) mods |= HotKey::cmd;
    return mods;
}

} // namespace tarvello::X11KeyMap
