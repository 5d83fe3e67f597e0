#include "platform/gui/hotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quillet::platform {
namespace {

constexpr unsigned relevant_mods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && std::string_view(type) == "wayland");
}

KeySym keysym_for(int vk) {
    switch (vk) {
    case vk_left: return XK_Left;
    case vk_up: return XK_Up;
    case vk_right: return XK_Right;
    case vk_down: return XK_Down;
    }
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    return NoSymbol;
}

unsigned x_modifiers(unsigned mods) {
    unsigned mask = 0;
    if (mods & mod_alt) mask |= Mod1Mask;
    if (mods & mod_control) mask |= ControlMask;
    if (mods & mod_shift) mask |= ShiftMask;
    if (mods & mod_win) mask |= Mod4Mask;
    return mask;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* d) {
    KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned mask = 0;
    for (int mod = 0; num_lock && mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

// Collects X errors of one display while alive; errors of other displays (the toolkit's own)
// still reach the handler that was there before.
class error_trap {
public:
    explicit error_trap(Display* d) : display_(d) {
        trapped_ = d;
        error_ = 0;
        previous_ = XSetErrorHandler(&handle);
    }
    ~error_trap() {
        XSetErrorHandler(previous_);
        trapped_ = nullptr;
    }
    error_trap(const error_trap&) = delete;
    error_trap& operator=(const error_trap&) = delete;

    bool failed() {
        XSync(display_, False);
        return error_ != 0;
    }

private:
    static inline Display* trapped_ = nullptr;
    static inline int error_ = 0;
    static inline XErrorHandler previous_ = nullptr;
    Display* display_;

    static int handle(Display* d, XErrorEvent* e) {
        if (d == trapped_) {
            error_ = e->error_code;
            return 0;
        }
        return previous_ ? previous_(d, e) : 0;
    }
};

}  // namespace

struct global_hotkeys::x_state {
    Display* display;
    Window root;
    std::array<unsigned, 4> lock_variants;  // grabbed too, so Caps Lock and Num Lock do not matter
    guint watch = 0;
    guint idle = 0;

    // The X connection became readable, or events already sit in Xlib's queue.
    static gboolean on_input(GIOChannel*, GIOCondition cond, gpointer owner) {
        auto* self = static_cast<global_hotkeys*>(owner);
        if (cond & (G_IO_HUP | G_IO_ERR)) {
            self->x_->watch = 0;
            return G_SOURCE_REMOVE;
        }
        self->deliver_pending();
        return G_SOURCE_CONTINUE;
    }
    static gboolean on_idle(gpointer owner) {
        auto* self = static_cast<global_hotkeys*>(owner);
        self->x_->idle = 0;
        self->deliver_pending();
        return G_SOURCE_REMOVE;
    }
};

global_hotkeys::global_hotkeys(std::function<void(int id)> on_press, const std::string& display_name)
    : on_press_(std::move(on_press)) {
    // An X server under Wayland accepts grabs but only sees keys meant for its own windows.
    if (display_name.empty() && wayland_session()) return;
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!d) return;
    const unsigned num = num_lock_mask(d);
    x_.reset(new x_state{d, DefaultRootWindow(d), {0u, LockMask, num, LockMask | num}});
    GIOChannel* channel = g_io_channel_unix_new(ConnectionNumber(d));
    x_->watch = g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &x_state::on_input, this);
    g_io_channel_unref(channel);
}

global_hotkeys::~global_hotkeys() {
    if (!x_) return;
    unregister_all();
    if (x_->watch) g_source_remove(x_->watch);
    if (x_->idle) g_source_remove(x_->idle);
    XCloseDisplay(x_->display);
}

bool global_hotkeys::register_key(int id, unsigned modifiers, int keycode) {
    unregister_key(id);
    if (!x_) return false;
    const KeySym sym = keysym_for(keycode);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x_->display, sym);
    if (code == 0) return false;
    const grab wanted{code, x_modifiers(modifiers)};
    for (const auto& [other, g] : grabs_)
        if (g.keycode == wanted.keycode && g.mask == wanted.mask) return false;

    bool refused;
    {
        error_trap trap(x_->display);
        for (unsigned lock : x_->lock_variants)
            XGrabKey(x_->display, wanted.keycode, wanted.mask | lock, x_->root, False, GrabModeAsync, GrabModeAsync);
        refused = trap.failed();  // BadAccess: another client holds the combination
    }
    if (refused)
        ungrab(wanted);
    else
        grabs_[id] = wanted;
    // XSync may have read key events into Xlib's queue, where the fd watch cannot see them.
    if (XQLength(x_->display) > 0 && !x_->idle) x_->idle = g_idle_add(&x_state::on_idle, this);
    return !refused;
}

void global_hotkeys::unregister_key(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrab(it->second);
    grabs_.erase(it);
}

void global_hotkeys::unregister_all() {
    for (const auto& [id, g] : grabs_) ungrab(g);
    grabs_.clear();
}

// Synced, so that the combination is free for any client once this returns.
void global_hotkeys::ungrab(const grab& g) {
    for (unsigned lock : x_->lock_variants) XUngrabKey(x_->display, g.keycode, g.mask | lock, x_->root);
    XSync(x_->display, False);
    if (XQLength(x_->display) > 0 && !x_->idle) x_->idle = g_idle_add(&x_state::on_idle, this);
}

void global_hotkeys::deliver_pending() {
    std::vector<int> pressed;
    while (XPending(x_->display) > 0) {
        XEvent ev;
        XNextEvent(x_->display, &ev);
        if (ev.type != KeyPress) continue;
        const unsigned mask = ev.xkey.state & relevant_mods;
        for (const auto& [id, g] : grabs_)
            if (g.keycode == ev.xkey.keycode && g.mask == mask) pressed.push_back(id);
    }
    // The handler may unregister keys or destroy this object; it works on a copy.
    auto handler = on_press_;
    for (int id : pressed) {
        try {
            handler(id);
        } catch (...) {
            // an exception must not cross the C main loop
        }
    }
}

}  // namespace quillet::platform
