// Linked into plixconf itself, which writes through the standard streams.
#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

namespace {

// The standard streams on a console: their UTF-8 as UTF-16 through
// WriteConsoleW, which shows it whatever the code page. Whole characters
// only: a sequence cut by the buffer waits for its end.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        pending_ += static_cast<char>(c);
        if (c == '\n' || pending_.size() >= 4096) Flush(false);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) Flush(false);
        return n;
    }
    int sync() override { return Flush(true) ? 0 : -1; }

private:
    bool Flush(bool all) {
        size_t whole = pending_.size();
        if (!all) {
            // Back to the start of a character that may still be incomplete.
            size_t i = whole;
            while (i > 0 && (static_cast<unsigned char>(pending_[i - 1]) & 0xC0) == 0x80) --i;
            if (i > 0 && static_cast<unsigned char>(pending_[i - 1]) >= 0xC0) whole = i - 1;
        }
        if (whole == 0) return true;
        const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring text(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), text.data(), n);
        pending_.erase(0, whole);
        DWORD wrote = 0;
        return WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) != 0;
    }

    HANDLE console_;
    std::string pending_;
};

struct ConsoleStreams {
    ConsoleStreams() {
        Take(std::cout, STD_OUTPUT_HANDLE, out_);
        Take(std::cerr, STD_ERROR_HANDLE, err_);
    }
    ~ConsoleStreams() {
        std::cout.flush();
        std::cerr.flush();
    }
    static void Take(std::ostream& stream, DWORD which, ConsoleBuffer*& buffer) {
        const HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;  // a file or a pipe: bytes as they are
        buffer = new ConsoleBuffer(h);  // lives as long as the stream
        stream.rdbuf(buffer);
    }
    ConsoleBuffer* out_ = nullptr;
    ConsoleBuffer* err_ = nullptr;
};
ConsoleStreams consoleStreams;

}  // namespace
