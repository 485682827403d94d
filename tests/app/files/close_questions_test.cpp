// Close All and Exit ask about every changed picture with the system's own
// message box, run by its own modal loop, answered from the keyboard as a
// user answers it. Each box must be shown painted, active, holding the focus
// and owned by a window that lives.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/files/file_test_support.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// What one question looked like when it was answered.
struct Question {
    std::string text;
    HWND owner = nullptr;
    bool ownerAlive = false;  // the owner was a shown window while the box was up
    bool ready = false;       // shown, painted, active and holding the focus
    bool tookKey = false;     // the key alone answered it
};

// Answers the message boxes of one thread with keys, in order: 'Y', 'N' or
// VK_ESCAPE. A box that does not become ready or does not take its key is
// still answered (by its button), so that a fault fails the test rather than
// hanging it.
class KeyboardAnswerer {
public:
    explicit KeyboardAnswerer(std::vector<WORD> keys)
        : keys_(std::move(keys)), thread_(GetCurrentThreadId()), worker_([this] { Watch(); }) {}
    ~KeyboardAnswerer() {
        stop_ = true;
        worker_.join();
    }
    KeyboardAnswerer(const KeyboardAnswerer&) = delete;
    KeyboardAnswerer& operator=(const KeyboardAnswerer&) = delete;

    std::vector<Question> Questions() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return questions_;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return questions_.size();
    }

private:
    static bool Painted(HWND h) {
        if (GetUpdateRect(h, nullptr, FALSE)) return false;
        for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c) && GetUpdateRect(c, nullptr, FALSE)) return false;
        return true;
    }
    HWND FindBox() const {
        struct Search {
            DWORD thread;
            HWND found;
        } s{thread_, nullptr};
        EnumThreadWindows(
            thread_,
            [](HWND h, LPARAM p) -> BOOL {
                wchar_t cls[16] = {};
                GetClassNameW(h, cls, 16);
                if (!IsWindowVisible(h) || std::wstring(cls) != L"#32770") return TRUE;
                reinterpret_cast<Search*>(p)->found = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    static std::string TextOf(HWND box) {
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        return WideToUtf8(text);
    }
    bool Ready(HWND box) const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(thread_, &info)) return false;
        const bool focused = info.hwndFocus && (info.hwndFocus == box || IsChild(box, info.hwndFocus));
        return info.hwndActive == box && focused && Painted(box);
    }
    static bool Poll(const std::function<bool()>& done, DWORD limitMs) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > limitMs) return false;
            Sleep(10);
        }
        return true;
    }
    void Answer(HWND box, WORD key) {
        Question q;
        q.text = TextOf(box);
        q.owner = GetWindow(box, GW_OWNER);
        q.ready = Poll([&] { return !IsWindow(box) || Ready(box); }, 5000) && IsWindow(box);
        q.ownerAlive = q.owner && IsWindow(q.owner) && IsWindowVisible(q.owner);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(thread_, &info);
        HWND target = info.hwndFocus && IsChild(box, info.hwndFocus) ? info.hwndFocus : box;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        if (key != VK_ESCAPE) PostMessageW(target, WM_CHAR, key - 'A' + 'a', 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        q.tookKey = Poll([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
        if (!q.tookKey) {
            const int id = key == 'Y' ? IDYES : key == 'N' ? IDNO : IDCANCEL;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(box, id)));
            Poll([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back(q);
    }
    void Watch() {
        size_t next = 0;
        while (!stop_) {
            HWND box = FindBox();
            if (box) {
                // A question beyond the script is cancelled: it should not have come.
                Answer(box, next < keys_.size() ? keys_[next] : WORD(VK_ESCAPE));
                ++next;
            }
            Sleep(10);
        }
    }

    std::vector<WORD> keys_;
    DWORD thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Question> questions_;
    std::thread worker_;
};

class CloseQuestions : public FileCommandTest {
protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        previousHost_ = SetImageWindowHost(nullptr);  // the real boxes and the real Save
    }
    void TearDown() override {
        SetImageWindowHost(previousHost_);
        FileCommandTest::TearDown();
    }
    // Three changed pictures bound to files, windows [1] to [3], shown as
    // the program shows them.
    void ThreeChangedPictures() {
        form->Show();
        for (int i = 1; i <= 3; ++i) {
            UDBuffer& doc = NewGradientDocument(24, 16);
            doc.fileName = folder + "picture" + std::to_string(i) + ".bmp";
            doc.noFile = 0;
            ActiveImageForm->Show();
            ActiveImageForm->BringToFront();
            windows[i] = ActiveImageForm;
            handles[i] = ActiveImageForm->Handle();
        }
    }
    // Runs the command through the main window's queue, as its menu item
    // does, until it is over and every question was answered.
    void Run(const char* item, const KeyboardAnswerer& answerer, size_t questions) {
        PostMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(form->Find<TMenuItem>(item)->Command(), 0), 0);
        PumpUntil([&] { return answerer.Count() >= questions; }, 30000);
        Application->ProcessMessages();
        Application->FreeReleasedForms();
    }
    // The window number a question names ("[n]" in its text).
    static int Asked(const Question& q) {
        const size_t open = q.text.find('[');
        return open == std::string::npos ? 0 : std::stoi(q.text.substr(open + 1));
    }
    void ExpectAskedProperly(const std::vector<Question>& questions) {
        for (size_t k = 0; k < questions.size(); ++k) {
            const Question& q = questions[k];
            SCOPED_TRACE("question " + std::to_string(k + 1) + ": " + q.text);
            EXPECT_TRUE(q.ready) << "the box was not shown painted, active and holding the focus";
            EXPECT_TRUE(q.tookKey) << "the box did not answer its key";
            EXPECT_TRUE(q.ownerAlive) << "the box's owner was not a shown window";
            const int n = Asked(q);
            EXPECT_TRUE(q.owner == handles[n] || q.owner == form->Handle()) << "the box belongs to another window";
            for (size_t j = 0; j < k; ++j)
                EXPECT_NE(q.owner, handles[Asked(questions[j])]) << "the box belongs to a window already closed";
        }
    }
    std::vector<int> AskedOrder(const std::vector<Question>& questions) {
        std::vector<int> order;
        for (const Question& q : questions) order.push_back(Asked(q));
        return order;
    }

    std::map<int, TImageForm*> windows;
    std::map<int, HWND> handles;

private:
    ImageWindowHost* previousHost_ = nullptr;
};

TEST_F(CloseQuestions, CloseAllAsksAboutEveryChangedPictureAnsweredNo) {
    form->ShuttingDown = true;  // no untouched window comes after the last
    ThreeChangedPictures();
    KeyboardAnswerer answerer({'N', 'N', 'N'});
    Run("CloseAll1", answerer, 3);
    const std::vector<Question> questions = answerer.Questions();
    EXPECT_EQ(AskedOrder(questions), (std::vector<int>{3, 2, 1}));
    ExpectAskedProperly(questions);
    EXPECT_EQ(ImageFormCount, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(FileExists(folder + "picture" + std::to_string(i) + ".bmp"));
    form->ShuttingDown = false;
}

// Yes saves and closes, No closes, Cancel stops where it is: the windows not
// yet asked stay, and only Cancel stops.
TEST_F(CloseQuestions, CloseAllAndExitGoOnUntilCancel) {
    struct Case {
        const char* item;
        std::vector<WORD> keys;
        std::vector<int> asked;
        std::vector<int> saved;
        std::vector<int> left;
    } cases[] = {
        {"CloseAll1", {'Y', 'N', VK_ESCAPE}, {3, 2, 1}, {3}, {1}},
        {"CloseAll1", {'N', VK_ESCAPE}, {3, 2}, {}, {1, 2}},
        {"CloseAll1", {VK_ESCAPE}, {3}, {}, {1, 2, 3}},
        {"Exit1", {'N', 'Y', VK_ESCAPE}, {3, 2, 1}, {2}, {1}},
        {"Exit1", {'Y', VK_ESCAPE}, {3, 2}, {3}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " answered " + std::to_string(c.keys.size()) + " times");
        ThreeChangedPictures();
        std::vector<Question> questions;
        {
            KeyboardAnswerer answerer(c.keys);
            Run(c.item, answerer, c.keys.size());
            questions = answerer.Questions();
        }
        EXPECT_EQ(AskedOrder(questions), c.asked);
        ExpectAskedProperly(questions);
        for (int i = 1; i <= 3; ++i) {
            const bool saved = std::find(c.saved.begin(), c.saved.end(), i) != c.saved.end();
            EXPECT_EQ(FileExists(folder + "picture" + std::to_string(i) + ".bmp"), saved) << "picture " << i;
        }
        std::vector<int> left;
        for (int i = 0; i < ImageFormCount; ++i)
            for (int n = 1; n <= 3; ++n)
                if (ImageForms[i] == windows[n]) left.push_back(n);
        EXPECT_EQ(left, c.left);
        for (int i = 0; i < ImageFormCount; ++i) EXPECT_EQ(ImageForms[i]->document.changes, 1);
        EXPECT_FALSE(form->ShuttingDown);
        EXPECT_FALSE(Application->Terminated());
        CloseAllImageWindows();
        for (int i = 1; i <= 3; ++i) DeleteFileW(Utf8ToWide(folder + "picture" + std::to_string(i) + ".bmp").c_str());
    }
}

}  // namespace
