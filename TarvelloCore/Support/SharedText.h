#pragma once
// A text that never changes once made, shared by every copy of the value that holds it: a
// copy costs one count, not the text. A clipboard history of large texts is so handed to each
// search and to the writer of its file without copying them. A new text replaces it whole.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvello {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text) // NOLINT: a text stands for a shared one wherever one is taken
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {} // NOLINT: as above
    explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}

    const std::string& get() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return get(); } // NOLINT: reads as a string
    operator std::string_view() const { return get(); }   // NOLINT: as above

    std::size_t size() const { return get().size(); }
    bool empty() const { return size() == 0; }
    const char* data() const { return get().data(); }
    std::string::const_iterator begin() const { return get().begin(); }
    std::string::const_iterator end() const { return get().end(); }
    char operator[](std::size_t at) const { return get()[at]; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.get() == b.get();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(a.get()) == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.get() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.get() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.get(); }

  private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> text_; // none when empty
};

} // namespace tarvello
