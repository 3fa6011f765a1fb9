/*
 * Shows an HTML manual in a text browser window and decides what a help command opens. ShowManual
 * tries the compiled help first, then the HTML manual, and ends with a warning box when neither
 * could be shown. The HTML window is held through the caller's pointer, so later calls load into
 * the same window.
 */
#include "platform/qt/help_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/qt/translation.h"
#include "platform/text.h"

namespace platform {

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 640);
}

bool CHelpWindow::Load(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    if (!QFileInfo(path).isReadable()) return false;
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    // The resource type is given outright, so the file is read as HTML whatever its extension is.
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()),
                        QTextDocument::HtmlResource);
    // The title comes from the loaded document, so this has to follow setSource.
    const QString title = documentTitle();
    setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);
    // A readable file that yields no text also counts as failed, and ShowManual then goes on to
    // its box.
    return !browser_->toPlainText().isEmpty();
}

QString CHelpWindow::documentTitle() const {
    return browser_->documentTitle();
}

ManualOpeners::ManualOpeners() : hasReader(HasDefaultViewer), openCompiled(OpenWithDefaultViewer) {}

CHelpWindow* ShowManual(const ManualFiles& sourceFiles, CHelpWindow*& window, QWidget* parent,
                        std::string_view gbkCaption, const ManualOpeners& openers) {
    // The English manual where the stations show English and the exercise ships one.
    const ManualFiles files = EnglishInstalled() ? InLanguage(sourceFiles, "en") : sourceFiles;
    ManualChoice choice = ChooseManual(files, openers.hasReader);
    if (choice.kind == ManualKind::Compiled) {
        if (openers.openCompiled && openers.openCompiled(choice.file)) return nullptr;
        // The reader would not start: the HTML is next.
        choice = ChooseManual(files, nullptr);
    }
    if (choice.kind == ManualKind::Html) {
        // Stored through the reference, so the caller keeps the window even if loading fails, and
        // the next call reuses it.
        if (window == nullptr) window = new CHelpWindow(parent);
        if (window->Load(choice.file)) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    // With an error code the file test answers false on failure instead of throwing.
    std::error_code ec;
    const bool compiledWithoutReader = std::filesystem::is_regular_file(files.compiled, ec);
    MessageBox(Utf8ToGbk(MissingManualText(files, compiledWithoutReader)), gbkCaption,
               Icon::Warning);
    return nullptr;
}

} // namespace platform
