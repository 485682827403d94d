#pragma once
// Scripted mouse and key events with timestamps, driven through the mouse
// dispatch against a RecordingToolHost. Either chained calls:
//   EventScript(host).Press(10, 10).Wait(200).Move(20, 10).Release();
// or one line of text, handy in tables of cases:
//   EventScript(host).Run("press 10 10; wait 200; move 20 10; release");
// Commands: press x y, rpress x y (right button), move x y, release, leave,
// wait ms, shift (Shift goes down), unshift, pointer x y (where the system
// pointer is, for the pointer leaving the view), image / view (the
// coordinates that follow are image points or view pixels; view at first),
// key code (a virtual-key code with the held Shift, through OnKey).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/tool_support/recording_tool_host.h"
#include "input/mouse_dispatch.h"
#include "tool_manager/tool_base.h"

class EventScript {
public:
    using KeyHandler = std::function<void(unsigned short& key, unsigned shift)>;

    explicit EventScript(RecordingToolHost& host) : host_(host) {}

    EventScript& Press(int x, int y, unsigned button = mouseshift::Left) {
        ToView(x, y);
        buttons_ = button;
        host_.pointer = {x, y};
        mousedispatch::Press(Shift() | buttons_, x, y);
        return *this;
    }
    EventScript& Move(int x, int y) {
        ToView(x, y);
        host_.pointer = {x, y};
        mousedispatch::Move(Shift() | buttons_, x, y);
        return *this;
    }
    EventScript& Release() {
        buttons_ = 0;
        mousedispatch::Release();
        return *this;
    }
    EventScript& Leave() {
        mousedispatch::Leave();
        return *this;
    }
    EventScript& Wait(int64_t milliseconds) {
        host_.Advance(milliseconds);
        return *this;
    }
    EventScript& ShiftDown() {
        shift_ = true;
        mousedispatch::BeginAxisLock();
        return *this;
    }
    EventScript& ShiftUp() {
        shift_ = false;
        mousedispatch::EndAxisLock();
        return *this;
    }
    EventScript& PointerAt(int x, int y) {
        ToView(x, y);
        host_.pointer = {x, y};
        return *this;
    }
    EventScript& ImagePoints(bool on = true) {
        imagePoints_ = on;
        return *this;
    }
    // Keys go to this handler (the image window's key dispatch).
    EventScript& OnKey(KeyHandler handler) {
        keys_ = std::move(handler);
        return *this;
    }
    EventScript& Key(unsigned short code) {
        if (!keys_) throw std::logic_error("a key event needs OnKey");
        keys_(code, Shift() | buttons_);
        return *this;
    }

    EventScript& Run(const std::string& script) {
        std::istringstream commands(script);
        std::string command;
        while (std::getline(commands, command, ';')) RunOne(command);
        return *this;
    }

private:
    unsigned Shift() const { return shift_ ? mouseshift::Shift : 0u; }

    // An image point to the first view pixel that shows it.
    void ToView(int& x, int& y) const {
        if (!imagePoints_) return;
        x = int(std::ceil(x * host_.zoom - 1e-9));
        y = int(std::ceil(y * host_.zoom - 1e-9));
    }

    void RunOne(const std::string& text) {
        std::istringstream in(text);
        std::string word;
        if (!(in >> word)) return;
        // Decimal, or hexadecimal with 0x (key codes).
        auto number = [&] {
            std::string n;
            size_t used = 0;
            long long v = 0;
            try {
                if (in >> n) v = std::stoll(n, &used, 0);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != n.size())
                throw std::invalid_argument("a number is missing after '" + word + "' in: " + text);
            return v;
        };
        if (word == "press" || word == "rpress") {
            const int x = int(number()), y = int(number());
            Press(x, y, word == "press" ? mouseshift::Left : mouseshift::Right);
        } else if (word == "move") {
            const int x = int(number()), y = int(number());
            Move(x, y);
        } else if (word == "release") {
            Release();
        } else if (word == "leave") {
            Leave();
        } else if (word == "wait") {
            Wait(number());
        } else if (word == "shift") {
            ShiftDown();
        } else if (word == "unshift") {
            ShiftUp();
        } else if (word == "pointer") {
            const int x = int(number()), y = int(number());
            PointerAt(x, y);
        } else if (word == "image") {
            ImagePoints(true);
        } else if (word == "view") {
            ImagePoints(false);
        } else if (word == "key") {
            Key((unsigned short)number());
        } else {
            throw std::invalid_argument("unknown script command '" + word + "'");
        }
    }

    RecordingToolHost& host_;
    KeyHandler keys_;
    unsigned buttons_ = 0;
    bool shift_ = false;
    bool imagePoints_ = false;
};
