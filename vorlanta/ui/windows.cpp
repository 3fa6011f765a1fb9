/*
 * Builds the station's dialogs and sets how they fill, grow, hide and close. Text from the station
 * and from files comes in as GBK and passes through FromGbk, while TraineeDlg takes and returns
 * QStrings. The main dialog has two modes, chosen by whether onCloseRequested is set; closeEvent,
 * changeEvent and reject all test it and must agree. Widgets are children of their dialog, so the
 * member pointers own nothing and stay valid as long as the dialog, shown or hidden.
 */
#include "vorlanta/ui/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace kestro::vorlanta::ui {

namespace {

QString FromGbk(const std::string& gbk) {
    return QString::fromStdString(platform::GbkToUtf8(gbk));
}

// Picture of the main dialog (bitmap 149): a drawn banner, the program carries no image files.
QPixmap Banner() {
    QPixmap pixmap(360, 72);
    pixmap.fill(QColor(24, 64, 112));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    // font() gives a copy; size and weight count only once setFont hands it back.
    QFont font = painter.font();
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("ORVA · Vorlanta"));
    return pixmap;
}

} // namespace

CVorlanta30Dlg::CVorlanta30Dlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("学员台Vorlanta V1.0"));
    auto* layout = new QVBoxLayout(this);
    menuBar_ = new QMenuBar(this);
    // QDialog has no menu bar of its own; the layout keeps this one at the top, above the widgets
    // added below.
    layout->setMenuBar(menuBar_);
    auto* picture = new QLabel(this);
    picture->setPixmap(Banner());
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    name_ = new QLabel(this);
    // The name is outside text; a "<" in it must show as typed and not start markup.
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("仿宋"));
    font.setPointSize(14);
    name_->setFont(font);
    layout->addWidget(name_);
    for (const char* text :
         {"化工过程动态模拟与分析系统", "右击通知区域的图标或使用菜单运行仿真软件"}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

void CVorlanta30Dlg::SetNameText(const std::string& gbk) {
    name_->setText(FromGbk(gbk));
}

// Grows the window but never shrinks it. With a bar of 400 and margins of 9 on each side, needed
// is 418: a window 360 wide becomes 418, one 500 wide keeps its width and only gets the new
// minimum. If a later menu needs 380, the minimum stays 418.
void CVorlanta30Dlg::FitMenuBar() {
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int needed = menuBar_->sizeHint().width() + margins.left() + margins.right();
    if (minimumWidth() < needed) setMinimumWidth(needed);
    if (width() < needed) resize(needed, height());
}

void CVorlanta30Dlg::closeEvent(QCloseEvent* event) {
    // Ignored in both modes, so Qt never closes the window itself; what happens is decided below.
    event->ignore();
    if (onCloseRequested) {
        // The handler asks, and ends the program when the answer is yes.
        onCloseRequested();
        return;
    }
    hide();
}

void CVorlanta30Dlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Without a notification area a hidden window could not be brought back.
    if (onCloseRequested) return;
    // The event comes after the change, so windowState() is already the new state.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Cleared before hiding, or the next show() would bring the window back minimised. The
        // change event this causes no longer has the flag and does nothing.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
    }
}

// Replaces the base version without calling it, so Escape sets no result and emits no rejected().
// With a handler set, Escape does nothing.
void CVorlanta30Dlg::reject() {
    if (!onCloseRequested) hide();
}

CInforDlg::CInforDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("学员台信息窗"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    resize(480, 300);
}

void CInforDlg::SetTitle(const std::string& gbk) {
    setWindowTitle(FromGbk(gbk));
}

// Replaces the whole list, so callers pass all lines each time; an empty vector empties it. The
// view ends at the last line.
void CInforDlg::SetLines(const std::vector<std::string>& gbkLines) {
    list_->clear();
    // QListWidgetItem shows its text as plain text: nothing of the teacher's is interpreted.
    for (const std::string& line : gbkLines) list_->addItem(FromGbk(line));
    list_->scrollToBottom();
}

TraineeDlg::TraineeDlg(const QString& name, const QString& number, const QString& organisation,
                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("学员登记"));
    auto* form = new QFormLayout(this);
    const auto field = [this, form](const char* label, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        // Counts characters, not bytes: 40 Chinese characters are 80 bytes in GBK and 120 in
        // UTF-8. A longer offered text is cut as well, so of 50 characters the first 40 remain.
        edit->setMaxLength(40);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    name_ = field("姓名：", name);
    number_ = field("学号：", number);
    organisation_ = field("单位：", organisation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the captions change; the buttons keep their roles, on which accepted and rejected below
    // depend.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("开始练习"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    name_->setFocus();
    // Typing at once replaces the offered name, while Enter keeps it.
    name_->selectAll();
}

// Reads the live edit. Closing the dialog only hides it, so AskTrainee can still call this after
// exec() has returned.
QString TraineeDlg::name() const {
    return name_->text();
}
QString TraineeDlg::number() const {
    return number_->text();
}
QString TraineeDlg::organisation() const {
    return organisation_->text();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Vorlanta"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("学员台Vorlanta V1.0"), this), 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("化工过程动态模拟与分析系统ORVA V1.0"), this), 0,
                      Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

SheetViewer::SheetViewer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("mark.txt"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setFont(QFont(QStringLiteral("Monospace")));
    layout->addWidget(text_);
    resize(640, 480);
}

bool SheetViewer::Load(const std::filesystem::path& file) {
    // Binary, so the GBK bytes reach the decoder unchanged, without line-end translation.
    std::ifstream in(file, std::ios::binary);
    // Leaves before text or title is touched. An empty file is no failure: it shows an empty page
    // and returns true.
    if (!in) return false;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string gbk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text_->setPlainText(FromGbk(gbk));
    setWindowTitle(QString::fromStdString(file.filename().string()));
    return true;
}

} // namespace kestro::vorlanta::ui
