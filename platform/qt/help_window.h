// The help window of the stations: an HTML user manual in a QTextBrowser (links within the
// manual and its images in "help/" beside it work; nothing is fetched from the network), and
// the one place the stations' help commands decide what to open.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <QWidget>

#include "platform/help.h"

class QTextBrowser;

namespace platform {

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    // Shows the file; the window's title becomes the document's title (else the file name).
    // false when it cannot be read.
    bool Load(const std::filesystem::path& file);
    QString documentTitle() const;
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};

struct ManualOpeners {
    // Whether a reader of the compiled help is installed, and opening it; tests replace them.
    std::function<bool(const std::filesystem::path&)> hasReader;
    std::function<bool(const std::filesystem::path&)> openCompiled;
    ManualOpeners(); // the desktop's: HasDefaultViewer, OpenWithDefaultViewer
};

// The help command: the compiled help with its reader, else the HTML manual in `window`
// (made with `parent` when null, kept for the next time; "NAME.en.html" first while the
// stations show English), else the box (GBK caption) that says what is missing. Returns the window
// when it shows the HTML, else nullptr.
CHelpWindow* ShowManual(const ManualFiles& files, CHelpWindow*& window, QWidget* parent,
                        std::string_view gbkCaption, const ManualOpeners& openers = {});

} // namespace platform
