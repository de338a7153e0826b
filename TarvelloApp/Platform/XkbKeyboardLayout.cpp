/*
 * Finds the text to show for a stored key code, from a keymap that is either fixed or fetched from
 * the X server. text() picks the keymap and the active layout; keyText() then converts the code to
 * an X11 key, chooses a layout that types ASCII and turns the key's base keysym into UTF-8. For a
 * server keymap the constructor settles once whether the server can be asked, and text() returns
 * nothing if that failed. The object owns its context and fixed keymap, but not the connection.
 */
#include "Platform/XkbKeyboardLayout.h"

#include "Keys/X11KeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

namespace tarvello {
namespace {

// The stored key codes of the 26 letter keys of a US keyboard: a layout is ASCII-capable when
// they all give printable ASCII characters (AZERTY puts a comma where US has M: still ASCII).
constexpr std::array<std::uint32_t, 26> kLetterKeys{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                                    14, 15, 16, 17, 31, 32, 34, 35, 37, 38, 40, 45, 46};

// The first keysym of a key at the lowest level of one layout, or none.
xkb_keysym_t baseKeysym(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout) {
    // Will point into the keymap's own memory: it is not freed here and is valid only while the
    // keymap lives.
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

bool typesAscii(xkb_keymap* keymap, xkb_layout_index_t layout) {
    for (std::uint32_t code : kLetterKeys) {
        // Each code in kLetterKeys must have an X11 key code, as the result is dereferenced
        // without a test; keep to this when changing the table.
        const xkb_keysym_t sym = baseKeysym(keymap, *X11KeyMap::x11KeyCode(code), layout);
        // Keysyms of printable ASCII equal their character codes, so "a" (0x61) passes, while
        // Cyrillic letters lie above the range and XKB_KEY_NoSymbol (0) below it.
        if (sym < XKB_KEY_exclam || sym > XKB_KEY_asciitilde) return false;
    }
    return true;
}

std::optional<xkb_layout_index_t> asciiLayout(xkb_keymap* keymap, xkb_layout_index_t active) {
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    // Testing the active layout first matters for "us,de" with German active: this gives 1, where
    // the loop alone would give 0. For "ru,us" with Russian active the test fails and the loop
    // finds 1.
    if (active < count && typesAscii(keymap, active)) return active;
    for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
        if (typesAscii(keymap, layout)) return layout;
    }
    return std::nullopt;
}

// Dead keys are shown by the accent they put on the next letter.
const char* deadKeyText(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_dead_grave:
        return "`";
    case XKB_KEY_dead_acute:
        return "´";
    case XKB_KEY_dead_circumflex:
        return "^";
    case XKB_KEY_dead_tilde:
        return "~";
    case XKB_KEY_dead_macron:
        return "¯";
    case XKB_KEY_dead_breve:
        return "˘";
    case XKB_KEY_dead_abovedot:
        return "˙";
    case XKB_KEY_dead_diaeresis:
        return "¨";
    case XKB_KEY_dead_abovering:
        return "˚";
    case XKB_KEY_dead_doubleacute:
        return "˝";
    case XKB_KEY_dead_caron:
        return "ˇ";
    case XKB_KEY_dead_cedilla:
        return "¸";
    case XKB_KEY_dead_ogonek:
        return "˛";
    default:
        return nullptr;
    }
}

std::optional<std::string> keyText(xkb_keymap* keymap, xkb_layout_index_t active, std::uint32_t keyCode) {
    const std::optional<std::uint32_t> key = X11KeyMap::x11KeyCode(keyCode);
    if (!key) return std::nullopt;
    // The chosen layout serves all keys, so beside a Russian layout punctuation is read from the
    // US one too.
    const std::optional<xkb_layout_index_t> layout = asciiLayout(keymap, active);
    if (!layout) return std::nullopt;
    const xkb_keysym_t sym = baseKeysym(keymap, *key, *layout);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    // Must come before the conversion below, which has no character for dead keys.
    if (const char* dead = deadKeyText(sym)) return std::string(dead);
    char buffer[16] = {};
    // For "é" the count is 3: two bytes of UTF-8 and the zero. Both 0 (no character) and -1
    // (buffer too small) fall under the test below.
    const int written = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    if (written <= 1) return std::nullopt; // no character (the count includes the final zero)
    return std::string(buffer);
}

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    // Before an application object exists there is no main thread to compare with, so text()
    // answers nothing.
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromApplication() {
    xcb_connection_t* connection = nullptr;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            connection = x11->connection(); // null under the offscreen platform
        }
    }
    return std::make_unique<XkbKeyboardLayout>(connection);
}

XkbKeyboardLayout::XkbKeyboardLayout(xcb_connection_t* connection) : connection_(connection) {
    // Leaves extensionReady_ false and deviceId_ at -1, so the object is usable but text() returns
    // nothing.
    if (connection_ == nullptr) return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The extension has to be set up on the connection before the device or its keymap can be
    // asked for.
    extensionReady_ = context_ != nullptr &&
                      xkb_x11_setup_xkb_extension(
                          connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 1;
    if (extensionReady_) deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
}

// Takes over the caller's references to both; the destructor releases them.
XkbKeyboardLayout::XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap)
    : context_(context), fixedKeymap_(keymap) {}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const std::string& layouts,
                                                                const std::string& variants) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return nullptr;
    // Only borrows the strings, which have to last until the keymap is compiled.
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), variants.c_str(), nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(context, keymap));
}

XkbKeyboardLayout::~XkbKeyboardLayout() {
    if (fixedKeymap_ != nullptr) xkb_keymap_unref(fixedKeymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

std::optional<std::string> XkbKeyboardLayout::text(std::uint32_t keyCode) const {
    if (!onMainThread()) return std::nullopt;
    if (fixedKeymap_ != nullptr) return keyText(fixedKeymap_, 0, keyCode);
    if (!extensionReady_ || deviceId_ < 0) return std::nullopt;

    // Read afresh: the user may have switched layouts since the last question.
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return std::nullopt;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, deviceId_);
    // The effective layout combines the base, latched and locked ones. Without a state, the first
    // layout counts as active.
    const xkb_layout_index_t active =
        state != nullptr ? xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    std::optional<std::string> result = keyText(keymap, active, keyCode);
    // The result holds its own copy of the text, so the state and keymap can go now; this call
    // made both and must release them.
    if (state != nullptr) xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    return result;
}

} // namespace tarvello
